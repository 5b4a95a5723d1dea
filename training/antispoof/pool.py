"""Builds the 80 x 80 samples once and caches them (git-ignored: they reproduce research data).

Every sample is what the check is given in the field: a camera frame goes through the kit's own
silent road (kit_road.py), and the kept 400-pixel JPEG with its face box is cut to the check's
input. Frames are made by framing.py: the face at 0.2 to 0.9 of the frame width, mostly upright
phone frames, black or blurred borders, the camera's and the stream's marks. Attacks (NUAA's real
prints, synthetic screen replays and prints) are framed the same way, and every photometric change
is drawn for every class alike.

Training pool: such views of every training source. Evaluation pool: for NUAA, each frame as it
was captured (640 x 480, "native") and two upright 3:4 framings (face below and above 0.45 of the
width), with no other change; for the sources never trained on, upright framings and synthetic
recaptures at the same framings; a grid of framings of the astronaut portrait. The real screen
replays (replay_sources.py) have pools of their own, training views and evaluation views of every
frame, so that the older pools stay as they were.
"""
import multiprocessing
import os
import sys
import zlib

import cv2
import numpy as np

import common
import framing
import recapture
import replay_sources
import sources

VERSION = {"train": 4, "eval": 3, "replay_train": 1, "replay_eval": 1}
LIVE, PRINT, SCREEN, SYNTH_PRINT, REPLAY = 0, 1, 2, 3, 4
KIND_NAMES = {LIVE: "live", PRINT: "print", SCREEN: "screen replay", SYNTH_PRINT: "synthetic print",
              REPLAY: "real screen replay"}
# How a sample was framed.
NATIVE, FRAMED, BLACK, BLUR = 0, 1, 2, 3
FRAMING_NAMES = {NATIVE: "as captured", FRAMED: "framed", BLACK: "black borders", BLUR: "blurred borders"}
BORDER_CODE = {"none": FRAMED, "black": BLACK, "blur": BLUR}

# Views per picture: (live or NUAA print views, screen replays, synthetic prints).
TRAIN_RECIPE = {"nuaa": (3, 0.7, 0.3), "cap12": (1, 1, 0.5), "cap13": (1, 1, 0.5), "yale": (6, 4, 2),
                "dlib": (10, 8, 4), "helen": (3, 2, 1)}
EVAL_SHARES_LOW = (0.22, 0.28, 0.34, 0.4)
EVAL_SHARES_HIGH = (0.48, 0.55, 0.62, 0.7, 0.78, 0.86)
ASTRONAUT_GRID = (0.25, 0.35, 0.45, 0.55, 0.6, 0.7, 0.8, 0.9)
ASTRONAUT_VIEWS = 40
# The faces the SDK sends: its guidance accepts a face box of 0.25 to 0.4 of an upright frame's area,
# about 0.55 to 0.75 of the width.
SDK_SHARES = (0.55, 0.6, 0.65, 0.7, 0.75)
REPLAY_TRAIN_VIEWS = 2
WORKERS = int(os.environ.get("ZEV_POOL_WORKERS", "3"))


def _source(group):
    return group.split(":")[0]


def _count(x, rng):
    """A fractional count n means floor(n) plus one more with the leftover probability."""
    whole = int(x)
    return whole + (1 if rng.random() < x - whole else 0)


def _steps(rng):
    """Silent-road calls on the frame: after one the box is the detector's, after more the
    landmarks' (a kept frame in the field is usually a tracked one)."""
    return int(rng.choice([1, 2, 3], p=[0.3, 0.5, 0.2]))


class _Worker:
    """Per process: the entries, the backgrounds of the synthetic recaptures and the kit's road."""
    entries = None
    others = None
    road = None

    @classmethod
    def setup(cls):
        import kit_road
        cls.entries = sources.all_entries(verbose=False)
        picks = [e for e in cls.entries if e.label == 1 and e.group not in sources.HELD_OUT_SOURCES
                 and not replay_sources.is_replay_group(e.group)][::40]
        cls.others = [lambda e=e: recapture.normalise(e.picture(), e.rect)[0] for e in picks]
        cls.road = kit_road.KitRoad()


