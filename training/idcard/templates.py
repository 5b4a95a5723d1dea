"""Real document designs rendered as the generator renders its own: the flat templates of
midv500_dev (read in place, never copied), each drawn anew for every sample with another portrait in
its portrait's place, shifted colours, sometimes mirrored (the portrait then sits on the other side)
or printed in grey, then placed in a scene like any rendered card. Card designs give fronts at ID-1
size (428 x 270); passport data pages give "none" documents at their own shape.
"""
import json
import os

import cv2
import numpy as np

import cards
import real

TEMPLATES = os.path.join(real.MIDV, "templates")
PAGE_WIDTH = 500


class Template:
    def __init__(self, name):
        self.name = name
        self.image = cv2.imread(os.path.join(TEMPLATES, name + ".jpg"), cv2.IMREAD_COLOR)
        if self.image is None:
            raise FileNotFoundError(os.path.join(TEMPLATES, name + ".jpg"))
        with open(os.path.join(TEMPLATES, name + ".json")) as f:
            meta = json.load(f)
        self.polygon = np.array(meta["photo_polygon"], np.float32)
        self.is_card = real.is_card(name)


def load(names):
    """The templates among `names` (designs without one, such as dlc2021_dev's, are skipped)."""
    return [Template(n) for n in names if os.path.exists(os.path.join(TEMPLATES, n + ".jpg"))]


def _size(t):
    if t.is_card:
        return cards.CARD_W, cards.CARD_H
    h, w = t.image.shape[:2]
    return PAGE_WIDTH, int(round(PAGE_WIDTH * h / w))


def _new_portrait(img, box, faces, rng):
    """Another face in the portrait's box: colour or grey, on its own background or blended over a
    plain one, as card portraits are printed."""
    x0, y0, x1, y1 = box
    bw, bh = x1 - x0, y1 - y0
    if bw < 4 or bh < 4:
        return
    face = faces[rng.integers(len(faces))]
    fh, fw = face.shape[:2]
    # up to a close crop: some designs print the head filling the whole portrait box
    s = max(bw / fw, bh / fh) * rng.uniform(1.0, 1.6)
    big = cv2.resize(face, (max(bw, int(fw * s) + 1), max(bh, int(fh * s) + 1)), interpolation=cv2.INTER_AREA)
    ox, oy = int(rng.uniform(0, big.shape[1] - bw + 1)), int(rng.uniform(0, big.shape[0] - bh + 1))
    patch = big[oy:oy + bh, ox:ox + bw].astype(np.float32)
    if rng.random() < 0.4:
        patch = cv2.cvtColor(cv2.cvtColor(patch, cv2.COLOR_BGR2GRAY), cv2.COLOR_GRAY2BGR)
    alpha = 1.0 if rng.random() < 0.7 else rng.uniform(0.75, 0.95)
    region = img[y0:y1, x0:x1].astype(np.float32)
    img[y0:y1, x0:x1] = np.clip(patch * alpha + region * (1 - alpha), 0, 255).astype(np.uint8)


def _recolour(img, rng):
    """Hue turned, saturation and tone changed: the same layout in another print."""
    hsv = cv2.cvtColor(img, cv2.COLOR_BGR2HSV).astype(np.float32)
    hsv[..., 0] = (hsv[..., 0] + rng.uniform(-90, 90)) % 180 if rng.random() < 0.6 else hsv[..., 0]
    # from nearly white prints (many cards are pale) to strong colours
    hsv[..., 1] = np.clip(hsv[..., 1] * rng.uniform(0.15, 1.6), 0, 255)
    hsv[..., 2] = np.clip(hsv[..., 2] * rng.uniform(0.85, 1.08) + rng.uniform(-10, 10), 0, 255)
    img = cv2.cvtColor(hsv.astype(np.uint8), cv2.COLOR_HSV2BGR)
    if rng.random() < 0.3:  # a pale print on warm or cool white stock
        paper = np.array([rng.uniform(215, 255), rng.uniform(225, 255), rng.uniform(225, 255)], np.float32)
        a = rng.uniform(0.15, 0.5)
        img = np.clip(img.astype(np.float32) * (1 - a) + paper * a, 0, 255).astype(np.uint8)
    return img


def render(t, rng, faces):
    """One drawing of a template: (picture BGR, mask) at its document size."""
    real.note(t.name)
    w, h = _size(t)
    th, tw = t.image.shape[:2]
    img = cv2.resize(t.image, (w, h), interpolation=cv2.INTER_AREA)
    poly = t.polygon * [w / tw, h / th]
    if rng.random() < 0.7:  # the print's colours, before the portrait goes in
        img = _recolour(img, rng)
    if faces and rng.random() < 0.85:
        # Designs differ in portrait size (a fifth to two fifths of the card's width, some nearly
        # the card's height): the new portrait may fill a larger or smaller box about the old one's
        # centre, taller or wider than it.
        c = (poly.min(0) + poly.max(0)) / 2
        grow = rng.uniform(0.85, 1.5)
        half = (poly.max(0) - poly.min(0)) / 2 * [grow, grow * rng.uniform(0.9, 1.3)]
        x0, y0 = np.floor(c - half).astype(int)
        x1, y1 = np.ceil(c + half).astype(int)
        _new_portrait(img, (max(0, x0), max(0, y0), min(w, x1), min(h, y1)), faces, rng)
    if rng.random() < 0.3:
        img = np.ascontiguousarray(img[:, ::-1])
    if rng.random() < 0.1:
        img = cv2.cvtColor(cv2.cvtColor(img, cv2.COLOR_BGR2GRAY), cv2.COLOR_GRAY2BGR)
    if t.is_card:
        mask = cards._rounded_mask(w, h, int(rng.integers(8, 22)))
    else:
        mask = np.full((h, w), 255, np.uint8)
    return img, mask


def pick(templates, rng, cards_only):
    chosen = [t for t in templates if t.is_card == cards_only]
    return chosen[rng.integers(len(chosen))] if chosen else None
