/*
 * Collects frames as captioned tiles of one fixed size and lays them out on one JPEG. add scales
 * each frame to the tile size, appendToLast extends the newest caption, and write places the tiles
 * row by row, kColumns to a row, each with its caption on a darkened band.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace zev::demo {

void ContactSheet::add(const cv::Mat& frame, const std::vector<std::string>& caption) {
    cv::Mat tile;
    cv::resize(frame, tile, cv::Size(kTileWidth, kTileHeight), 0, 0, cv::INTER_AREA);
    tiles_.push_back({tile, caption});
}

void ContactSheet::appendToLast(const std::string& line) {
    if (!tiles_.empty()) tiles_.back().caption.push_back(line);
}

bool ContactSheet::write(const std::string& path) const {
    if (tiles_.empty()) return false;
    // Rounds up: 7 tiles at 6 per row give 2 rows; with fewer tiles than a full row, the sheet is
    // only as wide as those tiles.
    const int rows = static_cast<int>((tiles_.size() + kColumns - 1) / kColumns);
    const int columns = std::min<int>(kColumns, static_cast<int>(tiles_.size()));
    cv::Mat sheet(rows * kTileHeight, columns * kTileWidth, CV_8UC3, cv::Scalar(40, 40, 40));
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int x = static_cast<int>(i % kColumns) * kTileWidth;
        const int y = static_cast<int>(i / kColumns) * kTileHeight;
        cv::Mat place = sheet(cv::Rect(x, y, kTileWidth, kTileHeight));
        tiles_[i].frame.copyTo(place);
        const int lines = static_cast<int>(tiles_[i].caption.size());
        // A dark band under the caption keeps it readable on any picture.
        const int band = 6 + 16 * lines;
        cv::Mat under = place(cv::Rect(0, kTileHeight - band, kTileWidth, band));
        // Scaling by 0.3 in place darkens that part of the sheet, since `under` shares its memory.
        under.convertTo(under, -1, 0.3, 0.0);
        for (int l = 0; l < lines; ++l) {
            cv::putText(place, tiles_[i].caption[l], cv::Point(5, kTileHeight - band + 16 * (l + 1)),
                        cv::FONT_HERSHEY_SIMPLEX, 0.42, cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
        }
        cv::rectangle(sheet, cv::Rect(x, y, kTileWidth, kTileHeight), cv::Scalar(90, 90, 90), 1);
    }
    try {
        // imwrite throws on a path with an unknown image extension; that case returns false, like
        // a failed write.
        return cv::imwrite(path, sheet, {cv::IMWRITE_JPEG_QUALITY, 90});
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace zev::demo
