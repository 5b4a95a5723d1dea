// Frames for the command-line tools: a video file, a folder of pictures (in name order) or one picture.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace zev::tools {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Next frame as 8-bit BGR with a short name ("frame 00012" or the file name); false at the end.
    virtual bool next(cv::Mat& bgr, std::string& name) = 0;

    // Opens `path`; nullptr (with a message in `error`) when it is none of the three kinds.
    static std::unique_ptr<FrameSource> open(const std::string& path, std::string& error);
};

// Writes `picture` as BGRA into `pixels` and returns nothing; the tools hand these to the engine.
void to_bgra(const cv::Mat& picture, std::vector<unsigned char>& pixels);

}  // namespace zev::tools
