"""Writes REPORT.md beside this tool: the leave-one-source-out protocol (loso.py), the model shipped
before beside the new one, and what the new one costs in live faces on every live source.

  loso_report.py [--seeds 1]

Figures: APCER (attacks accepted) and BPCER (live faces refused) at the shipped 0.5 threshold,
BPCER where the threshold lets 5 % and 1 % of a source's attacks through, ROC AUC.
"""
import argparse
import json
import os

import numpy as np

import loso
import metrics
import pool
import report
import sources

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = os.path.join(HERE, "REPORT.md")
# The commit whose network shipped before the leave-one-source-out one.
BEFORE_COMMIT = "34c81a9797f1163f3f8e369a46948b5aff92f664"
SOURCE_NAMES = {
    "nuaa1": "NUAA session 1 (printed photos)", "nuaa2": "NUAA session 2 (printed photos)",
    "laptop": "laptop pair (phone filming a laptop screen)", "phone": "phone pair (phone held to a webcam)",
    "crops_a": "crop set a (phone replays)", "crops_b": "crop set b (phone replays)",
    "synthetic": "synthetic generator (screen replays and prints)"}
INTRO = """# Anti-spoofing network of the single-image check: evaluation

Written by `loso_report.py` from the cached results of `pool.py`, `loso.py cv` and `loso.py final`.

## What is measured

- Every sample is what the check receives in the field: a camera frame goes through the kit's own silent road in the built library (`kit_road.py`: `ZEVORAN_Face_SilentDetect` as the SDK opens the engine, then `ZEVORAN_Face_SilentGetImage`), and the kept 400-pixel JPEG with its face box is cut to the check's input (the 2.7 times box, cut by the picture, black outside it, 80 x 80 raw BGR). Frames the road does not accept are not measured, as the kit would never send them.
- Sources: NUAA's two capture sessions (live faces and printed photos of 9 people), two real replay pairs (a man filmed live by a phone, and a phone filming a laptop screen that plays him; a man at a webcam in a back-lit room, and a phone held up to that webcam showing him), two sets of tight face crops of two more men, live and replayed on a phone screen, and the synthetic screen replays and prints of `recapture.py`. Live faces of other cameras (two webcam clips, Yale, dlib's photos, half of the Helen crops) are trained on in every run.
- Framings measured: NUAA frames as captured (640 x 480) and in two upright 3:4 frames (480 x 640), the face under and over 0.45 of the width; real recordings as captured and in upright 480 x 640 frames with the face at 0.22-0.4 of the width and where the SDK sends it (0.55-0.75); crops on black at the same shares. No other change is made to them. "Framed as the SDK sends a face" keeps the upright frames with the kit's face box at 0.45 of the width or more.
- Leave one source out: for each source, networks trained on every other source (for the generator: no synthetic attack at all) are measured on it. The generator's live side is the live faces never trained on (franck.mp4, the other half of Helen, face-api's group photos, the astronaut); they take part in no calibration.
- Calibration: the exported score is sigmoid(a x mean logit + b), where the threshold minimises the mean over the sources of attacks accepted plus live faces refused, each source weighted alike whatever its size, on out-of-fold logits (each sample scored by the run that never saw its source). A held-out source's figures use a and b fitted without it, so 0.5 is never placed on the samples it is measured on.
- The model shipped before (commit 34c81a9) was trained on NUAA's two sessions and on the synthetic generator, so its figures on those sources are on data it has seen and flatter it; the real replays are new to it. The new network's figures on every source are from runs that never saw that source."""
FIGURE_HEAD = "| live / attacks | APCER at 0.5 | BPCER at 0.5 | BPCER at APCER 5 % | BPCER at APCER 1 % | AUC |"


LIMITS = [
    "Four real replay sources, each one person, one room, one camera and one screen: a held-out source is one "
    "draw, and its figures swing with the recipe (weighting each real source's live faces as much as its replays "
    "moved the phone pair's held-out AUC from 0.95 to 0.75 and the laptop pair's from 0.94 to 0.89, so that "
    "weighting was dropped).",
    "No single 0.5 holds on every held-out source: fitted on the others, it lets NUAA's prints or crop set b's "
    "replays through on one side and refuses the laptop pair's or crop set b's live faces on the other. The "
    "ranking itself does not carry over either (AUC 0.52-0.99 by source).",
    "Crop set a's phone replays score like its live faces for every network (AUC near 0.5): a tight crop of a "
    "phone screen leaves no bezel, moire or glare in the 80 x 80 input.",
    "The synthetic generator and the real replays do not teach each other: held out, the generator's replays "
    "pass nearly all; the networks trained on the generator pass crop set a's real replays.",
    "The model shipped before refuses the phone pair's back-lit live room (its live side kept 12.5 %) and a third "
    "to three fifths of the laptop pair's and crop set b's live faces; it refuses their replays.",
    "One seed per run (time on a shared machine), so the held-out figures carry a seed's noise; the protocol's "
    "default is two.",
]


def before_scores(ev):
    path = report.model_at(BEFORE_COMMIT, os.path.join(loso.results_dir(), "before.onnx"))
    out = os.path.join(loso.results_dir(), "scores_before.npz")
    if not os.path.exists(out):
        np.savez(out, scores=report.onnx_scores(path, ev["x"]))
    return np.load(out)["scores"]


def sdk_framing(ev):
    """Samples framed as the SDK sends a face: an upright frame, the face 0.45 of the width or more."""
    return (ev["framing"] != pool.NATIVE) & (ev["share"] >= 0.45)


def figures(p, ev, m):
    m = m & np.isfinite(p)
    return metrics.figures(p[m & (ev["y"] == 1)], p[m & (ev["y"] == 0)])


