// The SSD face detector: finds faces in a whole frame with the embedded face-detection network and
// reports each as a square of 0.9 x the larger side of the network's box, clamped to the frame.
#pragma once

#include <memory>
#include <vector>

#include "core/net_slot.h"

struct ssdFaceRect {
    int x;
    int y;
    int width;
    int height;
    float score;
};

class ncnnssd {
public:
    ncnnssd();
    ~ncnnssd();
    ncnnssd(const ncnnssd&) = delete;
    ncnnssd& operator=(const ncnnssd&) = delete;

    // Releases the network it holds and loads the embedded one; false when it cannot be loaded.
    bool init();

    // Runs the network on a packed BGR frame (rows of width * 3 bytes) shrunk to the network input size
    // and replaces `faces` with one rectangle per detection, in the network's order. The threshold is
    // not used (the caller filters). False, with `faces` untouched, when no network is loaded, the frame
    // is not usable or the network fails.
    bool detect(unsigned char* data, int height, int width, std::vector<ssdFaceRect>& faces, int input_height,
                int input_width, float threshold);

    // The network slot, for tests that install a scripted network in place of the embedded one.
    zev::NetSlot* network() { return net_.get(); }
    void set_network(std::unique_ptr<zev::NetSlot> net) { net_ = std::move(net); }

private:
    std::unique_ptr<zev::NetSlot> net_;  // null until init
    float mean_vals_[3];
    float norm_vals_[3];
};
