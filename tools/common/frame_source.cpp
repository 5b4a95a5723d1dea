/*
 * Turns command-line inputs into a stream of BGR frames with clip times. open sorts the inputs
 * into pictures (single files, or a folder's picture files in sorted path order) or a lone video,
 * and returns a PictureList or a Video behind the FrameSource interface. Callers loop on next,
 * read time_ms after each frame, and may collect skipped pictures with take_unreadable or
 * report_unreadable. frame_record converts a frame to packed BGRA in a buffer the caller owns and
 * points an Image at it.
 */
#include "frame_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace zev::tools {
namespace {

namespace fs = std::filesystem;

// Lowercases the extension so ".JPG" and ".jpg" count as the same kind; the leading dot stays.
std::string lower_extension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool is_picture(const fs::path& p) {
    static const char* kinds[] = {".jpg", ".jpeg", ".png", ".bmp", ".gif", ".ppm", ".pgm", ".webp", ".tif", ".tiff"};
    const std::string ext = lower_extension(p);
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return ext == k; });
}

// Plays the listed files in order; index_ is the slot of the next file, so a picture's time
// follows its place in the list, not its place among the readable ones.
class PictureList : public FrameSource {
public:
    PictureList(std::vector<fs::path> files, double fps) : files_(std::move(files)), fps_(fps) {}

    bool next(cv::Mat& bgr, std::string& name) override {
        while (index_ < files_.size()) {
            const fs::path& f = files_[index_++];
            bgr = cv::imread(f.string(), cv::IMREAD_COLOR);
            // imread gives an empty Mat when it fails, so emptiness alone decides the fallback to
            // the video reader.
            if (bgr.empty()) {
                // GIF and a few others need the video reader.
                cv::VideoCapture cap(f.string());
                if (cap.isOpened()) cap.read(bgr);
            }
            if (!bgr.empty()) {
                // A picture that does not read is skipped but keeps its slot in the clip's time.
                time_ms_ = static_cast<double>(index_ - 1) * 1000.0 / fps_;
                name = f.filename().string();
                return true;
            }
            unreadable_.push_back(f.string());
        }
        return false;
    }

    double time_ms() const override { return time_ms_; }

    // Swapping hands over the list and leaves it empty, so each path is reported once.
    std::vector<std::string> take_unreadable() override {
        std::vector<std::string> out;
        out.swap(unreadable_);
        return out;
    }

private:
    std::vector<fs::path> files_;
    double fps_;
    size_t index_ = 0;
    double time_ms_ = 0;
    std::vector<std::string> unreadable_;
};

class Video : public FrameSource {
public:
    // The clip's own rate replaces `fps` only when it lies above 0 and below 1000; otherwise the
    // given rate drives the counted fallback.
    Video(cv::VideoCapture cap, double fps) : cap_(std::move(cap)), fps_(fps) {
        const double own = cap_.get(cv::CAP_PROP_FPS);
        if (own > 0 && own < 1000) fps_ = own;
    }

    bool next(cv::Mat& bgr, std::string& name) override {
        if (!cap_.read(bgr) || bgr.empty()) return false;
        // The frame's own time stamp from the clip's first one; where the container gives none that
        // moves forward, the frame's place at the clip's rate.
        const double stamp = cap_.get(cv::CAP_PROP_POS_MSEC);
        // The first frame sets time zero; a stamp that is not finite is taken as 0.
        if (count_ == 0) {
            first_stamp_ = std::isfinite(stamp) ? stamp : 0.0;
            time_ms_ = 0;
        } else {
            const double since_first = stamp - first_stamp_;
            const double counted = static_cast<double>(count_) * 1000.0 / fps_;
            // Times always move forward: the stamp distance is used only when it passes the last
            // time, else the counted time, at least 1 ms past the last. With stamps stuck at 0 at
            // 25 fps, frame 3 gets max(120, 81) = 120 ms.
            time_ms_ = std::isfinite(since_first) && since_first > time_ms_ ? since_first
                                                                            : std::max(counted, time_ms_ + 1.0);
        }
        char text[32];
        // count_ is incremented after formatting, so the first frame is "frame 00000".
        std::snprintf(text, sizeof text, "frame %05lld", count_++);
        name = text;
        return true;
    }

    double time_ms() const override { return time_ms_; }

private:
    cv::VideoCapture cap_;
    double fps_;
    long long count_ = 0;
    double first_stamp_ = 0;
    double time_ms_ = 0;
};

}  // namespace

int report_unreadable(FrameSource& frames, std::FILE* to) {
    int count = 0;
    for (const std::string& path : frames.take_unreadable()) {
        std::fprintf(to, "cannot read picture %s (skipped)\n", path.c_str());
        ++count;
    }
    return count;
}

std::unique_ptr<FrameSource> FrameSource::open(const std::string& path, std::string& error, double fps) {
    return open(std::vector<std::string>{path}, error, fps);
}

std::unique_ptr<FrameSource> FrameSource::open(const std::vector<std::string>& inputs, std::string& error,
                                               double fps) {
    // The negated comparison also refuses NaN.
    if (!(fps > 0)) {
        error = "the frame rate must be positive";
        return nullptr;
    }
    if (inputs.empty()) {
        error = "no input given";
        return nullptr;
    }
    std::vector<fs::path> pictures;
    for (const std::string& input : inputs) {
        std::error_code ec;
        const fs::path p(input);
        // Filesystem errors land in ec instead of being thrown; a failed check reads as false and
        // falls through to the next branch.
        if (fs::is_directory(p, ec)) {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(p, ec)) {
                if (entry.is_regular_file() && is_picture(entry.path())) found.push_back(entry.path());
            }
            // Sorting by path makes a folder play in name order, whatever order the directory
            // lists it in.
            std::sort(found.begin(), found.end());
            if (found.empty()) {
                error = "no pictures in folder " + input;
                return nullptr;
            }
            // Folders and files join one list in argument order, so they play one after the other.
            pictures.insert(pictures.end(), found.begin(), found.end());
        } else if (!fs::is_regular_file(p, ec)) {
            error = "no such file or folder: " + input;
            return nullptr;
        } else if (is_picture(p)) {
            pictures.push_back(p);
        } else if (inputs.size() == 1) {
            cv::VideoCapture cap(input);
            if (!cap.isOpened()) {
                error = "cannot read " + input + " as a picture or a video";
                return nullptr;
            }
            return std::make_unique<Video>(std::move(cap), fps);
        } else {
            error = input + " is neither a picture nor a folder (a video must be the only input)";
            return nullptr;
        }
    }
    return std::make_unique<PictureList>(std::move(pictures), fps);
}

void to_bgra(const cv::Mat& picture, std::vector<unsigned char>& pixels) {
    cv::Mat bgra;
    // A one-channel frame is expanded from grey and any other is converted from BGR, so total() *
    // 4 bytes covers the result.
    cv::cvtColor(picture, bgra, picture.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
    pixels.assign(bgra.data, bgra.data + bgra.total() * 4);
}

Image frame_record(const cv::Mat& picture, std::vector<unsigned char>& pixels) {
    to_bgra(picture, pixels);
    Image record{};
    record.data = pixels.data();
    record.width = picture.cols;
    record.height = picture.rows;
    record.channels = 4;
    // The byte count, width times height times 4.
    record.size = static_cast<int>(pixels.size());
    return record;
}

}  // namespace zev::tools
