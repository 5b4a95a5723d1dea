"""The card road on real pictures held still for 3 seconds: phone frames of real ID-1 designs (front
side), passport data pages, regions holding only part of a card, and close-up face photos, each
with an ID-1-shaped guide region around the document and as the whole frame.

Two ways to run it:
  --tool build/tools/zevoran_idcard   the engine itself: each picture is fed 46 times at 15 frames
                                      a second (3 s of clip time) and the first report is read back;
  --model some.onnx                   a candidate network alone, with the road's card-shape check,
                                      on the same pictures (a still picture gives the same answer on
                                      every frame, so one inference decides the 3 seconds).

    /usr/bin/python3 training/idcard/real_eval.py --tool build/tools/zevoran_idcard [--fold aut_id]

--fold names the design a fold held out (or "ship") and marks the designs it trained on; --sets picks
sets (default all). lodo_eval.py gives the leave-one-design-out table.
--tool with --screen some.onnx runs the engine only on the pictures that network reports with the
card-shape check and counts the rest as never: the road's later guards (the face test) can only take
a report away, and a still picture gives the network the same answer on every frame.
"""
import argparse
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile

import cv2
import numpy as np

import real

FPS, STILL_SECONDS = 15, 3.0
# The card-shape check of the road (engine/roads/card/idcard_rect.cpp): aspect band and border tolerance.
ASPECT_BAND = (1.4, 2.0)
BORDER = 0.01


def edges(o, rw, rh):
    """left, top, right, bottom of the network's card in region pixels, as the road computes them."""
    return (rw / 2 * (o[15] + o[17]), rh / 2 * (o[4] + o[6]), rw / 2 * (o[7] + o[9]), rh / 2 * (o[12] + o[14]))


def card_shaped(o, rw, rh, band=ASPECT_BAND, border=BORDER):
    left, top, right, bottom = edges(o, rw, rh)
    w, h = right - left, bottom - top
    if w <= 0 or h <= 0:
        return False
    a = max(w / h, h / w)
    if not band[0] <= a <= band[1]:
        return False
    return left >= border * rw and top >= border * rh and right <= (1 - border) * rw and bottom <= (1 - border) * rh


def still_report(o, rw, rh, check=True):
    """The side a still picture is reported as after the hold: 1, 2, or 0 for none."""
    shaped = card_shaped(o, rw, rh) if check else True
    if o[1] > 0.9 and shaped:
        return 1
    if o[2] > 0.9 and shaped:
        return 2
    return 0


# ---- pictures and regions --------------------------------------------------------------------------

GUIDE_MARGIN = 0.1  # the guide around the card: this share of the card's size on every side


def set_margin(margin):
    global GUIDE_MARGIN
    GUIDE_MARGIN = margin


def items(set_name, fold):
    """(name, picture path, region or None, expected side) of one evaluation set."""
    out = []
    kind, _, mode = set_name.partition(":")
    if kind in real.CARD_DESIGNS + real.PAGE_DESIGNS:
        for f in real.design(kind):
            if real.is_card(kind) and not f["in_frame"]:
                continue  # a card partly out of the frame is neither to be captured nor refused
            region = None
            if mode == "guide":
                region = real.guide_region(f["quad"], f["width"], f["height"], GUIDE_MARGIN)
            out.append((os.path.basename(f["path"]), f["path"], region, 1 if real.is_card(kind) else 0))
    elif kind == "partial":
        for d in real.CARD_DESIGNS:
            for f in (f for f in real.design(d) if f["in_frame"]):
                for part in real.PARTS:
                    out.append((d + " " + part, f["path"], real.part_region(f["quad"], f["width"], f["height"], part), 0))
    elif kind == "faces":
        paths = real.face_crops() if fold is None else real.fold_faces(fold, training=False)
        for p in paths:
            region = None
            if mode == "guide":
                img = cv2.imread(p)
                h, w = img.shape[:2]
                # A card guide over the face: ID-1 shaped across the crop's middle.
                gh = w / real.ID1_ASPECT
                region = real.fit_inside(1, (h - gh) / 2, w - 2, gh, w, h)
            out.append((os.path.basename(p), p, region, 0))
    return out


def all_sets():
    designs = real.CARD_DESIGNS + real.PAGE_DESIGNS
    return [d + ":guide" for d in designs] + [d + ":whole" for d in designs] + ["partial", "faces:whole",
                                                                                  "faces:guide"]


# ---- the two runners -----------------------------------------------------------------------------

_NET = None


def network_input(item):
    """The 112 x 112 input the road builds for the item's picture and region, with the region's size."""
    name, path, region, _ = item
    img = cv2.imread(path, cv2.IMREAD_COLOR)
    if region is not None:
        x, y, w, h = region
        img = img[y:y + h, x:x + w]
    return cv2.resize(img, (112, 112), interpolation=cv2.INTER_LINEAR), img.shape[1], img.shape[0]


