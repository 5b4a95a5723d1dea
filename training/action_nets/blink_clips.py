"""The blink action on the labelled clips (clips.py) at several frame rates, the way the field tests it:
each version of a clip goes through the action tool (the engine with its embedded networks, blink only,
timed by the clip's own time stamps) and its completions and per-frame eye states are set against the
marked closures.

  /usr/bin/python3 training/action_nets/blink_clips.py run [--tool build/tools/zevoran_action]
        [--rates 15 7.5] [--first-phase-only] [--dim] [--clips NAME...] --save FILE.json
  /usr/bin/python3 training/action_nets/blink_clips.py report AFTER.json... [--before BEFORE.json...]
        [--trained NAME...] [--out FILE.md]

Per version: closures seen (at least one closed frame kept), closures completed, completions outside
any closure, closed frames called closed (both eyes rated closed above 0.8 after the have-eye check,
as the action needs) and open frames called closed (clips.figures says which frames count).
A report reads one or more runs (the runs of networks trained without different people, each on
the clips of the people it left out, are read together) and, with --before, the runs they replace.
"""
import argparse
import csv
import io
import json
import os
import subprocess
import sys
from collections import Counter, OrderedDict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clips  # noqa: E402
from face_finder import REPO  # noqa: E402

SURE = 0.8


def run_tool(tool, path, fps):
    """Per frame of the action tool's CSV rows: (code name, have-eye l, r, P(open) l, r), -1 where not run."""
    out = subprocess.run([tool, path, "--type", "32", "--fps", "%g" % fps, "--out",
                          os.path.join(clips.CLIP_CACHE, "tool-out-%d" % os.getpid())], check=True,
                         capture_output=True, text=True).stdout

    def value(cell):
        return -1.0 if cell == "" else float(cell)

    return [(row["meaning"], value(row["left_have_eye"]), value(row["right_have_eye"]), value(row["left_open"]),
             value(row["right_open"])) for row in csv.DictReader(io.StringIO(out))]


def frame_state(have_l, have_r, open_l, open_r):
    """What the blink detector made of a frame: "closed", "open", or why neither."""
    if have_l < 0 and open_l < 0:
        return "face not accepted"
    if not (have_l > SURE and have_r > SURE):
        return "have-eye refused an eye"
    closed = [1 - open_l > SURE, 1 - open_r > SURE]
    opened = [open_l > SURE, open_r > SURE]
    if all(closed):
        return "closed"
    if all(opened):
        return "open"
    if any(closed):
        return "one eye closed, the other not"
    return "unsure"


def evaluate_version(tool, v):
    frames = run_tool(tool, v.path(), v.rate)
    n = min(len(frames), len(v.sources))
    states = [frame_state(*frames[k][1:]) for k in range(n)]
    completions = [v.sources[k] for k in range(n) if frames[k][0] == "FACE_SUCCESS"]
    out = clips.figures(v, states, completions)
    out["completions"] = completions
    return out


def rows_by_rate(results):
    """Sums over the versions of each clip and rate, in the order met."""
    rows = OrderedDict()
    for r in results:
        clips.add_up(rows, r)
    return rows


def pct(a, b):
    return "%.0f %%" % (100.0 * a / b) if b else "-"


def clip_kind(name, glasses_names):
    """The group a clip's totals go to."""
    dim = name.endswith(" (dim)")
    base = name[:-len(" (dim)")] if dim else name
    if base in glasses_names:
        kind = "glasses, webcam"
    elif base == clips.DEV_CLIP[0]:
        kind = "FOCUS development clip"
    else:
        kind = "no glasses, webcam"
    return kind + (", dim" if dim else "")


