"""Real pictures for training and validating the card network, read in place from ../shared/datasets
(never copied into the repository): phone frames of real ID-1 card designs and passport data pages
with their marked corners (dlc2021_dev), and close-up face crops (helen_mouth_smile).

Validation holds out whole designs: fold A trains on est_id and lva_passport and validates on
svk_id and srb_passport, fold B the other way round; the face crops are split in two halves the
same way. The frame regions a caller may set are built here too: an ID-1-shaped guide around the
card, and guides that hold only part of a card (those count as "no card").
"""
import glob
import json
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATASETS = os.environ.get("ZEV_DATASETS", os.path.join(HERE, "..", "..", "..", "shared", "datasets"))
DLC = os.path.join(DATASETS, "dlc2021_dev")
HELEN = os.path.join(DATASETS, "helen_mouth_smile")

ID1_ASPECT = 85.6 / 53.98
CARD_DESIGNS = ["est_id", "svk_id"]
PAGE_DESIGNS = ["lva_passport", "srb_passport"]
FOLDS = {
    "A": {"train": ["est_id", "lva_passport"], "val": ["svk_id", "srb_passport"], "faces": 0},
    "B": {"train": ["svk_id", "srb_passport"], "val": ["est_id", "lva_passport"], "faces": 1},
    "all": {"train": CARD_DESIGNS + PAGE_DESIGNS, "val": [], "faces": None},
}


def available():
    return os.path.exists(os.path.join(DLC, "est_id.json"))


def design(name):
    """Frames of one design: dicts with path, width, height and quad (4 x 2, the document's own
    top-left, top-right, bottom-right, bottom-left corners in frame pixels)."""
    with open(os.path.join(DLC, name + ".json")) as f:
        entries = json.load(f)
    return [{"path": os.path.join(DLC, e["file"]), "width": e["width"], "height": e["height"],
             "quad": np.array(e["quad"], np.float32), "design": name} for e in entries]


def is_card(name):
    return name in CARD_DESIGNS


def face_crops(half=None):
    """Helen face crops in name order; half 0 or 1 gives the even or odd ones."""
    paths = sorted(glob.glob(os.path.join(HELEN, "*.jpg")))
    return paths if half is None else paths[half::2]


def fold_faces(fold, training):
    half = FOLDS[fold]["faces"]
    if half is None:
        return face_crops() if training else []
    return face_crops(half if training else 1 - half)


def turned(quad):
    """True when the card stands on its short side in the frame (turned about 90 degrees)."""
    d = quad[1] - quad[0]  # along the card's own top edge
    return abs(d[1]) > abs(d[0])


def fit_inside(x, y, w, h, width, height):
    """An integer region of about (x, y, w, h) moved and shrunk to lie inside the frame, every value
    at least 1 (the road ignores a region with a 0 in it)."""
    w, h = min(w, width - 1), min(h, height - 1)
    x = min(max(x, 1), width - w)
    y = min(max(y, 1), height - h)
    x0, y0 = int(math.ceil(x)), int(math.ceil(y))
    return x0, y0, max(1, int(min(w, width - x0))), max(1, int(min(h, height - y0)))


def guide_region(quad, width, height, margin=0.1, aspect=ID1_ASPECT):
    """The guide an app with a card outline would set: ID-1 shaped (upright for a turned card), as
    large as the card's bounding box plus `margin` of its size on every side, inside the frame."""
    x0, y0 = quad.min(0)
    x1, y1 = quad.max(0)
    bw, bh = (x1 - x0) * (1 + 2 * margin), (y1 - y0) * (1 + 2 * margin)
    a = aspect if bw >= bh else 1 / aspect
    if bw / bh < a:
        bw = bh * a
    else:
        bh = bw / a
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    return fit_inside(cx - bw / 2, cy - bh / 2, bw, bh, width, height)


# Parts of a card's bounding box a region may hold: (left, top, right, bottom) as fractions.
PARTS = {"lower 40 %": (0, 0.6, 1, 1), "upper half": (0, 0, 1, 0.5), "left half": (0, 0, 0.5, 1),
         "right 60 %": (0.4, 0, 1, 1), "middle band": (0.15, 0.2, 0.85, 0.8)}


def part_region(quad, width, height, part, margin=0.05):
    """A region over only part of the card: the given share of its bounding box, with `margin` of
    the card's size added on the sides where the card ends inside the region."""
    x0, y0 = quad.min(0)
    x1, y1 = quad.max(0)
    bw, bh = x1 - x0, y1 - y0
    l, t, r, b = PARTS[part]
    left = x0 + l * bw - (margin * bw if l == 0 else 0)
    right = x0 + r * bw + (margin * bw if r == 1 else 0)
    top = y0 + t * bh - (margin * bh if t == 0 else 0)
    bottom = y0 + b * bh + (margin * bh if b == 1 else 0)
    return fit_inside(left, top, right - left, bottom - top, width, height)
