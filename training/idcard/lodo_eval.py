"""Leave one design out: each real card design is measured with a network that never saw it (its
fold's network, `lodo-<design>.onnx` in the cache) and with the network shipped before, on real
pictures held still for 3 seconds at 15 frames a second, with an ID-1 guide around the card and as
the whole frame. Per design: the share captured as a front and as a back, the corner error against
the marked corners (mean distance of the four corners over the card's longer side), and the fold's
false reports: its held-out passport page, guides over part of its cards, its half of the face crops.
The last lines sum the colour cards (midv500_dev) and the grey copies (dlc2021_dev) frame by frame.

    /usr/bin/python3 training/idcard/lodo_eval.py --before engine/models/identity_point8.onnx \
        [--after-pattern lodo-{}.onnx] [--designs aut_id ...] [--tool build/tools/zevoran_idcard]

A still picture gives the network the same answer on every frame, so one inference with the road's
threshold and card-shape check decides the 3 seconds (`real_eval.still_report`). With --tool the
networks' reports are then run through the engine (the shipped network only: the engine embeds it),
whose face test can take a report away.
"""
import argparse
import os
import sys

import numpy as np

import assets
import real
import real_eval
import scene

FOLD_DIR = os.path.join(assets.CACHE, "idcard")


def corners(o, w, h):
    """The network's four corners in region pixels: each the mean of the two edge ends that meet there."""
    p = np.asarray(o[3:19], np.float64).reshape(8, 2) * [w, h]
    return np.array([(p[0] + p[7]) / 2, (p[1] + p[2]) / 2, (p[3] + p[4]) / 2, (p[5] + p[6]) / 2])


def corner_error(o, w, h, quad):
    """Mean corner distance over the card's longer side; `quad` in region pixels."""
    truth = scene.edge_points(quad)[[0, 2, 4, 6]].astype(np.float64)
    side = max(np.linalg.norm(quad[1] - quad[0]), np.linalg.norm(quad[2] - quad[1]))
    return float(np.linalg.norm(corners(o, w, h) - truth, axis=1).mean() / side)


def card_items(name, mode):
    """(item, quad in region pixels) of a card design's frames wholly in view."""
    out = []
    for f in real.design(name):
        if not f["in_frame"]:
            continue
        region = real.guide_region(f["quad"], f["width"], f["height"], real_eval.GUIDE_MARGIN) if mode == "guide" else None
        x, y = (region[0], region[1]) if region else (0, 0)
        out.append(((os.path.basename(f["path"]), f["path"], region, 1), f["quad"] - np.float32([x, y])))
    return out


def measure_cards(model, name, tool=None, jobs=2):
    """{mode: (front share, back share, mean corner error, frames)} of one card design."""
    res = {}
    for mode in ("guide", "whole"):
        pairs = card_items(name, mode)
        its = [it for it, _ in pairs]
        sides, outs = real_eval.evaluate(its, model, None, jobs)
        if tool:
            sides, _ = real_eval.evaluate(its, None, tool, jobs, screen=model)
        err = np.mean([corner_error(o, w, h, q) for (o, w, h), (_, q) in zip(outs, pairs)])
        n = len(its)
        res[mode] = (sum(s == 1 for s in sides) / n, sum(s == 2 for s in sides) / n, err, n)
    return res


def measure_none(model, set_names, fold, tool=None, jobs=2):
    """Reported count and size of "none" sets (passport pages, part cards, faces)."""
    its = []
    for s in set_names:
        its += real_eval.items(s, fold)
    sides, _ = real_eval.evaluate(its, model, None, jobs)
    if tool:
        sides, _ = real_eval.evaluate(its, None, tool, jobs, screen=model)
    return sum(1 for s in sides if s), len(its)