def report(before, after, trained, glasses_names):
    """Markdown table of both runs (or of one, when `before` is None), clip by clip and rate by rate,
    with totals per kind of clip and rate over the clips never trained on."""
    b_rows, a_rows = rows_by_rate(before or []), rows_by_rate(after)
    head = ["| clip | fps | versions | closures seen | completed%s | completions outside a "
            "closure | closed frames called closed | open frames called closed |" % (
                ", before -> after" if before else ""),
            "|---|---|---|---|---|---|---|---|"]
    lines = list(head)

    def line(label, rate, b, a):
        if before is None:
            return "| %s | %s | %d | %d | %d (%s) | %d | %d of %d | %d of %d |" % (
                label, rate, a["versions"], a["closures"], a["completed"], pct(a["completed"], a["closures"]),
                a["outside"], a["closed called closed"], a["closed frames"], a["open called closed"],
                a["open frames"])
        return "| %s | %s | %d | %d | %d (%s) -> **%d (%s)** | %d -> **%d** | %d -> **%d** of %d | %d -> **%d** of %d |" % (
            label, rate, a["versions"], a["closures"], b["completed"], pct(b["completed"], b["closures"]),
            a["completed"], pct(a["completed"], a["closures"]), b["outside"], a["outside"],
            b["closed called closed"], a["closed called closed"], a["closed frames"], b["open called closed"],
            a["open called closed"], a["open frames"])

    totals = OrderedDict()
    for key, a in a_rows.items():
        b = b_rows.get(key, Counter())
        clip, rate = key
        native = a["versions"] == 1
        label = clip + (" (trained on)" if clip in trained else "")
        lines.append(line(label, ("%.3g" % rate) + (" (own)" if native else ""), b, a))
        if clip not in trained:
            band = (clip_kind(clip, glasses_names), rate)
            tb, ta = totals.setdefault(band, (Counter(), Counter()))
            tb.update(b)
            ta.update(a)
    lines += ["", "Totals over the clips never trained on, by kind and rate:", ""]
    lines += [head[0].replace("| clip |", "| clips |"), head[1]]
    for (kind, rate), (b, a) in sorted(totals.items(), key=lambda item: (item[0][0], -item[0][1])):
        lines.append(line(kind, "%.3g" % rate, b, a))
    return lines


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run")
    run.add_argument("--tool", default=os.path.join(REPO, "build", "tools", "zevoran_action"))
    run.add_argument("--rates", type=float, nargs="+", default=[15, 7.5])
    run.add_argument("--first-phase-only", action="store_true")
    run.add_argument("--clips", nargs="*", help="clip names (default: all found)")
    run.add_argument("--dim", action="store_true", help="also the fetched clips as if filmed in a dim room")
    run.add_argument("--save", required=True, help="every version's figures as JSON")
    rep = sub.add_parser("report")
    rep.add_argument("runs", nargs="+", metavar="RUN.json", help="the runs to report, read together")
    rep.add_argument("--before", nargs="+", metavar="RUN.json", help="the runs they replace")
    rep.add_argument("--trained", nargs="*", metavar="NAME",
                     help="the clips the networks trained on (default: as clips.py marks them)")
    rep.add_argument("--out", help="markdown file (default: print)")
    args = ap.parse_args()
    if args.command == "report":
        def load(paths):
            out = []
            for path in paths:
                with open(path) as f:
                    out += json.load(f)
            return out

        before, after = (load(args.before) if args.before else None), load(args.runs)
        every = clips.glasses_clips() + clips.marked_clips()
        trained = set(args.trained) if args.trained is not None else {c.name for c in every if c.trained_on}
        trained |= {n + " (dim)" for n in trained}
        glasses_names = {c.name for c in clips.glasses_clips()}
        text = "\n".join(report(before, after, trained, glasses_names)) + "\n"
        if args.out:
            with open(args.out, "w") as f:
                f.write(text)
        print(text)
        return
    def wanted(name):
        return not args.clips or name in args.clips

    every = [c for c in clips.all_clips() if wanted(c.name)]
    if args.dim:  # dimmed copies are written only for the clips asked for
        every += [clips.dimmed(c) for c in clips.marked_clips() if wanted(c.name + " (dim)")]
    for clip in every:  # the versions' files first, so that runs side by side never write the same file
        for v in clips.rate_versions(clip, args.rates, not args.first_phase_only):
            v.path()
    results = []
    for clip in every:
        for v in clips.rate_versions(clip, args.rates, not args.first_phase_only):
            r = evaluate_version(args.tool, v)
            results.append(r)
            print("%-44s closures %3d completed %3d outside %2d  closed->closed %d/%d  open->closed %d/%d  missed %s"
                  % (v.label(), r["closures"], r["completed"], r["outside"], r["stats"].get("closed called closed", 0),
                     r["stats"].get("closed frames", 0), r["stats"].get("open called closed", 0),
                     r["stats"].get("open frames", 0), r["missed"][:6]), flush=True)
    with open(args.save, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
