"""Held-out clips for the whole card road: rendered with the test half of the material (fonts,
portraits, backgrounds never seen in training), 15 frames a second, 4 seconds each, a hand-held card
drifting slightly. Each clip is run through tools' zevoran_idcard (the engine itself, timed by the
clip) and scored: the side reported and when, "none" clips never reported, and the overlap of the
reported card with the true card.

    /usr/bin/python3 training/idcard/sequences.py [--clips 30] [--tool build/tools/zevoran_idcard]

Checkpoints are chosen on clips of another seed (--seed 101 --folder clips-val), never on these,
screened with the candidate network alone (--screen candidate.onnx): the whole frame as the region,
the road's 2.5-second hold counted in frames.
"""
import argparse
import csv
import io
import json
import multiprocessing
import os
import re
import subprocess
import sys

import cv2
import numpy as np

import assets
import dataset
import scene

FPS, SECONDS = 15, 4.0
SIZES = [(1280, 720), (640, 480), (720, 1280), (960, 720)]


def render_clip(pools, rng, label, folder):
    w, h = SIZES[rng.integers(len(SIZES))]
    bg = scene.background(rng, pools.photos, w, h)
    doc = mask = None
    if label == dataset.FRONT:
        doc, mask = pools.front[rng.integers(len(pools.front))]
    elif label == dataset.BACK:
        doc, mask = pools.back[rng.integers(len(pools.back))]
    else:
        kind = rng.integers(3)
        if kind == 0:
            doc, mask = pools.other[rng.integers(len(pools.other))]
        elif kind == 1:
            bg = cv2.resize(pools.faces[rng.integers(len(pools.faces))], (w, h))
    frac = rng.uniform(0.5, 0.9)
    quad0 = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], frac) if doc is not None else None
    # Per clip: one lighting and camera character, applied through a fixed seed to every frame.
    look_seed = int(rng.integers(1 << 30))
    os.makedirs(folder, exist_ok=True)
    quads = []
    drift = rng.normal(0, 0.01 * w, 2)
    n = int(FPS * SECONDS)
    for i in range(n):
        img = bg.copy()
        quad = None
        if quad0 is not None:
            t = i / n
            shake = rng.normal(0, 0.002 * w, (4, 2)) + rng.normal(0, 0.003 * w, 2)
            quad = (quad0 + drift * t + shake).astype(np.float32)
            quad[:, 0] = np.clip(quad[:, 0], 1, w - 2)
            quad[:, 1] = np.clip(quad[:, 1], 1, h - 2)
            scene.place(img, doc, mask, quad, np.random.default_rng(look_seed), shadow=True)
        look = np.random.default_rng(look_seed + i % 3)  # the look flickers a little, as a camera does
        img = scene.photometric(img, look)
        cv2.imwrite(os.path.join(folder, "%03d.jpg" % i), img, [cv2.IMWRITE_JPEG_QUALITY, 92])
        quads.append(quad.tolist() if quad is not None else None)
    with open(os.path.join(folder, "truth.json"), "w") as f:
        json.dump({"label": int(label), "size": [w, h], "quads": quads}, f)


