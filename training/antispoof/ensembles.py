"""Measures averages of protocol networks the way the exported model averages them, from the logits
`train.py cv` caches: no export needed to compare candidates.

A member is one training recipe ("plain" or "overlap") with one seed. For a candidate (a list of
members):
  protocol   per held-out part (a session, a fold of people), the mean of the members' calibrated
             logits, each member's network calibrated as the same member's other runs were on what
             they never saw (cross-fitted, as REPORT.md does), then the sigmoid
  exported   every member's run whose calibration slope is usable, each with its own calibration,
             averaged as `train.py final` averages them, scored on the sources never trained on

  ensembles.py --plain-seeds 1 --overlap-seeds 1 2 3 [--shipped] [--calibrate-replays]

prints markdown tables for each member alone, each recipe's seeds together and the two recipes
mixed; --shipped also scores the model now in engine/models (through OpenCV, as the engine runs it)
on the sources never trained on.
"""
import argparse
import contextlib
import hashlib
import os

import numpy as np

import metrics
import pool
import report
import train

# name: (trained with face_room_overlap(), with the colour draw for every class)
VARIANTS = {"plain": (False, False), "overlap": (True, False), "vividall": (True, True)}
# Calibrate on the synthetic replays of the held-out NUAA frames too (as train.py --calibrate-replays).
CAL_REPLAYS = False
SESSIONS = [r for r in train.RUNS if r.startswith("session")]
FOLDS = [r for r in train.RUNS if r.startswith("people")]


@contextlib.contextmanager
def variant(name):
    """train's paths and calibration for one recipe's cached runs."""
    overlap, vivid_all = VARIANTS[name]
    with train.recipe(overlap=overlap, vivid_all=vivid_all, cal_replays=CAL_REPLAYS):
        yield


def member_name(m):
    return "%s %d" % m


def cached(m, runs):
    with variant(m[0]):
        return all(os.path.exists(train.run_path(r, m[1], "npz")) for r in runs)


class Calibrations:
    """Own calibrations of the members' cached runs."""

    def __init__(self, members, ev):
        self.cal = {}
        for m in members:
            with variant(m[0]):
                for run in train.RUNS:
                    if os.path.exists(train.run_path(run, m[1], "npz")):
                        self.cal[m, run] = train.calibration(run, m[1], ev)


def protocol_probabilities(members, runs, ev):
    """Each NUAA sample a protocol's runs never trained on, scored by the mean calibrated logit of
    the members' networks of that run (cross-fitted calibration, as report.py); NaN elsewhere."""
    total = 0.0
    for name in VARIANTS:
        seeds = [s for v, s in members if v == name]
        if seeds:
            with variant(name):
                cal_of, _ = report.cross_fitted(runs, seeds, ev)
                total = total + len(seeds) * report.run_calibrated_logits(runs, seeds, ev, cal_of)
    return metrics.sigmoid(total / len(members))


def exported_probabilities(members, cals, runs=None):
    """The average `train.py final` would export from these members' runs (all by default), on every
    evaluation sample."""
    zs, names = [], []
    for run in runs or train.RUNS:
        for m in members:
            a, b = cals.cal[m, run]
            if not train.usable_calibration(a, b):
                continue
            with variant(m[0]):
                zs.append(a * train.run_logits(run, m[1]) + b)
            names.append("%s %s" % (run, member_name(m)))
    return (metrics.sigmoid(np.mean(zs, axis=0)) if zs else None), names


def shipped_scores(ev):
    path = train.ONNX_PATH
    digest = hashlib.sha1(open(path, "rb").read()).hexdigest()[:10]
    out = os.path.join(os.path.dirname(train.results_dir()), "scores_model_%s.npz" % digest)
    if not os.path.exists(out):
        np.savez(out, scores=report.onnx_scores(path, ev["x"]))
    return np.load(out)["scores"]


pct = report.pct


def protocol_rows(w, name, p_session, p_people, ev):
    nuaa, kind = train.is_nuaa(ev), ev["kind"]
    parts = [("held-out session %d" % s, p_session, ev["session"] == s) for s in train.SESSIONS]
    parts += [("both sessions", p_session, np.ones(len(nuaa), bool)), ("people folds", p_people,
                                                                         np.ones(len(nuaa), bool))]
    for pname, p, mask in parts:
        m = nuaa & mask & ~np.isnan(p)
        f = metrics.figures(p[m & (kind == pool.LIVE)], p[m & (kind == pool.PRINT)])
        framed = m & (ev["framing"] != pool.NATIVE)
        scr, spr = (p[framed & (kind == k)] for k in (pool.SCREEN, pool.SYNTH_PRINT))
        w("| %s | %s | %s | %s | %s | %s | %s | %.3f | %s / %s |" % (
            name, pname, "%d / %d" % (f["live"], f["attacks"]), pct(f["apcer"]), pct(f["bpcer"]),
            pct(f["bpcer_at_5"]), pct(f["bpcer_at_1"]), f["auc"], pct((scr > 0.5).mean()), pct((spr > 0.5).mean())))


