/*
 * Builds the clip the card tool reads from. open_frames sorts its inputs into pictures (each
 * folder adds its own pictures, sorted by path) or one lone video, and returns one of two
 * FrameSource types. PictureFrames decodes each path only when next() reaches it and skips files
 * that fail to decode. It times every picture by its place in the list, so a skipped picture
 * leaves a gap in the clip's time. VideoFrames reads an OpenCV capture and times frames by their
 * count over the video's own rate when that rate is usable, and over the given fps otherwise.
 */
#include "frame_source.h"

#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

namespace zev_tool {
namespace {

namespace fs = std::filesystem;

// Only the extension is checked, and case is ignored, so "A.JPG" counts; the contents are tested
// later, when next() decodes the file.
bool is_picture(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp" || ext == ".webp";
}

class PictureFrames : public FrameSource {
public:
    PictureFrames(std::vector<std::string> paths, double fps) : paths_(std::move(paths)), fps_(fps) {}

    bool next(Frame& frame) override {
        while (index_ < paths_.size()) {
            const std::string& path = paths_[index_];
            // The time comes from the list position before any skipping. At 15 fps the third path
            // gets 133.3 ms, even if the second could not be read.
            const double t = static_cast<double>(index_) * 1000.0 / fps_;
            ++index_;
            frame.bgr = cv::imread(path, cv::IMREAD_COLOR);
            if (frame.bgr.empty()) continue;  // not a picture after all: skip it
            frame.time_ms = t;
            frame.name = fs::path(path).filename().string();
            return true;
        }
        return false;
    }

private:
    std::vector<std::string> paths_;
    double fps_;
    size_t index_ = 0;
};

class VideoFrames : public FrameSource {
public:
    VideoFrames(cv::VideoCapture capture, double fps) : capture_(std::move(capture)), fps_(fps) {
        const double own = capture_.get(cv::CAP_PROP_FPS);
        // The video's own rate wins only when it lies between 0 and 1000, exclusive. A capture
        // that reports 0 for an unknown rate keeps `fps`.
        if (own > 0 && own < 1000) fps_ = own;
    }

    bool next(Frame& frame) override {
        if (!capture_.read(frame.bgr) || frame.bgr.empty()) return false;
        // Frame 30 of a 25 fps video gets 1200 ms.
        frame.time_ms = static_cast<double>(count_) * 1000.0 / fps_;
        frame.name = std::to_string(count_);
        ++count_;
        return true;
    }

private:
    cv::VideoCapture capture_;
    double fps_;
    long long count_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> open_frames(const std::vector<std::string>& inputs, double fps, std::string& error) {
    std::vector<std::string> pictures;
    for (const std::string& input : inputs) {
        std::error_code ec;
        // The error_code overloads keep a missing or unreadable path from throwing. Such a path is
        // then tested as a picture or a video.
        if (fs::is_directory(input, ec)) {
            std::vector<std::string> found;
            for (const auto& entry : fs::directory_iterator(input, ec)) {
                if (entry.is_regular_file() && is_picture(entry.path())) found.push_back(entry.path().string());
            }
            // Plain string order, so "10.jpg" comes before "2.jpg". Each folder is sorted on its
            // own, and the folders keep the order they were given in.
            std::sort(found.begin(), found.end());
            pictures.insert(pictures.end(), found.begin(), found.end());
        } else if (is_picture(input)) {
            pictures.push_back(input);
        } else if (inputs.size() == 1) {
            cv::VideoCapture capture(input);
            if (!capture.isOpened()) {
                error = "cannot open video " + input;
                return nullptr;
            }
            return std::make_unique<VideoFrames>(std::move(capture), fps);
        } else {
            error = input + " is neither a picture nor a folder (a video must be the only input)";
            return nullptr;
        }
    }
    // Reached when the folders hold no picture files.
    if (pictures.empty()) {
        error = "no pictures found";
        return nullptr;
    }
    return std::make_unique<PictureFrames>(std::move(pictures), fps);
}

}  // namespace zev_tool
