"""Writes the cross-session and held-out-people report of `train.py`'s recipes (sessions_report.md in
the tool's cache; REPORT.md is loso_report.py's): a network shipped before and the recipe's runs,
measured on the same samples made through the kit's road, under both protocols and at the kit's
framings.

Figures: APCER (attacks accepted) and BPCER (live faces refused) at the shipped 0.5 threshold,
BPCER where the threshold lets 5 % and 1 % of the attacks through, and ROC AUC.
"""
import argparse
import json
import os
import subprocess

import cv2
import numpy as np

import common
import metrics
import pool
import train

REPORT = os.path.join(common.cache_dir(), "sessions_report.md")
# The commit that shipped the previous network.
PREVIOUS_COMMIT = "c3fc84d2bfc743144c568b28244a2163fd807d67"


def model_at(commit, path):
    """The check's network as `commit` shipped it, written once to `path`."""
    if not os.path.exists(path):
        data = subprocess.run(["git", "-C", common.REPO, "show", commit + ":engine/models/zevoranfas_sim_opt.onnx"],
                              capture_output=True, check=True).stdout
        with open(path, "wb") as f:
            f.write(data)
    return path


def previous_onnx():
    return model_at(PREVIOUS_COMMIT, os.path.join(common.cache_dir(), "previous.onnx"))


def onnx_scores(path, x):
    """Live scores of an exported network as the engine runs it: OpenCV's importer, raw BGR."""
    net = cv2.dnn.readNetFromONNX(path)
    out = np.empty(len(x))
    for i in range(len(x)):
        net.setInput(np.ascontiguousarray(x[i:i + 1].transpose(0, 3, 1, 2)).astype(np.float32))
        out[i] = float(net.forward("181").reshape(-1)[1])
    return out


def cached_scores(name, path, ev):
    out = os.path.join(train.results_dir(), "scores_%s.npz" % name)
    if not os.path.exists(out):
        np.savez(out, scores=onnx_scores(path, ev["x"]))
    return np.load(out)["scores"]


def run_calibrated_logits(runs, seeds, ev, cal_of):
    """Each sample that a run never trained on, scored by that run's seed networks as the exported
    model averages them: the mean of each network's calibrated logit, `cal_of(run, seed)`; NaN
    elsewhere."""
    z = np.full(len(ev["y"]), np.nan)
    for run in runs:
        zr = np.mean([cal_of(run, s)[0] * train.run_logits(run, s) + cal_of(run, s)[1] for s in seeds], axis=0)
        held = train.held_out(ev, run)
        z[held] = zr[held]
    return z


def run_probabilities(runs, seeds, ev, cal_of):
    return metrics.sigmoid(run_calibrated_logits(runs, seeds, ev, cal_of))


def cross_fitted(runs, seeds, ev):
    """Calibration of a run's network taken from the other runs of its protocol with the same seed,
    so that 0.5 is placed without looking at the samples it is measured on: a session network gets
    the other session network's calibration, a people fold the mean of the other folds'."""
    own = {(r, s): train.calibration(r, s, ev) for r in runs for s in seeds}

    def cal_of(run, seed):
        others = [own[r, seed] for r in runs if r != run]
        return float(np.mean([c[0] for c in others])), float(np.mean([c[1] for c in others]))
    return cal_of, own


def plain_probabilities(runs, seeds, ev):
    """The same protocol runs trained without the light changes (relight(), face_room_overlap()),
    through their own cross-fitted calibration; None unless every one of them is cached."""
    if not any((train.LIGHT, train.OVERLAP, train.VIVID, train.VIVID_ALL)):
        return None
    with train.recipe(more_replays=train.MORE_REPLAYS):
        if not all(os.path.exists(train.run_path(r, s, "npz")) for r in runs for s in seeds):
            return None
        cal_of, _ = cross_fitted(runs, seeds, ev)
        return run_probabilities(runs, seeds, ev, cal_of)


def variant_name():
    return " + ".join(["`--light`"] * train.LIGHT + ["`--overlap`"] * train.OVERLAP +
                      ["`--vivid-replays`"] * train.VIVID + ["`--vivid-all`"] * train.VIVID_ALL) or "as trained"


def pct(v):
    return "n/a" if v != v else "%.1f %%" % (100 * v)


def figure_cells(f):
    return "%d / %d | %s | %s | %s | %s | %.3f" % (f["live"], f["attacks"], pct(f["apcer"]), pct(f["bpcer"]),
                                                   pct(f["bpcer_at_5"]), pct(f["bpcer_at_1"]), f["auc"])


