"""Writes the rendered camera frames that the engine tests run the card network on:
tests/data/idcard/{front,back,bank}.jpg and truth.txt (per picture: name, then the card's four
corners x y in frame pixels). Rendered from the test
half of the material (portrait from the MIT face-api demo photos or skimage's CC0 camera picture),
with a fixed seed; no real document is involved.

    /usr/bin/python3 training/idcard/make_test_frames.py
"""
import os

import cv2
import numpy as np

import cards
import dataset
import scene
from export import REPO

OUT = os.path.join(REPO, "tests", "data", "idcard")


def main():
    os.makedirs(OUT, exist_ok=True)
    pools = dataset.Pools("test", 8, 0, [0, 1], 777)
    rng = np.random.default_rng(778)
    lines = []
    docs = {"front": pools.front[0], "back": pools.back[1], "bank": cards.bank_card(rng, pools.fonts)}
    for name, (doc, mask) in docs.items():
        w, h = 640, 480
        img = scene.background(rng, pools.photos, w, h)
        quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], 0.72)
        scene.place(img, doc, mask, quad, rng, shadow=False)
        img = np.clip(img.astype(np.float32) * 0.95 + 4, 0, 255).astype(np.uint8)
        cv2.imwrite(os.path.join(OUT, name + ".jpg"), img, [cv2.IMWRITE_JPEG_QUALITY, 88])
        lines.append(name + " " + " ".join("%.1f" % v for v in quad.reshape(-1)))
    with open(os.path.join(OUT, "truth.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", OUT)


if __name__ == "__main__":
    main()
