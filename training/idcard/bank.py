"""A bank of training samples rendered once and shared by every fold: each sample keeps the real
material it was made of (designs whose template or frames it used, the half of the face crops),
so a fold's trainer leaves out every sample that touches what the fold holds out. Rendering is the
slow part; one bank serves the leave-one-design-out folds and the shipped network alike.

    /usr/bin/python3 training/idcard/bank.py --count 80000 --workers 3 [--seed 20270300]

The samples (inputs as the engine builds them, classes, points) go to the cache, never to git.
"""
import argparse
import multiprocessing
import os
import sys
import time

import cv2
import numpy as np

import assets
import dataset
import real
import real_samples
import templates

BANK_DIR = os.path.join(assets.CACHE, "idcard")
# Every design and face half a sample may be tagged with, one bit each.
TAGS = real.CARD_DESIGNS + real.PAGE_DESIGNS + [real.face_tag(0), real.face_tag(1)]

# The recipe of the real-design network: the later synthetic recipe, real pictures, real designs.
MIX = dict(hard=0.1, visa_share=0.15, large=0.4, shapes=0.12, portrait=0.5, real=0.3, layouts=0.5, documents=0.5,
           partial=0.6, turn90=0.05, grey=0.1, cast=0.2, templates=0.5, hands=0.3, glare=0.4, desk=0.4)


def bank_path(seed):
    return os.path.join(BANK_DIR, "bank-%d" % seed)


def tag_bits(names):
    bits = 0
    for n in set(names):
        bits |= 1 << TAGS.index(n)
    return bits


def excluded_bits(fold):
    """Tags a fold must not train on: its held-out designs and the face half it validates on."""
    spec = real.FOLDS[fold]
    names = list(spec["val"])
    if spec["faces"] is not None:
        names.append(real.face_tag(1 - spec["faces"]))
    return tag_bits(names)


_POOLS = None


def _make_pools(seed, scale):
    """The rendered documents (built once, before the workers fork), every real design and face."""
    global _POOLS
    n = lambda k: max(10, int(k * scale))
    _POOLS = dataset.Pools("train", n(600), n(800), [0, 1], seed, n_visa=n(250), extra_backgrounds=True,
                           n_real_layout=n(500), n_documents=n(400))
    _POOLS.fonts._cache = {}  # font faces are opened again in each worker
    _POOLS.real = real_samples.RealPool("all")
    _POOLS.templates = templates.load(real.CARD_DESIGNS + real.PAGE_DESIGNS)


def _init():
    cv2.setNumThreads(1)


def _render(args):
    seed, start, n = args
    rng = np.random.default_rng([seed, start])
    mix = dataset.Mix(**MIX)
    xs = np.zeros((n, dataset.INPUT, dataset.INPUT, 3), np.uint8)
    ys, ps, ms, tags = np.zeros(n, np.int64), np.zeros((n, 16), np.float32), np.zeros(n, np.float32), np.zeros(n, np.int64)
    for i in range(n):
        del real.USED[:]
        xs[i], ys[i], ps[i], ms[i] = dataset.sample(_POOLS, rng, mix)
        tags[i] = tag_bits(real.USED)
    return start, xs, ys, ps, ms, tags


def build(count, workers, seed, scale=1.0, chunk=500):
    t0 = time.time()
    _make_pools(seed, scale)
    print("documents rendered in %.0f s" % (time.time() - t0), flush=True)
    path = bank_path(seed)
    os.makedirs(path, exist_ok=True)
    xs = np.lib.format.open_memmap(os.path.join(path, "x.tmp.npy"), "w+", np.uint8,
                                   (count, dataset.INPUT, dataset.INPUT, 3))
    ys, ps, ms, tags = np.zeros(count, np.int64), np.zeros((count, 16), np.float32), np.zeros(count, np.float32), \
        np.zeros(count, np.int64)
    t0 = time.time()
    jobs = [(seed, s, min(chunk, count - s)) for s in range(0, count, chunk)]
    with multiprocessing.get_context("fork").Pool(workers, _init) as pool:
        for done, (s, x, y, p, m, t) in enumerate(pool.imap_unordered(_render, jobs), 1):
            n = len(y)
            xs[s:s + n], ys[s:s + n], ps[s:s + n], ms[s:s + n], tags[s:s + n] = x, y, p, m, t
            if done % 10 == 0:
                print("%d of %d chunks, %.0f s" % (done, len(jobs), time.time() - t0), flush=True)
    xs.flush()
    del xs
    os.replace(os.path.join(path, "x.tmp.npy"), os.path.join(path, "x.npy"))
    np.savez(os.path.join(path, "labels.npz"), y=ys, p=ps, m=ms, tags=tags)
    print("bank of %d samples in %s (%.0f s)" % (count, path, time.time() - t0))


def load(seed):
    """(inputs as a read-only memory map, classes, points, point masks, tags)."""
    path = bank_path(seed)
    lab = np.load(os.path.join(path, "labels.npz"))
    return np.load(os.path.join(path, "x.npy"), mmap_mode="r"), lab["y"], lab["p"], lab["m"], lab["tags"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=80000)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--seed", type=int, default=20270300)
    ap.add_argument("--pool-scale", type=float, default=1.0, help="fewer rendered documents (for a quick trial)")
    args = ap.parse_args()
    build(args.count, args.workers, args.seed, args.pool_scale)
    return 0


if __name__ == "__main__":
    sys.exit(main())
