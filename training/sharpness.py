"""iqa_pelto: the sharpness rating network.

Input "0": 1 x 3 x 160 x 160, planes R, G, B, (v - mean) * norm with the
ImageNet means 123.675, 116.28, 103.53 and norms 1/58.395, 1/57.12, 1/57.375.
Output "63": 1 x 5 raw class scores, 0 = too blurred (hold still) .. 4 = sharp.

No public pretrained model rates face sharpness, so this one is designed:
the gray image's Laplacian energy at four scales (160, 80, 40 and 20 pixels)
and its contrast are turned into an estimate of the blur (the Gaussian sigma,
in pixels, that the picture looks blurred by) by a linear fit made on real
face crops blurred by known amounts (training/sharpness_fit.py); ordered
class scores s_k = SLOPE * sum_{j <= k} (T_j - blur) then make class k the
most likely exactly when T_{k+1} <= blur < T_k.
"""
import json
import os

import numpy as np

from onnx_build import Builder

INPUT = 160
MEAN = (123.675, 116.28, 103.53)
NORM = (0.017124753, 0.017507002, 0.017429194)
GRAY = (0.299, 0.587, 0.114)         # R, G, B
LEVELS = 4
ENERGY_FLOOR = 1.0                   # about the Laplacian of 8-bit rounding noise
VAR_FLOOR = 16.0

# features -> blur: a 5-16-1 perceptron whose weights sharpness_fit.py fitted
WEIGHTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sharpness_weights.json")
# class k wins over class k - 1 while blur < THRESH[k - 1]: 0 from about sigma 2.5 up
THRESH = (2.5, 1.85, 1.3, 0.75)
SLOPE = 12.0

LAPLACIAN = np.array([[0, 1, 0], [1, -4, 1], [0, 1, 0]], np.float32)


def features_numpy(rgb_norm):
    """The network's features computed in numpy from its own input
    (1 x 3 x 160 x 160); used to fit the weights and to check the ONNX."""
    x = rgb_norm[0].astype(np.float64)
    g = sum(GRAY[c] * (x[c] / NORM[c] + MEAN[c]) for c in range(3))
    feats = []
    cur = g
    for lvl in range(LEVELS):
        lap = (cur[:-2, 1:-1] + cur[2:, 1:-1] + cur[1:-1, :-2] + cur[1:-1, 2:] - 4 * cur[1:-1, 1:-1])
        feats.append(np.log(np.abs(lap).mean() + ENERGY_FLOOR))
        h, w = cur.shape
        cur = cur[:h // 2 * 2, :w // 2 * 2].reshape(h // 2, 2, w // 2, 2).mean(axis=(1, 3))
    var = (g * g).mean() - g.mean() ** 2
    feats.append(0.5 * np.log(max(var, 0.0) + VAR_FLOOR))
    return np.array(feats)


def load_weights():
    with open(WEIGHTS) as f:
        return json.load(f)


def blur_numpy(feats, weights):
    h = np.maximum(np.array(weights["w1"], np.float64) @ feats + np.array(weights["b1"]), 0.0)
    return max(float((np.array(weights["w2"], np.float64) @ h + np.array(weights["b2"]))[0]), 0.0)


def head():
    """(5 x 1) weights and 5 biases from the blur estimate to the class scores:
    s_k = SLOPE * sum_{j<k} (THRESH[j] - blur)."""
    w = np.array([[-SLOPE * k] for k in range(5)], np.float64)
    b = np.array([SLOPE * sum(THRESH[:k]) for k in range(5)], np.float64)
    return w, b


def build():
    b = Builder()
    x = b.input("0", [1, 3, INPUT, INPUT])
    # back to gray levels 0..255 in one 1 x 1 convolution
    w = np.array([GRAY[c] / NORM[c] for c in range(3)], np.float32).reshape(1, 3, 1, 1)
    bias = np.array([sum(GRAY[c] * MEAN[c] for c in range(3))], np.float32)
    g = b.op("Conv", [x, b.const(w), b.const(bias)], [1, 1, INPUT, INPUT], kernel_shape=[1, 1])
    feats = []
    cur, size = g, INPUT
    lap = b.const(LAPLACIAN.reshape(1, 1, 3, 3))
    for lvl in range(LEVELS):
        l = b.op("Conv", [cur, lap], [1, 1, size - 2, size - 2], kernel_shape=[3, 3])
        l = b.op("Abs", [l], [1, 1, size - 2, size - 2])
        e = b.op("GlobalAveragePool", [l], [1, 1, 1, 1])
        e = b.op("Add", [e, b.const(ENERGY_FLOOR)], [1, 1, 1, 1])
        feats.append(b.op("Log", [e], [1, 1, 1, 1]))
        if lvl + 1 < LEVELS:
            cur = b.op("AveragePool", [cur], [1, 1, size // 2, size // 2], kernel_shape=[2, 2], strides=[2, 2])
            size //= 2
    mean = b.op("GlobalAveragePool", [g], [1, 1, 1, 1])
    sq = b.op("Mul", [g, g], [1, 1, INPUT, INPUT])
    mean_sq = b.op("GlobalAveragePool", [sq], [1, 1, 1, 1])
    var = b.op("Sub", [mean_sq, b.op("Mul", [mean, mean], [1, 1, 1, 1])], [1, 1, 1, 1])
    var = b.op("Relu", [var], [1, 1, 1, 1])            # rounding can make it a hair negative
    var = b.op("Add", [var, b.const(VAR_FLOOR)], [1, 1, 1, 1])
    lv = b.op("Log", [var], [1, 1, 1, 1])
    feats.append(b.op("Mul", [lv, b.const(0.5)], [1, 1, 1, 1]))
    f = b.op("Concat", feats, [1, 5, 1, 1], axis=1)
    wts = load_weights()
    w1, b1 = np.array(wts["w1"], np.float32), np.array(wts["b1"], np.float32)
    w2, b2 = np.array(wts["w2"], np.float32), np.array(wts["b2"], np.float32)
    hid = w1.shape[0]
    h = b.op("Conv", [f, b.const(w1.reshape(hid, 5, 1, 1)), b.const(b1)], [1, hid, 1, 1], kernel_shape=[1, 1])
    h = b.op("Relu", [h], [1, hid, 1, 1])
    blur = b.op("Conv", [h, b.const(w2.reshape(1, hid, 1, 1)), b.const(b2)], [1, 1, 1, 1], kernel_shape=[1, 1])
    # no blur below 0: keeps every score under 80, so exp() of the scores stays finite in float
    blur = b.op("Relu", [blur], [1, 1, 1, 1])
    hw, hb = head()
    s = b.op("Conv", [blur, b.const(hw.reshape(5, 1, 1, 1).astype(np.float32)), b.const(hb.astype(np.float32))],
             [1, 5, 1, 1], kernel_shape=[1, 1])
    s = b.op("Reshape", [s, b.const([1, 5], np.int64)], [1, 5], out="63")
    return b.model("0", [1, 3, INPUT, INPUT], [s],
                   "Designed sharpness rating: multi-scale Laplacian energy, blur estimate fitted on "
                   "real face crops, five ordered class scores")
