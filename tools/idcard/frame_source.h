// Frames for the card tool: the frames of a video, or still pictures (files or a folder of them)
// played as a clip at a fixed rate. Each frame carries its time in the clip.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev_tool {

struct Frame {
    cv::Mat bgr;
    double time_ms = 0;  // since the clip's first frame
    std::string name;    // file name, or the frame number of a video
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // False at the end of the clip.
    virtual bool next(Frame& frame) = 0;
};

// `inputs`: one video file, or picture files and folders (a folder's pictures in name order).
// `fps` times the pictures, and a video whose own rate is unknown. Null when nothing can be read;
// `error` says why.
std::unique_ptr<FrameSource> open_frames(const std::vector<std::string>& inputs, double fps, std::string& error);

}  // namespace zev_tool
