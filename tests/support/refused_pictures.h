// Real pictures that hold no usable face although the face detector may find one in them: faces
// turned by a quarter either way or upside down, textured wall crops, a blank frame. Each is given
// as the frame the tracker analyses (the roads mirror what they are handed: hand them `mirrored`).
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zev::testdata {

struct RefusedPicture {
    std::string name;
    cv::Mat analysed;  // BGR, at most 300 pixels on its longer side
    bool detector_finds_it;  // the face detector reports one face in it
};

// The astronaut and the blank frame always; the dlib photos' faces and walls when that set is
// present.
std::vector<RefusedPicture> refused_pictures();

}  // namespace zev::testdata
