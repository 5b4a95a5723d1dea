// Frames for the command-line tools: a video file, or pictures (files and folders, a folder's
// pictures in name order) played as a clip at a fixed rate. Each frame carries its time in the clip.
#pragma once

#include <cstdio>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "zevoran_facedet_interface.h"

namespace zev::tools {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Next frame as 8-bit BGR with a short name ("frame 00012" or the file name); false at the end.
    virtual bool next(cv::Mat& bgr, std::string& name) = 0;
    // Time of the frame `next` returned last, in milliseconds since the clip's first frame.
    virtual double time_ms() const = 0;
    // Paths of the pictures that could not be read since the last call (`next` skips them).
    virtual std::vector<std::string> take_unreadable() { return {}; }

    // Opens one video, one picture or one folder; nullptr (with a message in `error`) when `path`
    // is none of these. Pictures, and a video whose own rate is unknown, play at `fps`.
    static std::unique_ptr<FrameSource> open(const std::string& path, std::string& error, double fps = 15.0);
    // Opens one video, or any number of pictures and folders played one after the other.
    static std::unique_ptr<FrameSource> open(const std::vector<std::string>& inputs, std::string& error,
                                             double fps = 15.0);
};

// Names on `to` each picture `frames` skipped since the last call ("cannot read picture PATH
// (skipped)"); returns how many. Tools whose standard error carries the engine log pass stdout.
int report_unreadable(FrameSource& frames, std::FILE* to = stderr);

// Writes `picture` as BGRA into `pixels`; the tools hand these to the engine.
void to_bgra(const cv::Mat& picture, std::vector<unsigned char>& pixels);

// A camera-style record of `picture` (blue, green, red, alpha, rows packed) whose pixels are
// written into `pixels`; the record is valid while `pixels` is left alone.
Image frame_record(const cv::Mat& picture, std::vector<unsigned char>& pixels);

}  // namespace zev::tools
