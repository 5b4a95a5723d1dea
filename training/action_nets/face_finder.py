"""The engine's face finder in Python (detector, landmark pass, tracking square), used to get
82-point sets on photos and video frames that carry no markup, the way the engine gets them.

Models: engine/models/face_detect.onnx and landmarks_qzn.onnx (or the folder in $ZEV_MODELS).
"""
import os
import sys

import cv2

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))

# The engine's face-finding steps as the model tool defines them (appended: this folder's modules
# come first).
sys.path.append(os.path.dirname(HERE))
from face_track import detect, landmark_pass, square_from_box  # noqa: E402


def models_dir():
    return os.environ.get("ZEV_MODELS", os.path.join(REPO, "engine", "models"))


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
        return [f for f in detect(self.det, frame) if f[4] > 0.6]

    def landmark_pass(self, frame, rect):
        """Landmark network on a square (may reach past the frame): probability, 82 points."""
        prob, pts, _, self.last_rect = landmark_pass(self.lmk, frame, rect)
        return prob, pts

    def square_from_box(self, frame, box):
        return square_from_box(box, frame.shape[1], frame.shape[0])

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
