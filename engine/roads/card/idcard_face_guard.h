// The face test of the identity-card road. A card's own portrait is small: on ID-1 layouts it is at
// most about 35 mm of the card's 85.6 mm (0.41 of its longer side), and the face inside it is
// narrower still. A face that takes a large share of the card rectangle's width is a face photo
// filling the region, not a card.
#pragma once

#include <opencv2/core.hpp>

#include "core/frame_view.h"
#include "roads/card/idcard_rect.h"

namespace zev {

// Widest face the road accepts on a card, as a share of the card rectangle's longer side. The longer
// side keeps a card standing on its short side from being measured against its narrow width.
constexpr float kCardFaceShareMax = 0.5f;

// Whether a face `face_width` pixels wide is too wide for a card whose rectangle is `card_width` by
// `card_height` pixels. A card of no size fails nothing here (the card-shape check refuses it).
bool face_too_wide_for_card(float face_width, float card_width, float card_height);

// Runs the engine's face detector on the frame around `region` (the frame region the card network
// saw, with half its size on every side) and tells whether a face centred on the card the network's
// points `o` give is too wide for it. False when there is no such face, or the detector cannot run.
bool face_refuses_card(const FrameView& frame, const cv::Rect& region, const float o[kIdcardOutputs]) noexcept;

}  // namespace zev