class _Views:
    def __init__(self, entry):
        self.entry, self.rows = entry, []

    def add(self, frame, label, kind, how, steps):
        kept = _Worker.road.kept([frame] * steps)
        if kept is None:
            return
        x = common.check_input(kept.picture, kept.rect)
        if x is None:
            return
        e = self.entry
        self.rows.append((x, label, kind, e.group, e.key, e.session, kept.share, how))


def _attack(img, rect, kind, rng):
    if kind == SCREEN:
        return recapture.screen_replay(img, rect, rng, _Worker.others)
    return recapture.print_attack(img, rect, rng, _Worker.others)


def _framed(v, img, rect, label, kind, rng, share=None, border=None, size=None, camera=1.0, detail=False):
    border = border or framing.BORDERS[rng.integers(len(framing.BORDERS))]
    if detail:
        img, rect = _face_detail(img, rect, rng)
    frame, _ = framing.compose(img, rect, rng, share=share, border=border, size=size)
    if camera > 0:
        frame = framing.phone(recapture.camera(frame, rng, camera), rng, camera)
    v.add(frame, label, kind, BORDER_CODE[border], _steps(rng))


def _face_detail(img, rect, rng):
    """The picture shrunk, when it has more, to a face of 50 to 250 pixels across (drawn on a log
    scale), for live faces and attacks alike: how sharp a framed face is then says how far the
    camera was and how it was scaled, not which class it belongs to."""
    target = np.exp(rng.uniform(np.log(50), np.log(250)))
    k = target / rect[2]
    if k >= 1:
        return img, rect
    h, w = img.shape[:2]
    small = cv2.resize(img, (max(1, int(round(w * k))), max(1, int(round(h * k)))), interpolation=cv2.INTER_AREA)
    return small, tuple(v * k for v in rect)


def _train_share(rng):
    """Face shares of training frames: 0.2 to 0.9, two thirds of them in the range the SDK
    accepts (0.45 and more)."""
    return rng.uniform(0.45, 0.9) if rng.random() < 2 / 3 else rng.uniform(0.2, 0.45)


def _train_views(e, rng):
    v = _Views(e)
    img, rect = recapture.normalise(e.picture(), e.rect)
    n_views, n_screen, n_print = TRAIN_RECIPE[_source(e.group)]
    kind = LIVE if e.label == 1 else PRINT
    for _ in range(_count(n_views, rng)):
        if _source(e.group) == "nuaa" and rng.random() < 0.25:
            # The frame as it was captured, with the same camera changes.
            frame = framing.phone(recapture.camera(e.picture(), rng), rng)
            v.add(frame, e.label, kind, NATIVE, _steps(rng))
        else:
            _framed(v, img, rect, e.label, kind, rng, share=_train_share(rng), detail=True)
    if e.label == 1:
        for attack, n in ((SCREEN, n_screen), (SYNTH_PRINT, n_print)):
            for _ in range(_count(n, rng)):
                a, r = _attack(img, rect, attack, rng)
                _framed(v, a, r, 0, attack, rng, share=_train_share(rng), detail=True)
    return v.rows


