// The demo's picture of a run: one tile per change of guidance (the frame the user saw, its number,
// the phase and the event), then the verdict, laid out in rows on one JPEG.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev::demo {

class ContactSheet {
public:
    static constexpr int kTileWidth = 180;
    static constexpr int kTileHeight = 240;
    static constexpr int kColumns = 6;

    // A tile of `frame` with up to three caption lines (ASCII; OpenCV's font has no other glyphs).
    void add(const cv::Mat& frame, const std::vector<std::string>& caption);
    // Adds a line to the last tile (e.g. how often its event repeated).
    void appendToLast(const std::string& line);
    std::size_t size() const { return tiles_.size(); }
    // Writes the sheet as JPEG; false when there is nothing to write or it cannot be written.
    bool write(const std::string& path) const;

private:
    struct Tile {
        cv::Mat frame;
        std::vector<std::string> caption;
    };
    std::vector<Tile> tiles_;
};

}  // namespace zev::demo