PROTOCOL_HEAD = ["| candidate | held-out part | live / prints | APCER at 0.5 | BPCER at 0.5 | BPCER at APCER 5 % | "
                 "BPCER at APCER 1 % | AUC | synthetic screen / prints of held-out live accepted |",
                 "|---|---|---|---|---|---|---|---|---|"]

SOURCES = ("franck.mp4, upright framings", "franck.mp4, every 10th frame as the demo frames it",
           "Helen faces never trained on", "astronaut, random framings and camera changes",
           "face-api group photos, one face at a time")
SOURCE_SHORT = ("franck", "franck demo", "Helen", "astronaut", "face-api")


def source_cells(p, ev):
    rows = dict(report.source_rows(ev))
    kind = ev["kind"]
    cells = []
    for s in SOURCES:
        sm = rows[s]
        live, scr, spr = (p[sm & (kind == k)] for k in (pool.LIVE, pool.SCREEN, pool.SYNTH_PRINT))
        if len(scr):
            cells.append("%s / %s / %s, %.3f" % (pct((live > 0.5).mean()), pct((scr > 0.5).mean()),
                                                 pct((spr > 0.5).mean()),
                                                 metrics.roc_auc(live, np.concatenate([scr, spr]))))
        else:
            cells.append(pct((live > 0.5).mean()))
    grid = p[rows["astronaut, grid of framings (below)"]]
    cells.append("%.3f" % grid.min())
    return cells


SOURCES_HEAD = ["| candidate | networks | " + " | ".join(
    "%s: live kept / screen / prints accepted, AUC live-replays" % s if s != "franck demo" else "franck demo: live kept"
    for s in SOURCE_SHORT) + " | astronaut grid lowest score |", "|---|---|" + "---|" * (len(SOURCES) + 1)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plain-seeds", type=int, nargs="*", default=[])
    parser.add_argument("--overlap-seeds", type=int, nargs="*", default=[1])
    parser.add_argument("--vividall-seeds", type=int, nargs="*", default=[],
                        help="runs of train.py cv --overlap --vivid-all")
    parser.add_argument("--calibrate-replays", action="store_true",
                        help="every calibration places 0.5 at 5 %% of each kind of held-out attack")
    parser.add_argument("--shipped", action="store_true", help="score the model in engine/models too")
    args = parser.parse_args()
    global CAL_REPLAYS
    CAL_REPLAYS = args.calibrate_replays
    ev = pool.load("eval", verbose=False)
    members = [("plain", s) for s in args.plain_seeds] + [("overlap", s) for s in args.overlap_seeds] + [
        ("vividall", s) for s in args.vividall_seeds]
    members = [m for m in members if cached(m, SESSIONS)]
    cals = Calibrations(members, ev)
    full = [m for m in members if cached(m, train.RUNS)]
    overlap = [m for m in members if m[0] == "overlap"]
    plain = [m for m in members if m[0] == "plain"]
    vividall = [m for m in members if m[0] == "vividall"]
    candidates = [[m] for m in members]
    for group in (overlap, plain, vividall):
        if len(group) > 1:
            candidates.append(group)
    if overlap and plain:
        candidates.append(members)
        candidates.append([plain[0], overlap[0]])
    lines = []
    w = lines.append
    w("Cross-fitted protocol, NUAA printed photos, all framings, at 0.5 (a candidate's networks averaged per "
      "held-out part):")
    w("")
    w(PROTOCOL_HEAD[0])
    w(PROTOCOL_HEAD[1])
    for c in candidates:
        name = " + ".join(member_name(m) for m in c)
        p_session = protocol_probabilities(c, SESSIONS, ev)
        has_folds = all(m in full for m in c)
        p_people = protocol_probabilities(c, FOLDS, ev) if has_folds else np.full(len(ev["y"]), np.nan)
        protocol_rows(w, name, p_session, p_people, ev)
    w("")
    w("Sources never trained on, the exported average at 0.5 (each network with its own calibration; a slope "
      "above %.0f or a 0.5 moved more than %.0f logits to the attack side left out):" % (
          train.MAX_SLOPE, train.MAX_LENIENCY))
    w("")
    w(SOURCES_HEAD[0])
    w(SOURCES_HEAD[1])
    if args.shipped:
        w("| model in engine/models | - | %s |" % " | ".join(source_cells(shipped_scores(ev), ev)))
    for c in candidates:
        if not all(m in full for m in c):
            continue
        p, names = exported_probabilities(c, cals)
        if p is None:
            continue
        w("| %s | %d | %s |" % (" + ".join(member_name(m) for m in c), len(names), " | ".join(source_cells(p, ev))))
        if len(c) > 1:
            p, names = exported_probabilities(c, cals, SESSIONS)
            w("| %s, session networks only | %d | %s |" % (" + ".join(member_name(m) for m in c), len(names),
                                                          " | ".join(source_cells(p, ev))))
    left = sorted("%s %s (slope %.1f, offset %.1f)" % ((r, member_name(m)) + tuple(cals.cal[m, r]))
                  for (m, r) in cals.cal if not train.usable_calibration(*cals.cal[m, r]))
    w("")
    w("Left out of the exported averages: " + (", ".join(left) or "none"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