def _eval_views(e, rng):
    """Evaluation views: real frames left as they are apart from the framing; synthetic recaptures
    with half-strength camera changes."""
    v = _Views(e)
    img, rect = recapture.normalise(e.picture(), e.rect)
    kind = LIVE if e.label == 1 else PRINT
    index = zlib.crc32(e.key.encode())
    low = EVAL_SHARES_LOW[index % len(EVAL_SHARES_LOW)]
    high = EVAL_SHARES_HIGH[index % len(EVAL_SHARES_HIGH)]
    border = framing.BORDERS[index // 7 % len(framing.BORDERS)]
    src = _source(e.group)
    if src == "nuaa":
        v.add(e.picture(), e.label, kind, NATIVE, 2)
    elif src == "franck":
        v.add(framing.portrait_frame(e.picture()), 1, LIVE, NATIVE, 2)
    if src == "astronaut":
        for share in ASTRONAUT_GRID:
            for b in framing.BORDERS:
                _framed(v, img, rect, 1, LIVE, rng, share=share, border=b, size=(480, 640), camera=0)
        for _ in range(ASTRONAUT_VIEWS):
            _framed(v, img, rect, 1, LIVE, rng)
            for attack in (SCREEN, SYNTH_PRINT):
                a, r = _attack(img, rect, attack, rng)
                _framed(v, a, r, 0, attack, rng)
        return v.rows
    for share in (low, high):
        _framed(v, img, rect, e.label, kind, rng, share=share, border=border, size=(480, 640), camera=0)
    if e.label == 1:
        for attack in (SCREEN, SYNTH_PRINT):
            a, r = _attack(img, rect, attack, rng)
            _framed(v, a, r, 0, attack, rng, share=high if attack == SCREEN else low, border=border,
                    size=(480, 640), camera=0.5)
    return v.rows


def _replay_train_views(e, rng):
    """Training views of a real source's live frame or replay: random framings with the camera's
    changes, as every training source gets (a video frame also as captured, now and then)."""
    v = _Views(e)
    img, rect = recapture.normalise(e.picture(), e.rect)
    kind = LIVE if e.label == 1 else REPLAY
    video = e.group in replay_sources.VIDEOS
    for _ in range(REPLAY_TRAIN_VIEWS):
        if video and rng.random() < 0.25:
            frame = framing.phone(recapture.camera(e.picture(), rng), rng)
            v.add(frame, e.label, kind, NATIVE, _steps(rng))
        else:
            _framed(v, img, rect, e.label, kind, rng, share=_train_share(rng), detail=True)
    return v.rows


def _replay_eval_views(e, rng):
    """Evaluation views of a real source, with no change but the framing: a video frame as
    captured, and every picture in an upright 480 x 640 frame with the face where the SDK sends it
    (SDK_SHARES) and at a lower share; video frames fill the frame, crops sit on black."""
    v = _Views(e)
    img, rect = recapture.normalise(e.picture(), e.rect)
    kind = LIVE if e.label == 1 else REPLAY
    index = zlib.crc32(e.key.encode())
    video = e.group in replay_sources.VIDEOS
    if video:
        v.add(e.picture(), e.label, kind, NATIVE, 2)
    border = "none" if video else "black"
    for share in (EVAL_SHARES_LOW[index % len(EVAL_SHARES_LOW)], SDK_SHARES[index // 5 % len(SDK_SHARES)]):
        _framed(v, img, rect, e.label, kind, rng, share=share, border=border, size=(480, 640), camera=0)
    return v.rows


VIEWS = {"train": _train_views, "eval": _eval_views, "replay_train": _replay_train_views,
         "replay_eval": _replay_eval_views}
STREAM = {"train": 0, "eval": 1, "replay_train": 2, "replay_eval": 3}


def _job(args):
    which, index, seed = args
    e = _Worker.entries[index]
    rng = np.random.default_rng([seed, index, STREAM[which]])
    return VIEWS[which](e, rng)


def _wanted(which, e):
    if which.startswith("replay_"):
        return replay_sources.is_replay_group(e.group)
    if which == "train":
        return _source(e.group) in TRAIN_RECIPE
    return _source(e.group) == "nuaa" or e.group in sources.HELD_OUT_SOURCES


def load(which, seed=20240611, verbose=True):
    """`which` is "train", "eval", "replay_train" or "replay_eval"; builds the pool on first use."""
    path = os.path.join(common.cache_dir(), "pool_%s_v%d_%d.npz" % (which, VERSION[which], seed))
    if os.path.exists(path):
        with np.load(path) as data:
            return {k: data[k] for k in data.files}
    entries = sources.all_entries(verbose)  # fills the face cache before the workers start
    jobs = [(which, i, seed) for i, e in enumerate(entries) if _wanted(which, e)]
    rows = []
    with multiprocessing.get_context("fork").Pool(WORKERS, initializer=_Worker.setup) as pool:
        for n, part in enumerate(pool.imap(_job, jobs, chunksize=8)):
            rows += part
            if verbose and n % 500 == 0:
                print("%s pool: %d of %d pictures, %d samples" % (which, n, len(jobs), len(rows)), flush=True)
    x, y, kind, group, key, session, share, how = zip(*rows)
    arrays = dict(x=np.stack(x), y=np.array(y, np.int8), kind=np.array(kind, np.int8), group=np.array(group),
                  key=np.array(key), session=np.array(session, np.int8), share=np.array(share, np.float32),
                  framing=np.array(how, np.int8))
    np.savez(path, **arrays)
    return arrays


if __name__ == "__main__":
    for which in sys.argv[1:] or ("eval", "train", "replay_eval", "replay_train"):
        data = load(which)
        print(which, len(data["y"]), "samples")