def iou(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    ix = max(0, min(ax + aw, bx + bw) - max(ax, bx))
    iy = max(0, min(ay + ah, by + bh) - max(ay, by))
    inter = ix * iy
    union = aw * ah + bw * bh - inter
    return inter / union if union > 0 else 0.0


def bbox(quad):
    q = np.array(quad)
    x0, y0 = q.min(0)
    x1, y1 = q.max(0)
    return [x0, y0, x1 - x0, y1 - y0]


def widen_clip(box, w, h, m=30):
    x0, y0 = max(0, box[0] - m), max(0, box[1] - m)
    x1, y1 = min(w, box[0] + box[2] + m), min(h, box[1] + box[3] + m)
    return [x0, y0, x1 - x0, y1 - y0]


def edge_rect(quad):
    """The card rectangle as the road builds it from perfect points: x of the left and right edges'
    midpoints, y of the top and bottom edges' midpoints."""
    p = scene.edge_points(np.array(quad, np.float32))
    left, right = (p[6, 0] + p[7, 0]) / 2, (p[2, 0] + p[3, 0]) / 2
    top, bottom = (p[0, 1] + p[1, 1]) / 2, (p[4, 1] + p[5, 1]) / 2
    return [int(left), int(top), int(right - left), int(bottom - top)]


def run_clip(tool, folder, out):
    env = dict(os.environ, ZEV_ENGINE_LOG="1", OPENCV_FOR_THREADS_NUM="1")
    proc = subprocess.run([tool, "--out", out, folder], capture_output=True, text=True, env=env, check=True)
    rows = list(csv.DictReader(io.StringIO(proc.stdout)))
    bigs = [tuple(int(v) for v in m.groups())
            for m in re.finditer(r"#1 big_rect: x (-?\d+) y (-?\d+) w (-?\d+) h (-?\d+)", proc.stderr)]
    probs = [tuple(float(v) for v in m.groups())
             for m in re.finditer(r"#1 softmax out\[0\] out\[1\] out\[2\]:\s+(\S+)\s+(\S+)\s+(\S+)", proc.stderr)]
    return rows, bigs, probs


HOLD_FRAMES = 39  # at 15 fps the first frame past 2.5 s is the 39th of an unbroken run


def screen(model, root, plan):
    """Runs a candidate ONNX over the clips as the road would, without building it into the engine."""
    net = cv2.dnn.readNet(model)
    reported = {0: 0, 1: 0, 2: 0}
    side_frames = 0
    for label, k in plan:
        folder = os.path.join(root, "%d_%03d" % (label, k))
        size = json.load(open(os.path.join(folder, "truth.json")))["size"]
        probs = []
        for i in range(int(FPS * SECONDS)):
            region = cv2.resize(cv2.imread(os.path.join(folder, "%03d.jpg" % i)), (112, 112))
            net.setInput(cv2.dnn.blobFromImage(region, 1 / 255.0))
            probs.append(net.forward().ravel()[:3])
        probs = np.array(probs)
        hit = False
        for side in ([1, 2] if label == dataset.NONE else [label]):
            run = longest = 0
            for p in probs[:, side]:
                run = run + 1 if p > 0.9 else 0
                longest = max(longest, run)
            hit = hit or longest >= HOLD_FRAMES
            if label == dataset.NONE:
                side_frames += int((probs[:, side] > 0.9).sum())
        reported[label] += hit
        if hit != (label != dataset.NONE):
            own = probs[:, label] if label else probs[:, 1:].max(1)
            print("%s %d_%03d %dx%d: lowest %.3f, mean %.3f" % ("missed" if label else "REPORTED", label, k,
                                                                size[0], size[1], own.min(), own.mean()))
    count = {label: sum(1 for l, _ in plan if l == label) for label in reported}
    print("fronts %d of %d, backs %d of %d reported; clips without a card reported: %d of %d "
          "(their frames above 0.9 for a side: %d)" % (reported[1], count[1], reported[2], count[2],
                                                         reported[0], count[0], side_frames))


_POOLS = None


def _render(seed, label, k, root):
    cv2.setNumThreads(1)
    render_clip(_POOLS, np.random.default_rng([seed, label, k]), label, os.path.join(root, "%d_%03d" % (label, k)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clips", type=int, default=30, help="clips per card side; twice as many without a card")
    ap.add_argument("--tool", default=os.path.join(assets.HERE, "..", "..", "build", "tools", "zevoran_idcard"))
    ap.add_argument("--seed", type=int, default=99)
    ap.add_argument("--jobs", type=int, default=2, help="processes rendering or running clips")
    ap.add_argument("--render-only", action="store_true")
    ap.add_argument("--folder", default="clips", help="clip folder in the cache (another seed, another folder)")
    ap.add_argument("--screen", metavar="ONNX", help="screen this network alone on the clips instead of the road")
    args = ap.parse_args()
    root = os.path.join(assets.CACHE, "idcard", args.folder)
    results = {0: [], 1: [], 2: []}
    ious_crop, ious_ideal, ious_big = [], [], []
    ious_edges, ious_edges_crop, ious_perfect = [], [], []  # against what perfect points would give
    plan = [(label, k) for label in (dataset.FRONT, dataset.BACK, dataset.NONE)
            for k in range(args.clips * (2 if label == dataset.NONE else 1))]
    todo = [(label, k) for label, k in plan if not os.path.exists(os.path.join(root, "%d_%03d" % (label, k), "truth.json"))]
    if todo:
        global _POOLS
        _POOLS = dataset.Pools("test", 120, 200, [0, 1], args.seed)
        with multiprocessing.Pool(args.jobs) as workers:
            workers.starmap(_render, [(args.seed, label, k, root) for label, k in todo])
    if args.render_only:
        return 0
    if args.screen:
        screen(args.screen, root, plan)
        return 0
    with multiprocessing.Pool(args.jobs) as workers:
        runs = workers.starmap(run_clip, [(args.tool, os.path.join(root, "%d_%03d" % (label, k)),
                                           os.path.join(root, "%d_%03d" % (label, k), "out")) for label, k in plan])
    low = {1: [], 2: []}  # per card clip: frames at or below 0.9 for its own side
    side_frames = []  # per clip without a card: frames above 0.9 for either side
    for (label, k), (rows, bigs, probs) in zip(plan, runs):
        if label:
            low[label].append(sum(1 for p in probs if p[label] <= 0.9))
        else:
            side_frames.append(sum(1 for p in probs if max(p[1], p[2]) > 0.9))
        folder = os.path.join(root, "%d_%03d" % (label, k))
        truth = json.load(open(os.path.join(folder, "truth.json")))
        reports = [(float(r["time_ms"]), int(r["code"]), [float(r[c]) for c in "xywh"], i)
                   for i, r in enumerate(rows) if int(r["code"]) > 0]
        w, h = truth["size"]
        for t, code, rect, i in reports:
            if code == label:
                true_box = bbox(truth["quads"][i])
                ious_crop.append(iou(rect, true_box))
                ious_ideal.append(iou(rect, widen_clip(true_box, w, h)))
                perfect = edge_rect(truth["quads"][i])
                ious_edges_crop.append(iou(rect, widen_clip(perfect, w, h)))
                ious_perfect.append(iou(widen_clip(perfect, w, h), true_box))
                if i < len(bigs):
                    ious_big.append(iou(bigs[i], true_box))
                    ious_edges.append(iou(bigs[i], perfect))
        first = reports[0] if reports else None
        results[label].append({"first_code": first[1] if first else None,
                               "first_time": first[0] if first else None,
                               "wrong": sum(1 for r in reports if r[1] != label)})
    print("clips of %d frames at %d fps, frame sizes %s" % (FPS * SECONDS, FPS, SIZES))
    for label, name in ((1, "front"), (2, "back"), (0, "none")):
        rs = results[label]
        if label:
            ok = sum(1 for r in rs if r["first_code"] == label)
            times = [r["first_time"] for r in rs if r["first_code"] == label]
            print("%s clips: %d of %d reported as %d; first report at %.2f-%.2f s; clips with a wrong side: %d"
                  % (name, ok, len(rs), label, min(times) / 1000 if times else float("nan"),
                     max(times) / 1000 if times else float("nan"), sum(1 for r in rs if r["wrong"])))
            print("  %s frames at or below 0.9: %d of %d; clips with any: %d"
                  % (name, sum(low[label]), len(low[label]) * FPS * SECONDS, sum(1 for v in low[label] if v)))
        else:
            print("none clips: %d of %d ever reported" % (sum(1 for r in rs if r["first_code"]), len(rs)))
            print("  frames above 0.9 for a side: %d of %d; clips with any: %d"
                  % (sum(side_frames), len(side_frames) * FPS * SECONDS, sum(1 for v in side_frames if v)))
    for name, v in (("network card rectangle vs true card", ious_big),
                    ("reported crop vs true card widened by 30 px", ious_ideal),
                    ("reported crop vs true card itself", ious_crop),
                    ("network card rectangle vs the card's mean edges", ious_edges),
                    ("reported crop vs the crop perfect points give", ious_edges_crop),
                    ("crop perfect points give vs true card itself", ious_perfect)):
        v = np.array(v)
        if len(v):
            print("IoU %s: mean %.3f, median %.3f, >= 0.8 in %.1f %% of %d reports"
                  % (name, v.mean(), np.median(v), 100 * (v >= 0.8).mean(), len(v)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
