"""Writes a montage of training crops of one network, to look at what it learns from.

  /usr/bin/python3 training/action_nets/preview.py NETWORK OUT.png
"""
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train  # noqa: E402


def main():
    name, out = sys.argv[1], sys.argv[2]
    cv2.setNumThreads(1)
    task = train.make_task(name)
    rng = np.random.default_rng(7)
    x, y = task.batch_source(rng, 96, train=True)
    tiles = []
    for img, label in zip(x, y):
        t = cv2.resize(img, (64, 64), interpolation=cv2.INTER_NEAREST)
        if t.ndim == 2:
            t = cv2.cvtColor(t, cv2.COLOR_GRAY2BGR)
        t = cv2.copyMakeBorder(t, 2, 2, 2, 2, cv2.BORDER_CONSTANT, value=(0, 200, 0) if label == 0 else (0, 0, 230))
        tiles.append(t)
    rows = [np.hstack(tiles[i:i + 12]) for i in range(0, len(tiles) - 11, 12)]
    cv2.imwrite(out, np.vstack(rows))


if __name__ == "__main__":
    main()
