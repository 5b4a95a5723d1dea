#include "frame_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

namespace zev::tools {
namespace {

namespace fs = std::filesystem;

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

class PictureList : public FrameSource {
public:
    explicit PictureList(std::vector<fs::path> files) : files_(std::move(files)) {}
    bool next(cv::Mat& bgr, std::string& name) override {
        while (index_ < files_.size()) {
            const fs::path& f = files_[index_++];
            bgr = cv::imread(f.string(), cv::IMREAD_COLOR);
            if (bgr.empty()) {
                // GIF and a few others need the video reader.
                cv::VideoCapture cap(f.string());
                if (cap.isOpened()) cap.read(bgr);
            }
            if (!bgr.empty()) {
                name = f.filename().string();
                return true;
            }
        }
        return false;
    }

private:
    std::vector<fs::path> files_;
    size_t index_ = 0;
};

class Video : public FrameSource {
public:
    explicit Video(cv::VideoCapture cap) : cap_(std::move(cap)) {}
    bool next(cv::Mat& bgr, std::string& name) override {
        if (!cap_.read(bgr) || bgr.empty()) return false;
        char text[32];
        std::snprintf(text, sizeof text, "frame %05d", count_++);
        name = text;
        return true;
    }

private:
    cv::VideoCapture cap_;
    int count_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> FrameSource::open(const std::string& path, std::string& error) {
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(p, ec)) {
            if (entry.is_regular_file() && is_picture(entry.path())) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            error = "no pictures in folder " + path;
            return nullptr;
        }
        return std::make_unique<PictureList>(std::move(files));
    }
    if (!fs::is_regular_file(p, ec)) {
        error = "no such file or folder: " + path;
        return nullptr;
    }
    if (is_picture(p)) return std::make_unique<PictureList>(std::vector<fs::path>{p});
    cv::VideoCapture cap(path);
    if (!cap.isOpened()) {
        error = "cannot read " + path + " as a picture or a video";
        return nullptr;
    }
    return std::make_unique<Video>(std::move(cap));
}

void to_bgra(const cv::Mat& picture, std::vector<unsigned char>& pixels) {
    cv::Mat bgra;
    cv::cvtColor(picture, bgra, picture.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
    pixels.assign(bgra.data, bgra.data + bgra.total() * 4);
}

}  // namespace zev::tools
