"""Prints how the samples of each source and kind look to the check, from the cached pools: the
face's brightness, contrast and colour, its brightness over the room's, its sharpness and
high-frequency energy, periodic peaks (moire, pixel grids) and 8-pixel block edges (JPEG).
Comparing a replay source never trained on with the training pool's synthetic replays shows what
the training replays do not cover.

  replay_stats.py                 every source and kind of both pools (median, 10th-90th percentile)
  replay_stats.py --scores F.npz  also the share of each row scoring above 0.5 in F (eval pool scores)
"""
import argparse
import os

import common
import cv2
import numpy as np

import pool
import train


def _face_room(x, share):
    h, w = x.shape[:2]
    fw = train.face_width_in_crop(share)
    _, _, face, room = train._face_room_masks(h, w, fw)
    return face, room


def sample_stats(x, share):
    """One 80 x 80 BGR sample (uint8) -> dict of statistics of its face and room."""
    f = x.astype(np.float32)
    grey = f.mean(axis=2)
    face, room = _face_room(x, share)
    ratio, face_mean = train.face_room_ratio(f, face, room)
    hsv = cv2.cvtColor(x, cv2.COLOR_BGR2HSV).astype(np.float32)
    b, g, r = (f[..., c][face].mean() for c in range(3))
    lap = cv2.Laplacian(grey, cv2.CV_32F)
    ys, xs = np.where(face)
    y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    patch = grey[y0:y1, x0:x1]
    spec = np.abs(np.fft.fftshift(np.fft.fft2(patch - patch.mean()))) ** 2
    fy = np.fft.fftshift(np.fft.fftfreq(patch.shape[0]))[:, None]
    fx = np.fft.fftshift(np.fft.fftfreq(patch.shape[1]))[None, :]
    radius = np.sqrt(fx ** 2 + fy ** 2)
    high = spec[radius > 0.25].sum() / max(1e-6, spec[radius > 0.02].sum())
    ring = spec[(radius > 0.1) & (radius < 0.5)]
    peaks = float(ring.max() / max(1e-6, np.median(ring))) if ring.size else 0.0
    # Block edges of the kept JPEG are 8 pixels of the kept picture, which the crop rescales: the
    # largest mean step across one column boundary of the face over the median one.
    steps = np.abs(np.diff(patch, axis=1)).mean(axis=0)
    block = float(steps.max() / max(1.0, np.median(steps)))
    return {
        "face brightness": face_mean,
        "face over room": np.nan if ratio is None else ratio,
        "face contrast": float(grey[face].std()),
        "face saturation": float(hsv[..., 1][face].mean()),
        "red / green": r / max(1.0, g),
        "blue / green": b / max(1.0, g),
        "sharpness": float(lap[face].var()),
        "high-frequency share": float(high),
        "spectral peak": peaks,
        "column step peak": block,
        "clipped": float((grey[face] >= 250).mean()),
        "black fill": float((grey < 3).mean()),
        "share": float(share),
    }


def table(rows, names, passed):
    """One row per source and kind, one column per statistic: median (10th-90th percentile)."""
    keys = list(rows[names[0]][0].keys()) if names else []
    print("| samples | " + " | ".join(keys) + (" | above 0.5 |" if passed else " |"))
    print("|---|" + "---|" * (len(keys) + bool(passed)))
    for n in names:
        cells = []
        for k in keys:
            v = np.array([s[k] for s in rows[n]], np.float64)
            v = v[~np.isnan(v)]
            if not len(v):
                cells.append("-")
                continue
            lo, med, hi = np.percentile(v, [10, 50, 90])
            fmt = "%.2f" if abs(med) < 10 else "%.0f"
            cells.append((fmt + " (" + fmt + "-" + fmt + ")") % (med, lo, hi))
        if passed:
            cells.append("%.1f %%" % (100 * passed[n]) if n in passed else "-")
        print("| %s (%d) | %s |" % (n, len(rows[n]), " | ".join(cells)))


def source(group):
    s = str(group).split(":")[0]
    return "cap" if s.startswith("cap") else s


def collect(data, mask, limit, rng):
    idx = np.where(mask)[0]
    if len(idx) > limit:
        idx = rng.choice(idx, limit, replace=False)
    return idx, [sample_stats(data["x"][i], data["share"][i]) for i in idx]


def cached(which, seed=20240611):
    """A pool if it is cached (never builds one: that takes the better part of an hour)."""
    path = os.path.join(common.cache_dir(), "pool_%s_v%d_%d.npz" % (which, pool.VERSION[which], seed))
    return pool.load(which, seed, verbose=False) if os.path.exists(path) else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scores", help="an npz of eval-pool live scores (key 'scores') to count passes")
    parser.add_argument("--limit", type=int, default=600, help="samples per row at most")
    parser.add_argument("--sources", nargs="*", default=["nuaa", "franck", "helen-eval", "astronaut"])
    args = parser.parse_args()
    rng = np.random.default_rng(0)
    ev, tr = cached("eval"), cached("train")
    rows, names, passed = {}, [], {}
    scores = np.load(args.scores)["scores"] if args.scores else None
    for data, tag, groups in ((tr, "train", ["nuaa", "cap", "yale", "dlib", "helen"]), (ev, "eval", args.sources)):
        if data is None:
            print("(%s pool not cached: left out)" % tag)
            continue
        src = np.array([source(g) for g in data["group"]])
        upright = data["framing"] != pool.NATIVE
        for g in groups:
            for kind in (pool.LIVE, pool.PRINT, pool.SCREEN, pool.SYNTH_PRINT):
                m = (src == g) & (data["kind"] == kind) & upright
                if not m.any():
                    continue
                name = "%s %s %s" % (tag, g, pool.KIND_NAMES[kind])
                idx, rows[name] = collect(data, m, args.limit, rng)
                names.append(name)
                if scores is not None and tag == "eval":
                    passed[name] = float((scores[idx] > 0.5).mean())
    table(rows, names, passed)


if __name__ == "__main__":
    main()
