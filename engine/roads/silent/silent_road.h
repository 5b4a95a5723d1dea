// Measures of the silent road that are worth checking on their own.
#pragma once

#include <opencv2/core.hpp>

// Largest mean gray level over a 3 x 3 grid of the face crop; 0.000001 when no cell has pixels.
float silent_brightness(const cv::Mat& crop);

// Closeness of a brightness to the preferred 155: 1 there, 1/56 at 100.
float silent_bright_score(float brightness);