def protocol_table(w, models, ev, subset):
    w("| held-out source | network " + FIGURE_HEAD)
    w("|---|---|---|---|---|---|---|---|")
    for h in loso.HOLDOUTS:
        for name, p in models:
            f = figures(p, ev, loso.eval_mask(ev, h) & subset)
            w("| %s | %s | %s |" % (SOURCE_NAMES[h], name, report.figure_cells(f)))


def live_rows(ev):
    g, framing = ev["group"], ev["framing"]
    astro = np.where(g == "astronaut")[0]
    grid = np.zeros(len(g), bool)
    grid[astro[:len(pool.ASTRONAUT_GRID) * 3]] = True
    never = [
        ("franck.mp4, every 10th frame as the demo frames it", (g == "franck") & (framing == pool.NATIVE)),
        ("franck.mp4, upright framings", (g == "franck") & (framing != pool.NATIVE)),
        ("Helen faces never trained on", g == "helen-eval"),
        ("face-api group photos, one face at a time", g == "faceapi"),
        ("astronaut, grid of upright framings", grid),
        ("astronaut, random framings and camera changes", (g == "astronaut") & ~grid),
    ]
    trained = [("%s, live side" % SOURCE_NAMES[h].split(" (")[0], loso.eval_mask(ev, h)) for h in loso.HOLDOUTS[:6]]
    return [(n, m & (ev["y"] == 1)) for n, m in never], [(n, m & (ev["y"] == 1)) for n, m in trained]


def kept(p, m):
    v = p[m & np.isfinite(p)]
    return "%s (%d)" % (report.pct((v > 0.5).mean()), len(v)) if len(v) else "-"


def live_table(w, ev, before, after_oof, exported, label):
    never, trained = live_rows(ev)
    w("| live source | model shipped before | new, leave-one-source-out | %s |" % label)
    w("|---|---|---|---|")
    for name, m in never:
        w("| %s | %s | - | %s |" % (name, kept(before, m), kept(exported, m)))
    for name, m in trained:
        w("| %s | %s | %s | %s (trained on) |" % (name, kept(before, m), kept(after_oof, m), kept(exported, m)))


def recapture_table(w, ev, before, exported, label):
    g, kind = ev["group"], ev["kind"]
    w("| source never trained on | model | screen replays accepted | synthetic prints accepted |")
    w("|---|---|---|---|")
    for name in sources.HELD_OUT_SOURCES:
        for name_of, p in (("shipped before", before), (label, exported)):
            cells = []
            for k in loso.SYNTHETIC:
                v = p[(g == name) & (kind == k)]
                cells.append("%s (%d)" % (report.pct((v > 0.5).mean()), len(v)) if len(v) else "-")
            w("| %s | %s | %s |" % (name, name_of, " | ".join(cells)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seeds", type=int, nargs="*", default=list(loso.SEEDS))
    seeds = parser.parse_args().seeds
    ev = loso.load("eval")
    before = before_scores(ev)
    z = loso.out_of_fold(ev, seeds)
    after, cal = loso.cross_fitted_scores(z, ev)
    exported = np.load(loso.final_path() + ".npz")["scores"]
    final = json.load(open(loso.final_path() + ".json"))
    shipped = final["onnx_sha256"] == loso.onnx_digest()
    label = "new, exported" if shipped else "new, exported (not shipped)"
    models = [("shipped before", before), ("new, source held out", after)]

    lines = []
    w = lines.append
    w(INTRO)
    w("")
    w("## Leave one source out, every framing")
    w("")
    protocol_table(w, models, ev, np.ones(len(ev["y"]), bool))
    w("")
    w("## Leave one source out, framed as the SDK sends a face (upright, face 0.45 of the width or more)")
    w("")
    protocol_table(w, models, ev, sdk_framing(ev))
    w("")
    w("Where 0.5 sits for each held-out source (fitted on the other sources' out-of-fold logits; "
      "score = sigmoid(a x logit + b), so 0.5 is at logit -b / a):")
    w("")
    w("| held-out source | a | b | 0.5 at logit |")
    w("|---|---|---|---|")
    for h in loso.HOLDOUTS:
        a, b = cal[h]
        w("| %s | %.3f | %.3f | %.2f |" % (SOURCE_NAMES[h], a, b, -b / a))
    w("")
    w("## Live faces kept at 0.5, every live source")
    w("")
    w("The sources never trained on are measured with the exported network; the sources it was trained "
      "on with the network that never saw them and the calibration fitted without them (their exported "
      "figure is given too, but it is no test).")
    w("")
    live_table(w, ev, before, after, exported, label)
    w("")
    w("Synthetic recaptures of the sources never trained on, at 0.5:")
    w("")
    recapture_table(w, ev, before, exported, label)
    w("")
    w("## Exported network")
    w("")
    what = ("%d networks of %d parameters (%s), their logits averaged, then score = sigmoid(%.3f x mean logit "
            "%+.3f): 0.5 at mean logit %.2f, fitted on every source's out-of-fold logits."
            % (len(final["networks"]), final["parameters"], ", ".join(final["networks"]), final["a"], final["b"],
               -final["b"] / final["a"]))
    if shipped:
        w("`engine/models/zevoranfas_sim_opt.onnx`: " + what)
    else:
        w("Not shipped: held out, it is not as good as the model shipped before on the real replays (above), "
          "so `engine/models/zevoranfas_sim_opt.onnx` stays that model. What `loso.py final` exports: " + what)
    report.finish(lines, LIMITS, REPORT)


if __name__ == "__main__":
    main()