FIGURE_HEAD = ("| live / prints | APCER at 0.5 | BPCER at 0.5 | BPCER at APCER 5 % | BPCER at APCER 1 % | AUC |",
               "|---|---|---|---|---|---|")


def nuaa_framings(ev):
    native = ev["framing"] == pool.NATIVE
    return [("as captured (640 x 480)", native),
            ("upright 3:4, face under 0.45 of the width", ~native & (ev["share"] < 0.45)),
            ("upright 3:4, face 0.45 of the width or more", ~native & (ev["share"] >= 0.45)),
            ("all of these", np.ones(len(native), bool))]


def protocol_table(w, models, ev, mask, parts=()):
    """`models`: (name, probabilities). NUAA live against NUAA's printed photos, per framing, on the
    samples in `mask` that the model's runs never trained on; then every framing of each of `parts`
    ((name, mask): one direction of a protocol)."""
    kind = ev["kind"]
    w("| network | framing " + FIGURE_HEAD[0])
    w("|---|---" + FIGURE_HEAD[1])
    for name, p in models:
        for fname, fm in nuaa_framings(ev) + [("all framings, " + n, m) for n, m in parts]:
            m = mask & fm & ~np.isnan(p)
            f = metrics.figures(p[m & (kind == pool.LIVE)], p[m & (kind == pool.PRINT)])
            w("| %s | %s | %s |" % (name, fname, figure_cells(f)))


def synthetic_table(w, models, ev, mask):
    kind = ev["kind"]
    w("| network | screen replays accepted | synthetic prints accepted | AUC live / synthetic recaptures |")
    w("|---|---|---|---|")
    for name, p in models:
        m = mask & ~np.isnan(p) & (ev["framing"] != pool.NATIVE)
        live, scr, spr = (p[m & (kind == k)] for k in (pool.LIVE, pool.SCREEN, pool.SYNTH_PRINT))
        w("| %s | %s | %s | %.3f |" % (name, pct((scr > 0.5).mean()), pct((spr > 0.5).mean()),
                                       metrics.roc_auc(live, np.concatenate([scr, spr]))))


def source_rows(ev):
    g, kind, framing = ev["group"], ev["kind"], ev["framing"]
    astro_grid = np.zeros(len(g), bool)
    astro_grid[np.where(g == "astronaut")[0][:len(pool.ASTRONAUT_GRID) * 3]] = True
    return [
        ("franck.mp4, every 10th frame as the demo frames it", (g == "franck") & (framing == pool.NATIVE)),
        ("franck.mp4, upright framings", (g == "franck") & (framing != pool.NATIVE)),
        ("astronaut, grid of framings (below)", astro_grid),
        ("astronaut, random framings and camera changes", (g == "astronaut") & ~astro_grid),
        ("face-api group photos, one face at a time", g == "faceapi"),
        ("Helen faces never trained on", g == "helen-eval"),
    ]


def sources_table(w, models, ev):
    kind = ev["kind"]
    w("| network | source | live kept live | screen replays accepted | synthetic prints accepted |")
    w("|---|---|---|---|---|")
    for name, p in models:
        for sname, sm in source_rows(ev):
            live, scr, spr = (p[sm & (kind == k)] for k in (pool.LIVE, pool.SCREEN, pool.SYNTH_PRINT))
            w("| %s | %s | %s (%d) | %s | %s |" % (name, sname, pct((live > 0.5).mean()), len(live),
                                                 pct((scr > 0.5).mean()) if len(scr) else "-",
                                                 pct((spr > 0.5).mean()) if len(spr) else "-"))


