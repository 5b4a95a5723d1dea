"""The engine's face finder in Python (detector, landmark pass, tracking square), used to get
82-point sets on photos and video frames that carry no markup, the way the engine gets them.

Models: engine/models/face_detect.onnx and landmarks_qzn.onnx (or the folder in $ZEV_MODELS).
"""
import math
import os
import sys

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

# The detector's output step as the model tool defines it (appended: this folder's modules come first).
sys.path.append(os.path.dirname(HERE))
from face_detect import detection_output  # noqa: E402

# landmark i of the 82-point set = raw point TABLE[i] of the network's 97
TABLE = ([16, 23, 22, 21, 20, 19, 18, 17] + [24, 31, 30, 29, 28, 27, 26, 25] +
         [32, 39, 38, 37, 36, 35, 34, 33] + [40, 47, 46, 45, 44, 43, 42, 41] +
         [63, 60, 50, 52, 53, 54, 64, 59, 58, 57, 55] +
         [96, 81, 83, 85, 86, 88, 89, 73, 71, 69, 67, 65, 95, 93, 91, 75, 77, 79] +
         [7, 7, 7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15] + [48, 49])


def models_dir():
    return os.environ.get("ZEV_MODELS", os.path.join(REPO, "engine", "models"))


def _blob(img, size, mean, norm):
    r = cv2.resize(img, (size, size), interpolation=cv2.INTER_LINEAR)[:, :, ::-1].astype(np.float32)
    return np.ascontiguousarray(((r - mean) * norm).transpose(2, 0, 1)[None])


def _strip(r, cols, rows):
    x, y, w, h = r
    x0, y0 = min(max(x, 0), cols - 1), min(max(y, 0), rows - 1)
    x1, y1 = min(max(x + w - 1, 0), cols - 1), min(max(y + h - 1, 0), rows - 1)
    return (x0, y0, x1 - x0, y1 - y0)


def _crop_black(frame, r):
    x, y, w, h = r
    out = np.zeros((h, w, 3), np.uint8)
    rows, cols = frame.shape[:2]
    ix0, iy0, ix1, iy1 = max(x, 0), max(y, 0), min(x + w, cols), min(y + h, rows)
    if ix1 > ix0 and iy1 > iy0:
        out[iy0 - y:iy1 - y, ix0 - x:ix1 - x] = frame[iy0:iy1, ix0:ix1]
    return out


class FaceFinder:
    """ZEVORAN_alive_detection::update on BGR frames (already downscaled by the caller)."""

    def __init__(self, folder=None):
        folder = folder or models_dir()
        self.det = cv2.dnn.readNetFromONNX(os.path.join(folder, "face_detect.onnx"))
        self.lmk = cv2.dnn.readNetFromONNX(os.path.join(folder, "landmarks_qzn.onnx"))
        self.reset()

    def reset(self):
        self.score = 0.0
        self.last_rect = None

    def detect(self, frame):
        """Face squares above 0.6 as the engine's SSD step gives them (x, y, w, h, score)."""
        self.det.setInput(_blob(frame, 260, 127.5, 1.0))
        rows, cols = frame.shape[:2]
        out = []
        for r in detection_output(self.det.forward("109").reshape(-1, 6)):
            if r[1] <= 0.6:
                continue
            x1, y1, x2, y2 = r[2] * cols, r[3] * rows, r[4] * cols, r[5] * rows
            cx, cy = (x1 + x2) * 0.5, (y1 + y2) * 0.5
            d = max(x2 - x1, y2 - y1) * 0.5 * 0.9
            left, top, right, bottom = (int(v) for v in (cx - d, cy - d, cx + d, cy + d))
            left, right = min(max(left, 0), cols), min(max(right, 0), cols)
            top, bottom = min(max(top, 0), rows), min(max(bottom, 0), rows)
            out.append((left, top, right - left, bottom - top, float(r[1])))
        return out

    def landmark_pass(self, frame, rect):
        """Landmark network on a square (may reach past the frame): probability, 82 points."""
        crop = _crop_black(frame, rect)
        self.lmk.setInput(_blob(crop, 160, 127.5, 1.0 / 255))
        prob, raw = self.lmk.forward(["128", "121"])
        raw = raw.reshape(-1, 2)[TABLE] * (crop.shape[1], crop.shape[0])
        pts = np.trunc(raw) + (rect[0], rect[1])
        mn, mx = pts.min(axis=0), pts.max(axis=0)
        cx, cy = (mn + mx) * 0.5
        side = max(mx[0] - mn[0] + 1, mx[1] - mn[1] + 1)
        self.last_rect = (math.trunc(cx - 0.675 * side), math.trunc(cy - 0.675 * side),
                          math.trunc(1.35 * side), math.trunc(1.35 * side))
        return float(prob.reshape(-1)[1]), pts

    def square_from_box(self, frame, box):
        x, y, w, h = box[:4]
        m = max(w, h)
        side = math.trunc(m * 1.1618553936902316)
        left = math.trunc(x + 0.5 * w + 0.029 * m - 0.5809276968451158 * m)
        top = math.trunc(y + 0.5 * h + 0.081 * m - 0.5809276968451158 * m)
        return _strip((left, top, side, side), frame.shape[1], frame.shape[0])

    def update(self, frame):
        """82 points in frame pixels, or None (no face, several faces, lost track)."""
        if self.score >= 0.6:
            self.score, pts = self.landmark_pass(frame, self.last_rect)
            return pts if self.score >= 0.6 else None
        self.score = 0.0
        faces = self.detect(frame)
        if len(faces) != 1:
            return None
        self.score, pts = self.landmark_pass(frame, self.square_from_box(frame, faces[0]))
        return pts

    def settle(self, frame, rect, passes=3):
        """Points of a still photo: track a few passes from a starting square."""
        prob, pts = self.landmark_pass(frame, rect)
        for _ in range(passes - 1):
            prob, pts = self.landmark_pass(frame, self.last_rect)
        return prob, pts


def detection_image(frame, max_side=300):
    """The roads' downscale (ResizeImage): longer side at most max_side; returns image, scale."""
    rows, cols = frame.shape[:2]
    longer = max(rows, cols)
    if longer <= max_side:
        return frame, 1.0
    scale = longer / float(max_side)
    size = (max_side, int(rows / scale)) if cols >= rows else (int(cols / scale), max_side)
    return cv2.resize(frame, size, interpolation=cv2.INTER_LINEAR), scale
