"""Builds the 80 x 80 samples once and caches them (git-ignored: they reproduce research data).

Training pool: augmented views of every training source, plus synthetic screen replays and prints
made from its live pictures. Evaluation pool: the views the check would get of an unchanged kept
frame (400 pixels wide, JPEG quality 90, the detector's rectangle), and one synthetic replay and
one synthetic print of each live picture, for NUAA people and the held-out sources.
"""
import os

import numpy as np

import common
import recapture
import sources

VERSION = 2
LIVE, PRINT, SCREEN, SYNTH_PRINT = 0, 1, 2, 3
KIND_NAMES = {LIVE: "live", PRINT: "print", SCREEN: "screen replay", SYNTH_PRINT: "synthetic print"}

# Views per picture: (live or NUAA print views, screen replays, synthetic prints).
TRAIN_RECIPE = {"nuaa": (2, 1, 1), "cap12": (1, 1, 0.5), "cap13": (1, 1, 0.5), "yale": (3, 3, 1), "dlib": (6, 6, 2)}
ASTRONAUT_VIEWS = 40


def _source(group):
    return group.split(":")[0]


def _count(x, rng):
    """A fractional count n means floor(n) plus one more with the leftover probability."""
    whole = int(x)
    return whole + (1 if rng.random() < x - whole else 0)


def _backgrounds(entries):
    picks = [e for e in entries if e.label == 1 and e.group not in sources.HELD_OUT_SOURCES][::40]
    return [lambda e=e: recapture.normalise(e.picture(), e.rect)[0] for e in picks]


class _Builder:
    def __init__(self):
        self.x, self.y, self.kind, self.group, self.key = [], [], [], [], []

    def add(self, view, label, kind, entry):
        if view is None:
            return
        self.x.append(view)
        self.y.append(label)
        self.kind.append(kind)
        self.group.append(entry.group)
        self.key.append(entry.key)

    def save(self, path):
        arrays = dict(x=np.stack(self.x), y=np.array(self.y, np.int8), kind=np.array(self.kind, np.int8),
                      group=np.array(self.group), key=np.array(self.key))
        np.savez(path, **arrays)
        return arrays


def _train_views(b, e, rng, others):
    img, rect = recapture.normalise(e.picture(), e.rect)
    n_views, n_screen, n_print = TRAIN_RECIPE[_source(e.group)]
    kind = LIVE if e.label == 1 else PRINT
    for _ in range(_count(n_views, rng)):
        b.add(recapture.engine_view(recapture.camera(img, rng), rect, rng), e.label, kind, e)
    if e.label != 1:
        return
    for _ in range(_count(n_screen, rng)):
        a, r = recapture.screen_replay(img, rect, rng, others)
        b.add(recapture.engine_view(recapture.camera(a, rng), r, rng), 0, SCREEN, e)
    for _ in range(_count(n_print, rng)):
        a, r = recapture.print_attack(img, rect, rng, others)
        b.add(recapture.engine_view(recapture.camera(a, rng), r, rng), 0, SYNTH_PRINT, e)


def _clean(img, rect, rng):
    return recapture.engine_view(img, rect, rng, jitter=False, width=recapture.WORK_WIDTH, quality=90)


def _eval_views(b, e, rng, others):
    img, rect = recapture.normalise(e.picture(), e.rect)
    kind = LIVE if e.label == 1 else PRINT
    b.add(_clean(img, rect, rng), e.label, kind, e)
    if e.label != 1:
        return
    a, r = recapture.screen_replay(img, rect, rng, others)
    b.add(_clean(recapture.camera(a, rng, 0.5), r, rng), 0, SCREEN, e)
    a, r = recapture.print_attack(img, rect, rng, others)
    b.add(_clean(recapture.camera(a, rng, 0.5), r, rng), 0, SYNTH_PRINT, e)
    if e.group == "astronaut":
        # One portrait: measure it over many camera conditions and attacks instead.
        for _ in range(ASTRONAUT_VIEWS):
            b.add(recapture.engine_view(recapture.camera(img, rng), rect, rng), 1, LIVE, e)
            a, r = recapture.screen_replay(img, rect, rng, others)
            b.add(recapture.engine_view(recapture.camera(a, rng), r, rng), 0, SCREEN, e)
            a, r = recapture.print_attack(img, rect, rng, others)
            b.add(recapture.engine_view(recapture.camera(a, rng), r, rng), 0, SYNTH_PRINT, e)


def load(which, seed=20240611, verbose=True):
    """`which` is "train" or "eval"; builds the pool on first use."""
    path = os.path.join(common.cache_dir(), "pool_%s_v%d_%d.npz" % (which, VERSION, seed))
    if os.path.exists(path):
        with np.load(path) as data:
            return {k: data[k] for k in data.files}
    entries = sources.all_entries(verbose)
    others = _backgrounds(entries)
    rng = np.random.default_rng(seed + (0 if which == "train" else 1))
    b = _Builder()
    for i, e in enumerate(entries):
        if which == "train" and _source(e.group) in TRAIN_RECIPE:
            _train_views(b, e, rng, others)
        elif which == "eval" and (_source(e.group) == "nuaa" or e.group in sources.HELD_OUT_SOURCES):
            _eval_views(b, e, rng, others)
        if verbose and i % 500 == 0:
            print("%s pool: %d of %d pictures, %d samples" % (which, i, len(entries), len(b.x)), flush=True)
    return b.save(path)


if __name__ == "__main__":
    for which in ("train", "eval"):
        data = load(which)
        print(which, len(data["y"]), "samples")