def astronaut_grid(w, models, ev):
    idx = np.where(ev["group"] == "astronaut")[0][:len(pool.ASTRONAUT_GRID) * 3]
    w("| face share asked (kit's share) | " + " | ".join("%s, %s" % (n, b) for n, _ in models
                                                         for b in ("filled", "black", "blurred")) + " |")
    w("|---|" + "---|" * (3 * len(models)))
    for i, share in enumerate(pool.ASTRONAUT_GRID):
        rows = idx[3 * i:3 * i + 3]
        cells = ["%.3f" % p[r] for _, p in models for r in rows]
        w("| %.2f (%.2f) | %s |" % (share, ev["share"][rows].mean(), " | ".join(cells)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seeds", type=int, nargs="*", default=list(train.SEEDS))
    seeds = parser.parse_args().seeds
    ev = pool.load("eval", verbose=False)
    prev = cached_scores("previous", previous_onnx(), ev)
    final_scores = train.final_path("final_scores") + ".npz"
    new = np.load(final_scores)["scores"] if os.path.exists(final_scores) else None
    final = json.load(open(train.final_path("final") + ".json")) if new is not None else None

    sessions = [r for r in train.RUNS if r.startswith("session")]
    folds = [r for r in train.RUNS if r.startswith("people")]
    s_cal, s_own = cross_fitted(sessions, seeds, ev)
    f_cal, _ = cross_fitted(folds, seeds, ev)
    p_session = run_probabilities(sessions, seeds, ev, s_cal)
    p_people = run_probabilities(folds, seeds, ev, f_cal)
    nuaa = train.is_nuaa(ev)

    lines = []
    w = lines.append
    w("# Anti-spoofing network of the single-image check: evaluation")
    w("")
    w("Written by `report.py` from the cached results of `pool.py`, `train.py cv` and `train.py final`.")
    w("")
    w("## What is measured")
    w("")
    w("- Every sample is what the check receives in the field: a camera frame goes through the kit's own silent "
      "road in the built library (`kit_road.py`: `ZEVORAN_Face_SilentDetect` as the SDK opens the engine, then "
      "`ZEVORAN_Face_SilentGetImage`), and the kept 400-pixel JPEG with its face box is cut to the check's input "
      "(the 2.7 times box, cut by the picture, black outside it, 80 x 80 raw BGR). Frames the road does not accept "
      "are not measured, as the kit would never send them.")
    w("- NUAA frames are measured as captured (640 x 480, the face at about a quarter of the width) and in two "
      "upright 3:4 phone framings (480 x 640), one with the face under 0.45 of the width and one from 0.45 to 0.9 "
      "(the range the SDK accepts), plain, with black borders or with a blurred fill; no other change is made to "
      "them. The face share in the tables is the kit's own (its box over the kept picture's width).")
    w("- Cross-session protocol: NUAA's training frames come from two capture sessions (%d and %d frames). "
      "Networks trained on one session (with all other training sources) are measured on the other, both ways; "
      "the other session has new rooms, light and prints, and one person the training session did not have." %
      tuple(int((nuaa & (ev["session"] == s) & (ev["framing"] == pool.NATIVE)).sum()) for s in train.SESSIONS))
    w("- Held-out people protocol: three folds of three NUAA people (%s), both sessions; each person is scored by "
      "networks trained without any frame of that person." % "; ".join("{%s}" % ", ".join(f) for f in train.FOLDS))
    w("- Calibration is cross-fitted, so 0.5 is never placed on the samples it is measured on: a session "
      "network is calibrated as the other session's network was on its own held-out session, a people fold as "
      "the other folds were. Each network's own calibration lets %d %% of its held-out session's prints "
      "through, each framing counted alike." % round(100 * train.TARGET_APCER))
    w("- Attacks: NUAA's printed photos are the real attacks in the tables; synthetic screen replays and prints "
      "(`recapture.py`) of the held-out live frames are measured apart.")
    w("- The previous network (commit %s) was trained on both sessions and every person (its session and "
      "people-fold networks averaged), so its NUAA figures are measured on data it has seen and flatter it; "
      "the sources never trained on are new to both. Protocol runs trained with light changes are measured beside "
      "the same runs without them (when cached) on the same held-out samples." % PREVIOUS_COMMIT[:7])
    w("- Networks: %d seeds per run, their logits averaged." % len(seeds))
    w("")
    w("## Cross-session protocol: NUAA, printed photos")
    w("")
    directions = [("held-out session %d" % s, ev["session"] == s) for s in train.SESSIONS]
    session_models = [("previous", np.where(nuaa, prev, np.nan))]
    fold_models = [("previous", np.where(nuaa, prev, np.nan))]
    for runs, models, per in ((sessions, session_models, "per session"), (folds, fold_models, "per fold")):
        plain = plain_probabilities(runs, seeds, ev)
        if plain is not None:
            models.append(("runs without light changes, " + per, plain))
    session_models.append(("new (%s), per session" % variant_name(), p_session))
    fold_models.append(("new (%s), per fold" % variant_name(), p_people))
    protocol_table(w, session_models, ev, nuaa, directions)
    w("")
    synthetic_table(w, session_models, ev, nuaa)
    w("")
    w("## Held-out people protocol: NUAA, printed photos")
    w("")
    protocol_table(w, fold_models, ev, nuaa)
    w("")
    synthetic_table(w, fold_models, ev, nuaa)
    w("")
    models = [("previous", prev)] + ([("new", new)] if new is not None else [])
    w("## Sources never trained on")
    w("")
    w("Live faces of other cameras and people, and synthetic recaptures of them at the same framings; the "
      "exported networks at 0.5.")
    w("")
    sources_table(w, models, ev)
    w("")
    w("The astronaut portrait framed in a 480 x 640 upright frame at each face share, filled by the portrait, with "
      "black borders, or with a blurred fill (scores; > 0.5 is live):")
    w("")
    astronaut_grid(w, models, ev)
    if final:
        w("")
        w("## Exported network")
        w("")
        w("`engine/models/zevoranfas_sim_opt.onnx`: %d networks of %d parameters (%s), each network's logit "
          "calibrated as a x logit + b on the NUAA frames it never saw (a new session for a session network, new "
          "people for a people fold; %s), averaged, then the sigmoid; input and output as the check expects them. "
          "A network whose fitted slope exceeds %.0f is left out: its held-out prints were separated completely, "
          "so the fit gives no usable scale; so is one whose calibration moves its 0.5 more than %.0f logits to the "
          "attack side: its held-out prints were all far on that side. The people folds saw both sessions, so no NUAA frame measures this "
          "average across sessions; the per-session rows above are the estimate." % (
              final["networks"], final["parameters"], ", ".join(final["runs"]),
              "; ".join("a = %.3f, b = %.3f" % tuple(c) for c in final["calibration"]), train.MAX_SLOPE,
              train.MAX_LENIENCY))
    finish(lines, LIMITS, REPORT)



def finish(lines, limits, path):
    """Ends a report with the check's bench figures (when built) and its limits, writes it to
    `path` and prints it."""
    w = lines.append
    bench = os.path.join(common.REPO, "build", "bench", "silence_edge_bench")
    if os.path.exists(bench):
        out = subprocess.run([bench], capture_output=True, text=True).stdout.strip()
        w("")
        w("## Time")
        w("")
        w("`bench/silence_edge_bench` on the machine that wrote this report (shared, loaded):")
        w("")
        w("```")
        w(out)
        w("```")
    w("")
    w("## Limits")
    w("")
    for line in limits:
        w("- " + line)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))