def fold_row(model, design, fold, tool, jobs):
    cards = measure_cards(model, design, tool, jobs)
    page = [d for d in real.FOLDS[design]["val"] if d in real.PAGE_DESIGNS][0]
    pages = measure_none(model, [page + ":guide", page + ":whole"], fold, tool, jobs)
    parts = [it for it in real_eval.items("partial", fold) if it[0].split()[0] == design]
    sides, _ = real_eval.evaluate(parts, model, None, jobs)
    if tool and parts:
        sides, _ = real_eval.evaluate(parts, None, tool, jobs, screen=model)
    part = (sum(1 for s in sides if s), len(parts))
    return cards, page, pages, part


def face_counts(model, fold, tool, jobs):
    return measure_none(model, ["faces:whole"], fold, tool, jobs), measure_none(model, ["faces:guide"], fold, tool, jobs)


def print_row(label, cards, page, pages, part, faces=None):
    g, w = cards["guide"], cards["whole"]
    line = ("%-15s %-7s guide %2d: front %5.1f %% back %4.1f %% corner %.3f | whole: front %5.1f %% back %4.1f %% "
            "corner %.3f | %s %d/%d | part cards %d/%d" %
            (cards.get("design", ""), label, g[3], 100 * g[0], 100 * g[1], g[2], 100 * w[0], 100 * w[1], w[2], page,
             pages[0], pages[1], part[0], part[1]))
    if faces:
        line += " | faces whole %d/%d, guide %d/%d" % (faces[0] + faces[1])
    print(line, flush=True)


def add_totals(totals, label, group, cards, pages, part, faces):
    """Counts summed over a group of designs, so the group's shares weigh every frame alike."""
    t = totals.setdefault((group, label), {"guide": [0, 0, 0.0, 0], "whole": [0, 0, 0.0, 0],
                                           "pages": [0, 0], "part": [0, 0], "faces": [0, 0]})
    for mode in ("guide", "whole"):
        front, back, err, n = cards[mode]
        t[mode][0] += round(front * n)
        t[mode][1] += round(back * n)
        t[mode][2] += err * n
        t[mode][3] += n
    for key, (hit, n) in (("pages", pages), ("part", part)) + ((("faces", faces[0]), ("faces", faces[1])) if faces else ()):
        t[key][0] += hit
        t[key][1] += n


def print_totals(totals):
    for (group, label), t in sorted(totals.items()):
        line = "%-15s %-7s" % (group, label)
        for mode in ("guide", "whole"):
            front, back, err, n = t[mode]
            line += " %s: front %d/%d (%.1f %%) back %d corner %.3f |" % (mode, front, n, 100 * front / n, back, err / n)
        line += " pages %d/%d | part cards %d/%d | faces %d/%d" % tuple(t["pages"] + t["part"] + t["faces"])
        print(line, flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", help="the network shipped before (measured on every design)")
    ap.add_argument("--after-pattern", default="lodo-{}.onnx", help="fold networks in the cache, {} = design")
    ap.add_argument("--designs", nargs="*", default=real.CARD_DESIGNS)
    ap.add_argument("--tool", help="run the reports through the engine (only for the network it embeds)")
    ap.add_argument("--faces", action="store_true", help="also the fold's half of the face crops")
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args()
    if not real.available():
        print("the datasets must be at %s" % real.DATASETS)
        return 2
    totals = {}
    for design in args.designs:
        runs = []
        if args.before:
            runs.append(("before", args.before, args.tool))
        after = os.path.join(FOLD_DIR, args.after_pattern.format(design))
        if os.path.exists(after):
            runs.append(("after", after, None))
        for label, model, tool in runs:
            cards, page, pages, part = fold_row(model, design, design, tool, args.jobs)
            cards["design"] = design
            faces = face_counts(model, design, tool, args.jobs) if args.faces else None
            print_row(label, cards, page, pages, part, faces)
            add_totals(totals, label, "colour cards" if design in real.COLOUR_CARDS else "grey copies", cards,
                       pages, part, faces)
    print_totals(totals)
    return 0


if __name__ == "__main__":
    sys.exit(main())
