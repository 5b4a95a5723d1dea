// Whether the face box of a judged frame has settled. The engine's face tracker places each box from
// the landmarks of the frame before, so after a sudden move closer (or farther) the box takes a few
// frames to reach the face's new size: on the first of them it still measures the face nearly as
// far as it was, and the quality rules would accept a face that is in fact too close. The worker
// accepts a face only on a box whose size has settled; the rules themselves stay as they are.
#pragma once

#include <mutex>

namespace zev::sdk {

class FaceBoxSettling {
public:
    // Largest change of the box's width or height between two judged frames that still counts as
    // settled (a face held still moves its box by a few hundredths).
    static constexpr double kTolerance = 0.1;

    // Takes the face box of a judged frame (a width or height of 0: no face) and answers whether it
    // has settled: there was no box on the judged frame before it in this attempt, or its width and
    // height each differ from that box's by at most kTolerance of it.
    bool settled(int width, int height);
    // A new attempt: no box before the next one.
    void restart();

private:
    std::mutex mutex_;  // a retry restarts from a host thread while the loop judges
    int last_width_ = 0;
    int last_height_ = 0;
};

}  // namespace zev::sdk