LIMITS = [
    "NUAA's printed photos are the only real attacks: 9 people, one lab, two sessions. A third session, other "
    "printers and paper, and screens are not in the data; the synthetic replays and prints come from the same "
    "generator as the training ones, so they show that those effects were learned, not how real screens fare.",
    "Calibration puts 0.5 at 5 % of a held-out session's prints; another session moves that point (the "
    "cross-session rows show by how much between NUAA's two), so the rate in the field can be higher.",
    "At the SDK's framing (face at 0.45 to 0.9 of the width) the check's box is cut by the picture and holds "
    "mostly face: a print's edges and the hand holding it are often outside it, which is where a print is "
    "easiest to see.",
    "The check sees the face at 25 to 70 pixels across in its 80 x 80 input, so fine print and screen textures are "
    "mostly gone. It is one signal among several (the action road, the server's own checks), not a gate on its "
    "own.",
    "Without light changes, the session-1 network refused session 2's live faces because of the light: session "
    "1's live faces are back-lit and darker than its prints, session 2's are as bright as the prints. So the "
    "networks learn with the face's brightness over its room's drawn from one range for every class "
    "(`train.py --overlap`) and, since that left colour as the cue (every synthetic replay is paler than its "
    "live face), with the face's colourfulness drawn from one range for every class too (`--vivid-all`). "
    "[SESSIONS.md](SESSIONS.md) gives the statistics and the trials. Two sessions of one lab are all the "
    "evidence; a third session with other light can still move the operating point.",
    "Against the runs without light changes, the new networks keep more live faces of every source never "
    "trained on and pass more synthetic prints of them (the ranking, AUC live against recaptures, is about "
    "the same): their 0.5 is placed on NUAA's prints of another session, which they hold further from live "
    "faces than they hold the synthetic recaptures.",
    "Time: the average of 12 networks takes about three times as long as the previous four; the check runs "
    "once per verification, not per frame.",
]


if __name__ == "__main__":
    main()
