"""Frame-level evaluation of the exported card network as the engine runs it (OpenCV dnn, the frame
region resized to 112 x 112, values / 255): held-out rendered frames (test fonts, portraits and
backgrounds), a card design left out of training, how the road reads a card's aspect in whole camera
frames with the card at several sizes, and, for reporting only, the specimen documents
of ../shared/datasets/id_specimens (never used for training; nothing derived from them is kept).

    /usr/bin/python3 training/idcard/evaluate.py [--model engine/models/identity_point8.onnx]
"""
import argparse
import glob
import os
import sys
import time

import cv2
import numpy as np

import dataset
import scene
from export import OUT, REPO
from real_eval import ASPECT_BAND
from train import metrics

SPECIMENS = os.environ.get("ZEV_DATASETS", os.path.join(REPO, "..", "shared", "datasets"))


def run(net, frames):
    out = []
    for x in frames:
        blob = cv2.dnn.blobFromImage(x, 1 / 255.0, (112, 112), (0, 0, 0), swapRB=False, crop=False)
        net.setInput(blob)
        out.append(net.forward("34")[0])
    out = np.array(out)
    return out[:, :3], out[:, 3:]


def report(name, net, arrays):
    xs, ys, ps, ms = arrays
    probs, pts = run(net, xs)
    m = metrics(probs, pts, ys, ps, ms)
    counts = {c: int((ys == c).sum()) for c in (0, 1, 2)}
    print("%s (%d none, %d front, %d back):" % (name, counts[0], counts[1], counts[2]))
    print("  correct %.1f %%, fronts above 0.9 %.1f %%, backs above 0.9 %.1f %%, none taken for a side above 0.9 "
          "%.2f %%, mean point error %.3f of the region"
          % (100 * m["accuracy"], 100 * m["front_above_0.9"], 100 * m["back_above_0.9"],
             100 * m["none_false_accept"], m["corner_error"]))
    wrong_side = ((ys == 1) & (probs[:, 2] > 0.9)) | ((ys == 2) & (probs[:, 1] > 0.9))
    print("  a card side taken for the other above 0.9: %d" % int(wrong_side.sum()))


def visa_frames(pools, rng, n):
    """Scenes of a visa or permit page alone (all "none"), placed and lit as the other documents are."""
    xs = np.zeros((n, dataset.INPUT, dataset.INPUT, 3), np.uint8)
    for i in range(n):
        w, h = dataset._scene_size(rng)
        img = scene.background(rng, pools.photos, w, h)
        doc, mask = pools.visas[rng.integers(len(pools.visas))]
        quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], rng.uniform(0.3, 0.97))
        scene.place(img, doc, mask, quad, rng)
        img = scene.photometric(img, rng)
        xs[i] = cv2.resize(img, (dataset.INPUT, dataset.INPUT), interpolation=cv2.INTER_LINEAR)
    return xs, np.zeros(n, np.int64), np.zeros((n, 16), np.float32), np.zeros(n, np.float32)


CARD_ASPECT_MIN = ASPECT_BAND[0]  # the road's card-shape floor


def road_aspect(p, w, h):
    """Aspect of the rectangle the road reads from eight edge points (fractions of a w x h region)."""
    rw, rh = scene.road_rect_sides(p)
    return rw * w / max(1e-6, rh * h)


def whole_frame_aspects(net, n_per_size):
    """How the road reads a card's aspect when the card fills less or more of a whole camera frame:
    per frame size and card width, the read aspect over the true one and the share read under the
    card-shape floor (fronts and backs of the test material, turned as the generator turns them)."""
    pools = dataset.Pools("test", 40, 0, [0, 1], 4242)
    rng = np.random.default_rng(4243)
    print("whole camera frames, the road's card aspect (read / true: median, tenth percentile; under %.2f):"
          % CARD_ASPECT_MIN)
    for w, h in [(640, 480), (1280, 720)]:
        for frac in [0.45, 0.6, 0.72, 0.85, 0.95]:
            ratios, under = [], 0
            for i in range(n_per_size):
                doc, mask = (pools.front if i % 2 == 0 else pools.back)[rng.integers(len(pools.front))]
                img = scene.background(rng, pools.photos, w, h)
                quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], frac)
                scene.place(img, doc, mask, quad, rng, shadow=False)
                img = scene.photometric(img, rng)
                _, pts = run(net, [cv2.resize(img, (112, 112), interpolation=cv2.INTER_LINEAR)])
                read = road_aspect(pts[0], w, h)
                ratios.append(read / road_aspect(scene.edge_points(quad).reshape(-1) / np.tile([w, h], 8), w, h))
                under += read < CARD_ASPECT_MIN
            print("  %4d x %-4d card %.2f of the width: %.3f, %.3f; %d of %d" % (
                w, h, frac, np.median(ratios), np.percentile(ratios, 10), under, n_per_size))


def specimens(net):
    folder = os.path.join(SPECIMENS, "id_specimens")
    paths = sorted(glob.glob(os.path.join(folder, "*")))
    paths = [p for p in paths if p.lower().endswith((".jpg", ".jpeg", ".png"))]
    if not paths:
        print("id_specimens: not found at %s (skipped)" % folder)
        return
    print("id_specimens (whole picture as the frame region; none / front / back):")
    for p in paths:
        img = cv2.imread(p, cv2.IMREAD_COLOR)
        if img is None:
            continue
        probs, pts = run(net, [cv2.resize(img, (112, 112), interpolation=cv2.INTER_LINEAR)])
        print("  %-26s %4dx%-4d  %.3f  %.3f  %.3f" % (os.path.basename(p), img.shape[1], img.shape[0], *probs[0]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model", default=OUT)
    ap.add_argument("--frames", type=int, default=3000)
    args = ap.parse_args()
    cv2.setNumThreads(1)
    net = cv2.dnn.readNetFromONNX(args.model)

    t = time.time()
    for _ in range(200):
        net.setInput(np.zeros((1, 3, 112, 112), np.float32))
        net.forward("34")
    print("inference, one OpenCV thread: %.2f ms" % ((time.time() - t) / 200 * 1000))

    held_out = dataset.Pools("test", 400, 500, [0, 1], 1234)
    report("held-out rendered frames", net, dataset.batch_arrays(held_out, np.random.default_rng(5), args.frames))
    report("held-out frames at camera size (640-1280 pixels shrunk to 112)", net,
           dataset.batch_arrays(held_out, np.random.default_rng(7), args.frames // 2, dataset.Mix(large=1.0)))
    changed = dataset.Pools("test", 300, 300, [2], 4321)
    arrays = dataset.batch_arrays(changed, np.random.default_rng(6), args.frames // 2)
    report("card design left out of training (title band front, machine-readable-zone back)", net, arrays)
    visas = dataset.Pools("test", 0, 0, [0, 1], 2468, n_visa=300)
    report("visa and permit pages", net, visa_frames(visas, np.random.default_rng(9), args.frames // 3))
    whole_frame_aspects(net, max(20, args.frames // 40))
    specimens(net)
    return 0


if __name__ == "__main__":
    sys.exit(main())
