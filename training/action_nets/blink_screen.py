"""Screens candidate eye networks on the labelled clips without building the engine: the blink action
replayed in Python on every version of every clip (clips.py), from eye crops cut once per source frame
at the points of the engine's face finder (tracked at the clip's own rate), with the whole-face gate's
eye and mouth presence verdicts and the twinkle machine's eight-second budget and 60-frame run limit.
The tracker at a lower rate differs a little from this, so blink_clips.py (the engine itself) gives the
figures that count; this is for choosing between checkpoints, and for the rule's own ceiling: the
closures the action could complete at all if every frame were rated as marked.

  /usr/bin/python3 training/action_nets/blink_screen.py [--blink ONNX] [--have-eye ONNX]
        [--rates 15 10 6] [--ceiling] [--dim] [--clips NAME...]
"""
import argparse
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clips  # noqa: E402
import datasets  # noqa: E402
import geometry  # noqa: E402
import nets  # noqa: E402
from face_finder import FaceFinder, detection_image  # noqa: E402

SURE = 0.8
BUDGET_MS = 8000.0
RUN_LIMIT = 60
EYE_PRESENT, EYE_MISSING = 0.5, 0.4
MOUTH_PRESENT, MOUTH_MISSING = 0.7, 0.2


def clip_frames(clip):
    """Per source frame of the clip: 24 x 24 gray eye inputs (2 x 24 x 24, or None without usable
    boxes) and the presence verdicts (mouth, eyes) of the whole-face gate (None without a face).
    Cached under training/.cache/action_nets/clips/."""
    os.makedirs(clips.CLIP_CACHE, exist_ok=True)
    key = datasets._cache_key(clip.name, clip.frames, "screen1")
    path = os.path.join(clips.CLIP_CACHE, "screen_%s_%s.npz" % (clip.name, key))
    if os.path.exists(path):
        d = np.load(path)
        return d["eyes"], d["ok"], d["gate"]
    finder = FaceFinder()
    eye_net = nets.opencv_net(os.path.join(datasets.models_dir(), "eye_exist.onnx"))
    mouth_net = nets.opencv_net(os.path.join(datasets.models_dir(), "mouth_exist.onnx"))
    eyes, ok, gate = [], [], []
    cap = cv2.VideoCapture(clip.path)
    while True:
        got, frame = cap.read()
        if not got:
            break
        mirrored = cv2.flip(frame, 1)
        small, scale = detection_image(mirrored)
        pts = finder.update(small)
        crops = np.zeros((2, 24, 24), np.uint8)
        good, verdicts = False, (0, 0)
        if pts is not None:
            verdicts = presence_verdicts(small, pts, eye_net, mouth_net)
            gray = cv2.cvtColor(mirrored, cv2.COLOR_BGR2GRAY)
            boxes = geometry.blink_boxes(np.trunc(pts * scale), gray.shape[1], gray.shape[0])
            if boxes is not None:
                good = True
                for k, b in enumerate(boxes):
                    crops[k] = cv2.resize(geometry.crop(gray, b), (24, 24), interpolation=cv2.INTER_LINEAR)
        eyes.append(crops)
        ok.append(good)
        gate.append(verdicts if pts is not None else (-1, -1))
    cap.release()
    eyes, ok, gate = np.array(eyes), np.array(ok), np.array(gate)
    np.savez(path, eyes=eyes, ok=ok, gate=gate)
    return eyes, ok, gate


def presence_verdicts(small, pts, eye_net, mouth_net):
    """isMouthExist and isEyeExist on the detection image: 1 present, 2 missing, 0 undecided."""
    def p0(net, box):
        out = nets.run_opencv(net, [geometry.rgb_input(geometry.crop(small, box))], "63")
        return float(nets.class0_probability(out, False)[0])

    box = geometry.presence_box(pts, "mouth", small.shape[1], small.shape[0])
    mouth = 0
    if box is not None:
        p = p0(mouth_net, box)
        mouth = 1 if p > MOUTH_PRESENT else 2 if p < MOUTH_MISSING else 0
    sides = []
    for side in ("left_eye", "right_eye"):
        box = geometry.presence_box(pts, side, small.shape[1], small.shape[0])
        if box is None:
            sides.append(0)
            continue
        p = p0(eye_net, box)
        sides.append(1 if p > EYE_PRESENT else 2 if p <= EYE_MISSING else 0)
    eyes = 1 if sides == [1, 1] else 2 if 2 in sides else 0
    return mouth, eyes


class WholeFaceGate:
    """The action road's whole-face gate on the presence verdicts of successive frames."""

    def __init__(self):
        self.mouth_miss = self.eye_miss = self.refuse = 0

    def passes(self, mouth, eyes):
        if mouth == 2:
            self.mouth_miss += 1
            if self.mouth_miss - 1 >= 3:
                self.refuse = 3
            return False
        if eyes == 2:
            self.eye_miss += 1
            if self.eye_miss - 1 >= 2:
                self.refuse = 3
            return False
        self.mouth_miss = self.eye_miss = 0
        if self.refuse >= 1:
            self.refuse -= 1
            return False
        return mouth == 1 and eyes == 1