def _screen_one(item):
    x, w, h = network_input(item)
    _NET.setInput(cv2.dnn.blobFromImage(x, 1 / 255.0))
    return _NET.forward().ravel(), w, h


def _init_screen(model):
    global _NET
    cv2.setNumThreads(1)
    _NET = cv2.dnn.readNet(model)


FACE_REFUSED = "a face wider than a card's portrait"


def _road_one(args):
    """The side the engine reports; with `why`, also whether its face test refused a frame."""
    tool, item, why = args if len(args) == 3 else args + (False,)
    name, path, region, _ = item
    frames = int(FPS * STILL_SECONDS) + 1
    cmd = [tool, "--quiet", "--first", "--fps", str(FPS)]
    if region is not None:
        cmd += ["--region", "%d,%d,%d,%d" % region]
    with tempfile.TemporaryDirectory() as out:
        proc = subprocess.run(cmd + ["--out", out] + [path] * frames, capture_output=True, text=True,
                              env=dict(os.environ, OPENCV_FOR_THREADS_NUM="1", **({"ZEV_ENGINE_LOG": "1"} if why else {})))
    m = re.search(r"(front|back) side at ([0-9.]+) s", proc.stderr)
    if proc.returncode != 0:
        raise RuntimeError("%s failed on %s: %s" % (tool, path, proc.stderr[-300:]))
    side = {"front": 1, "back": 2}[m.group(1)] if m else 0
    return (side, FACE_REFUSED in proc.stderr) if why else side


def evaluate(items_, model=None, tool=None, jobs=2, check=True, screen=None):
    if tool and screen:
        screened, _ = evaluate(items_, screen, None, jobs, check)
        kept = [it for it, side in zip(items_, screened) if side]
        with multiprocessing.Pool(jobs) as pool:
            found = iter(pool.map(_road_one, [(tool, it, True) for it in kept], chunksize=1))
        sides = []
        for it, before in zip(items_, screened):
            after, refused = next(found) if before else (0, False)
            sides.append(after)
            if before != after or refused:
                print("    %s %s: %d before, %d now%s" % (it[0], it[2] or "whole", before, after,
                                                       ", the face test refused frames" if refused else ""),
                      flush=True)
        return sides, None
    if model:
        with multiprocessing.Pool(jobs, _init_screen, (model,)) as pool:
            outs = pool.map(_screen_one, items_, chunksize=16)
        return [still_report(o, w, h, check) for o, w, h in outs], outs
    with multiprocessing.Pool(jobs) as pool:
        return pool.map(_road_one, [(tool, it) for it in items_], chunksize=4), None


def summary(name, items_, sides, trained):
    n = len(items_)
    front = sum(1 for s in sides if s == 1)
    back = sum(1 for s in sides if s == 2)
    tag = " (trained on)" if trained else ""
    print("%-22s %4d  front %5.1f %%  back %5.1f %%  never %5.1f %%%s"
          % (name, n, 100 * front / n, 100 * back / n, 100 * (n - front - back) / n, tag), flush=True)


def shape_details(items_, outs):
    """Where the card-shape check stands on the card frames that score above 0.9."""
    aspects, margins = [], []
    for it, (o, w, h) in zip(items_, outs):
        if max(o[1], o[2]) > 0.9:
            left, top, right, bottom = edges(o, w, h)
            if right > left and bottom > top:
                a = (right - left) / (bottom - top)
                aspects.append(max(a, 1 / a))
                margins.append(min(left / w, top / h, 1 - right / w, 1 - bottom / h))
    if aspects:
        print("    above 0.9: aspect %.3f-%.3f (5-95 %%: %.3f-%.3f), nearest border %.3f (5 %%: %.3f)"
              % (min(aspects), max(aspects), np.percentile(aspects, 5), np.percentile(aspects, 95), min(margins),
                 np.percentile(margins, 5)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model")
    ap.add_argument("--tool")
    ap.add_argument("--screen", help="with --tool: run it only on the pictures this network reports")
    ap.add_argument("--fold", choices=sorted(real.FOLDS))
    ap.add_argument("--sets", nargs="*", default=None)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--no-check", action="store_true", help="screen without the card-shape check")
    ap.add_argument("--margin", type=float, default=GUIDE_MARGIN, help="guide margin (share of the card's size)")
    args = ap.parse_args()
    set_margin(args.margin)
    if not (args.model or args.tool) or not real.available():
        print("give --model or --tool; the datasets must be at %s" % real.DATASETS)
        return 2
    trained = set(real.FOLDS[args.fold]["train"]) if args.fold else set()
    for s in args.sets or all_sets():
        its = items(s, args.fold)
        sides, outs = evaluate(its, args.model, args.tool, args.jobs, not args.no_check, args.screen)
        summary(s, its, sides, s.partition(":")[0] in trained)
        if outs is not None and s.partition(":")[0] in real.CARD_DESIGNS + ["partial", "faces"]:
            shape_details(its, outs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
