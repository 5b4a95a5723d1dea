"""Fits the free constants of the 68 -> 82 point mapping (geometry.LOWER_BROW, NOSE_SIDE,
EYE_SPREAD) so that the crop boxes of the mapped markup match those of the landmark network on the
Helen photos, and prints how well the boxes then agree.

  /usr/bin/python3 training/action_nets/fit_mapping.py [--limit N]
"""
import argparse
import itertools
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import datasets  # noqa: E402
import geometry  # noqa: E402
from face_finder import FaceFinder  # noqa: E402

BOXES = {
    "mouth presence": lambda p, s: geometry.presence_box(p, "mouth", s[1], s[0]),
    "left eye presence": lambda p, s: geometry.presence_box(p, "left_eye", s[1], s[0]),
    "right eye presence": lambda p, s: geometry.presence_box(p, "right_eye", s[1], s[0]),
    "mouth state": lambda p, s: geometry.mouth_state_box(p, s[1], s[0]),
    "blink left": lambda p, s: (geometry.blink_boxes(p, s[1], s[0]) or (None, None))[0],
    "blink right": lambda p, s: (geometry.blink_boxes(p, s[1], s[0]) or (None, None))[1],
}


def iou(a, b):
    if a is None or b is None:
        return 0.0
    ix = max(0, min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0]))
    iy = max(0, min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1]))
    inter = ix * iy
    return inter / float(a[2] * a[3] + b[2] * b[3] - inter)


def edge_error(pairs, names):
    """Mean absolute difference of the box edges, in units of the network box's size."""
    geometry.MAP_68_TO_82 = geometry._mapping()
    e = []
    for shape, p68, net in pairs:
        m = geometry.from_68(p68)
        for n in names:
            a, b = BOXES[n](m, shape), BOXES[n](net, shape)
            if a is None or b is None:
                e.append(1.0)
                continue
            e.append((abs(a[0] - b[0]) + abs(a[0] + a[2] - b[0] - b[2])) / b[2] +
                     (abs(a[1] - b[1]) + abs(a[1] + a[3] - b[1] - b[3])) / b[3])
    return float(np.mean(e))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--limit", type=int, default=300)
    args = ap.parse_args()
    cv2.setNumThreads(1)
    finder = FaceFinder()
    pairs = []
    for face in datasets.helen_faces()[:args.limit]:
        frame, pts68 = datasets.padded(face)
        net = datasets.network_points(finder, frame, pts68)
        if net is not None:
            pairs.append((frame.shape, pts68, net))
    print("faces with network points: %d" % len(pairs))

    eyes = ["left eye presence", "right eye presence"]
    best = min((edge_error(pairs, eyes) if setattr(geometry, "EYE_SPREAD", s) is None else 0, s)
               for s in np.arange(1.0, 1.31, 0.02))
    geometry.EYE_SPREAD = round(float(best[1]), 2)
    blink = ["blink left", "blink right"]
    grid = itertools.product(np.arange(0.0, 0.42, 0.04), np.arange(0.0, 1.01, 0.1), np.arange(0.0, 1.01, 0.1))
    best = None
    for lb, a, b in grid:
        geometry.LOWER_BROW, geometry.NOSE_SIDE = lb, (a, b)
        e = edge_error(pairs, blink)
        if best is None or e < best[0]:
            best = (e, lb, a, b)
    geometry.LOWER_BROW = round(float(best[1]), 2)
    geometry.NOSE_SIDE = (round(float(best[2]), 2), round(float(best[3]), 2))
    geometry.MAP_68_TO_82 = geometry._mapping()
    print("EYE_SPREAD = %.2f\nLOWER_BROW = %.2f\nNOSE_SIDE = (%.2f, %.2f)"
          % (geometry.EYE_SPREAD, geometry.LOWER_BROW, *geometry.NOSE_SIDE))
    for name, fn in BOXES.items():
        ious = [iou(fn(geometry.from_68(p68), shape), fn(net, shape)) for shape, p68, net in pairs]
        print("%-18s box IoU mapped markup vs network: median %.3f, 10th percentile %.3f"
              % (name, np.median(ious), np.percentile(ious, 10)))


if __name__ == "__main__":
    main()