class Twinkle:
    """TwinkleDetectorThreeState: two changes of the agreed eye state within the budget."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.mode, self.changes, self.start, self.last, self.repeat = -1, 0, None, 2, 0

    def update(self, state, t):
        """True on the frame that completes a blink in time."""
        if self.start is None:
            self.start = t
        if state == self.last:
            run = self.repeat
            self.repeat += 1
            if run >= RUN_LIMIT:
                self.reset()
                return False
        else:
            self.last, self.repeat = state, 0
        if self.mode == -1:
            self.mode = state
        elif self.mode != state:
            self.mode = state
            self.changes += 1
        if self.changes < 2:
            return False
        in_time = t - self.start < BUDGET_MS
        self.reset()
        return in_time


def eye_states(blink, have, eyes, ok):
    """Per source frame: 0 both open, 1 both closed, 2 anything else rated, -1 no usable boxes."""
    n = len(eyes)
    flat = eyes.reshape(n * 2, 1, 24, 24).astype(np.float32) * geometry.EYE_SCALE
    h0 = nets.run_opencv(have, flat, "8")[:, 0].reshape(n, 2)
    q0 = nets.run_opencv(blink, flat, "8")[:, 0].reshape(n, 2)
    out = np.full(n, 2)
    present = (h0 > SURE).all(1)
    out[present & (q0 > SURE).all(1)] = 0
    out[present & ((1 - q0) > SURE).all(1)] = 1
    out[~ok] = -1
    return out


def replay(version, states, gate):
    """The blink action over one version: source frames of the completions, and per kept frame the
    state the detector saw (None where the face failed the gate)."""
    twinkle, wholeface = Twinkle(), WholeFaceGate()
    done, seen = [], []
    for k, i in enumerate(version.sources):
        t = k * 1000.0 / version.rate
        mouth, eyes = gate[i]
        if mouth < 0 or not wholeface.passes(mouth, eyes):
            seen.append(None)
            continue
        s = states[i]
        seen.append(s)
        if s == -1:
            twinkle.reset()
        elif s in (0, 1) and twinkle.update(s, t):
            done.append(i)
            twinkle = Twinkle()  # the next action gets a new detector
    return done, seen


STATE_NAMES = {0: "open", 1: "closed", 2: "unsure", -1: "no usable eye boxes", None: "face not accepted"}


def screen(versions, states_of, gate_of):
    rows = {}
    for v in versions:
        done, seen = replay(v, states_of[v.clip.name], gate_of[v.clip.name])
        clips.add_up(rows, clips.figures(v, [STATE_NAMES[s] for s in seen], done))
    return rows


def print_rows(rows, title):
    print(title)
    print("%-24s %6s %4s %9s %9s %7s %14s %14s %8s" % ("clip", "fps", "ver", "closures", "completed", "outside",
                                                     "closed->closed", "open->closed", "seen"))
    for (name, rate), r in rows.items():
        print("%-24s %6.3g %4d %9d %9d %7d %9d/%-5d %8d/%-5d %8d" % (
            name, rate, r["versions"], r["closures"], r["completed"], r["outside"], r["closed called closed"],
            r["closed frames"], r["open called closed"], r["open frames"], r["closures called closed"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--blink", default=os.path.join(datasets.models_dir(), "ncnn_blink_proto.onnx"))
    ap.add_argument("--have-eye", default=os.path.join(datasets.models_dir(), "ncnn_havEye_proto.onnx"))
    ap.add_argument("--rates", type=float, nargs="+", default=[15, 10, 6])
    ap.add_argument("--ceiling", action="store_true", help="also replay the marked states themselves")
    ap.add_argument("--dim", action="store_true", help="also the fetched clips as if filmed in a dim room")
    ap.add_argument("--clips", nargs="*", help="clip names (default: all found)")
    args = ap.parse_args()
    cv2.setNumThreads(1)
    blink, have = nets.opencv_net(args.blink), nets.opencv_net(args.have_eye)
    versions, states_of, gate_of, marked_of = [], {}, {}, {}
    def wanted(name):
        return not args.clips or name in args.clips

    every = [c for c in clips.all_clips() if wanted(c.name)]
    if args.dim:
        every += [clips.dimmed(c) for c in clips.marked_clips() if wanted(c.name + " (dim)")]
    for clip in every:
        eyes, ok, gate = clip_frames(clip)
        states_of[clip.name] = eye_states(blink, have, eyes, ok)
        gate_of[clip.name] = gate
        marked_of[clip.name] = np.where(ok, clip.closed()[:len(ok)], -1)
        versions += clips.rate_versions(clip, args.rates)
    print_rows(screen(versions, states_of, gate_of), "networks %s, %s" % (args.blink, args.have_eye))
    if args.ceiling:
        always = {name: np.array([(1, 1)] * len(g)) for name, g in gate_of.items()}
        print_rows(screen(versions, marked_of, always), "\nthe rule's ceiling: every frame rated as marked")


if __name__ == "__main__":
    main()
