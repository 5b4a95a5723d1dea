// A network that tests install in a slot in place of a real model: it answers every forward with
// fixed outputs (or throws) and remembers the last input.
#pragma once

#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/net_slot.h"

namespace zev {

class ScriptedNetwork : public Network {
public:
    std::map<std::string, cv::Mat> outputs;
    bool fail = false;
    cv::Mat last_input;
    int calls = 0;

    std::vector<cv::Mat> forward(const cv::Mat& input, const std::vector<std::string>& names) override {
        ++calls;
        last_input = input.clone();
        if (fail) throw std::runtime_error("scripted failure");
        std::vector<cv::Mat> out;
        for (const std::string& n : names) out.push_back(outputs.at(n).clone());
        return out;
    }
};

// A slot holding a scripted network; `probe` receives the network to script it.
inline std::unique_ptr<NetSlot> scripted_slot(ScriptedNetwork** probe) {
    auto slot = std::make_unique<NetSlot>();
    auto net = std::make_unique<ScriptedNetwork>();
    *probe = net.get();
    slot->install(std::move(net));
    return slot;
}

// A 1 x n float row.
inline cv::Mat row(const std::vector<float>& v) {
    return cv::Mat(1, static_cast<int>(v.size()), CV_32F, const_cast<float*>(v.data())).clone();
}

}  // namespace zev
