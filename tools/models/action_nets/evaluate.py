"""Evaluates one exported network the way the engine uses it and writes its report beside the tool
(reports/<network>.md): held-out accuracy, decisiveness at the engine's thresholds, behaviour on
faces it never saw (Yale faces, the fetched videos), and a table of samples from
../shared/datasets with the exact crop and the expected output, which the engine's tests replay.

  /usr/bin/python3 tools/models/action_nets/evaluate.py NETWORK [--model PATH]
"""
import argparse
import os
import sys
from collections import Counter, defaultdict

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import covers  # noqa: E402
import datasets  # noqa: E402
import geometry  # noqa: E402
import nets  # noqa: E402
import samples  # noqa: E402
import train  # noqa: E402
from face_finder import detection_image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPORTS = os.path.join(HERE, "reports")

# The engine's thresholds on the class-0 probability p.
EYE_PRESENT, EYE_MISSING = 0.5, 0.4          # present p > 0.5, missing p <= 0.4
MOUTH_PRESENT, MOUTH_MISSING = 0.7, 0.2      # present p > 0.7, missing p < 0.2
STATE_HIGH, STATE_LOW = 0.9, 0.1             # mouth state 0: p > 0.9; state 1: p <= 0.1
EYE_SURE = 0.8                               # have-eye and blink: the winning class above 0.8


class Net:
    def __init__(self, name, path=None):
        self.name = name
        cls = nets.NETWORKS[name][0]
        self.softmax = cls.softmax
        self.output = cls.output_name
        self.eye = cls is nets.EyeNet
        self.path = path or train.model_path(name)
        self.net = nets.opencv_net(self.path)

    def blob(self, crop):
        return geometry.gray_input(crop) if self.eye else geometry.rgb_input(crop)

    def p0(self, crops):
        """Class-0 probability of each crop (crops as the engine cuts them, any size)."""
        if not len(crops):
            return np.zeros(0)
        out = nets.run_opencv(self.net, [self.blob(c) for c in crops], self.output)
        return nets.class0_probability(out, self.softmax)


def pct(a, b):
    return "%.1f %%" % (100.0 * a / b) if b else "n/a"


# ---------------------------------------------------------------- unseen faces (Yale, videos)

def yale_views(first_pass=False):
    """Per Yale face: (subject, condition, mirrored frame, detection image, points on it, scale);
    the points once tracking has settled, or those of the frame where the face is detected."""
    faces = datasets.yale_faces()
    items = []
    for subject, cond, img in faces:
        small, scale = detection_image(cv2.flip(img, 1))
        items.append(("%s.%s" % (subject, cond), small))
    pts = datasets.photo_landmarks("yale", items, first_pass=True)
    out = []
    for (subject, cond, img), (key, small) in zip(faces, items):
        p = pts.get(key, (None, None))[0 if first_pass else 1]
        frame = cv2.flip(img, 1)
        out.append((subject, cond, frame, small, p, frame.shape[1] / float(small.shape[1])))
    return out


def video_views(name):
    """Per tracked frame of a fetched video: (index, mirrored frame, detection image, points, scale)."""
    pts, scale = datasets.video_landmarks(name)
    for i, frame in enumerate(datasets.video_frames(name)):
        if pts[i] is None:
            continue
        frame = cv2.flip(frame, 1)
        small, s = detection_image(frame)
        yield i, frame, small, pts[i], s


def full_frame_points(pts_small, scale):
    """The roads hand the detectors Info.land_mark: points scaled to the full frame, truncated."""
    return np.trunc(np.asarray(pts_small, np.float64) * scale)


def have_videos():
    return all(os.path.exists(datasets.video_path(v)) for v in datasets.VIDEOS)


# ---------------------------------------------------------------- eye networks

def eye_state(have, blink, crop):
    """The blink detector's state of one eye: None (no eye / undecided), 0, 1 or 2 (unsure)."""
    h0 = have.p0([crop])[0]
    if not (h0 >= 1 - h0 and h0 > EYE_SURE):
        return None
    q0 = blink.p0([crop])[0]
    if q0 >= 1 - q0 and q0 > EYE_SURE:
        return 0
    if 1 - q0 >= q0 and 1 - q0 > EYE_SURE:
        return 1
    return 2


def blink_events(states):
    """Blinks as the twinkle machine sees them, without its clock: agreed eye states 0 -> 1 -> 0."""
    events, phase, start = [], 0, None
    for i, s in states:
        if s is None:
            continue
        if phase == 0 and s == 0:
            phase = 1
        elif phase == 1 and s == 1:
            phase, start = 2, i
        elif phase == 2 and s == 0:
            events.append((start, i))
            phase = 1
    return events


def report_blink(lines, sample_rows):
    blink = Net("blink")
    have = Net("have_eye") if os.path.exists(train.model_path("have_eye")) else None
    task = train.BlinkTask()
    held = task.cew_split[True]
    lines.append("Held out by person (open eyes, LFW names) and by photo (closed eyes): %d CEW patches "
                 "(%d closed), never trained on." % (len(held), sum(p.closed for p in held)))
    lines.append("")
    lines.append("| CEW held-out framing | accuracy | decisive (winner > 0.8) | accuracy of decisive |")
    lines.append("|---|---|---|---|")
    for label, fn in (("engine-like box x %d-%d, y %d-%d" % (samples.CEW_BOX[0], samples.CEW_BOX[2], samples.CEW_BOX[1],
                                                             samples.CEW_BOX[3]), lambda p, r: samples.cew_engine_box(p.gray)),
                      ("random boxes around it (5 per patch)", lambda p, r: samples.cew_subbox(p.gray, r)),
                      ("whole 24 x 24 patch", lambda p, r: p.gray)):
        rng = np.random.default_rng(5)
        reps = 5 if "random" in label else 1
        crops, ys = [], []
        for p in held:
            for _ in range(reps):
                crops.append(fn(p, rng))
                ys.append(p.closed)
        q0 = blink.p0(crops)
        ys = np.array(ys)
        pred = (q0 < 0.5).astype(int)
        sure = np.maximum(q0, 1 - q0) > EYE_SURE
        lines.append("| %s | %s | %s | %s |" % (label, pct((pred == ys).sum(), len(ys)), pct(sure.sum(), len(ys)),
                                                 pct((pred == ys)[sure].sum(), sure.sum())))
    lines.append("")
    # real eyes of held-out marked-up photos, cut by the engine's boxes at the landmark network's points
    task.scenes = getattr(task, "scenes", None) or {True: train._scenes(True, with_nuaa=False)}
    crops, ys = [], []
    rng = np.random.default_rng(6)
    for sc, i, label in task.eye_labelled(True):
        if not sc.extra["net"]:
            continue
        for _ in range(3):
            c = samples.eye_box_crop(sc, rng, point_set=1)
            if c:
                crops.append(c[i])
                ys.append(label)
    q0 = blink.p0(crops)
    ys = np.array(ys)
    pred = (q0 < 0.5).astype(int)
    sure = np.maximum(q0, 1 - q0) > EYE_SURE
    lines.append("Real eyes of held-out Helen and dlib photos (labelled by the markup's eye opening: open above "
                 "0.22, closed below 0.12), cut by the blink detector's boxes at the landmark network's points, "
                 "faces 90-400 pixels wide, 3 framings each:")
    lines.append("")
    lines.append("| eyes | crops | right | decisive (winner > 0.8) | right among decisive |")
    lines.append("|---|---|---|---|---|")
    for label, m in (("open", ys == 0), ("closed", ys == 1)):
        lines.append("| %s | %d | %s | %s | %s |" % (label, m.sum(), pct((pred == ys)[m].sum(), m.sum()),
                                                    pct(sure[m].sum(), m.sum()), pct((pred == ys)[m & sure].sum(),
                                                                                      (m & sure).sum())))
    lines.append("")
    eye_sections(lines, blink, have)
    # samples: Helen eyes through the engine's box (read by tests/engine/action_nets_test.cpp)
    picked = Counter()
    for name, gray, boxes in held_out_helen_eyes():
        q0 = blink.p0([geometry.crop(gray, boxes[0])])[0]
        cls = 0 if q0 > 0.5 else 1
        if picked[cls] >= 3 or max(q0, 1 - q0) < 0.9:
            continue
        picked[cls] += 1
        sample_rows.append((name, boxes[0], None, q0))
        if sum(picked.values()) >= 6:
            break


def eye_sections(lines, blink, have):
    """The eye tables on Yale faces and, when fetched, on the test videos."""
    yale_eye_section(lines, blink, have)
    if have_videos():
        video_eye_section(lines, blink, have)


def held_out_helen_eyes():
    """(sample name, gray picture, the blink detector's two eye boxes) of held-out Helen faces."""
    for face in (f for f in datasets.helen_faces() if datasets.held_out(f.group)):
        img = datasets.image(face)
        boxes = geometry.blink_boxes(geometry.from_68(face.pts68), img.shape[1], img.shape[0])
        if boxes is None:
            continue
        yield ("helen_mouth_smile/" + os.path.basename(face.file), cv2.cvtColor(img, cv2.COLOR_BGR2GRAY),
               boxes)


def yale_eye_section(lines, blink, have):
    views = yale_views()
    rows = defaultdict(Counter)
    for subject, cond, frame, small, pts, scale in views:
        if pts is None:
            rows[cond]["no face"] += 1
            continue
        gray = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY)
        boxes = geometry.blink_boxes(full_frame_points(pts, scale), gray.shape[1], gray.shape[0])
        if boxes is None:
            rows[cond]["box unusable"] += 1
            continue
        crops = [geometry.crop(gray, b) for b in boxes]
        q0 = blink.p0(crops)
        states = [0 if q > EYE_SURE else (1 if 1 - q > EYE_SURE else 2) for q in q0]
        if have is not None:
            h0 = have.p0(crops)
            rows[cond]["have-eye refused an eye"] += int(sum(h <= EYE_SURE for h in h0))
            states = [s if h > EYE_SURE else None for s, h in zip(states, h0)]
        if states[0] == states[1] and states[0] in (0, 1):
            rows[cond]["both open" if states[0] == 0 else "both closed"] += 1
        else:
            rows[cond]["eyes disagree or unsure"] += 1
    lines.append("Yale faces (15 people, never trained on), faces found and tracked by the engine's own "
                 "detector and landmark network, eyes cut by the blink detector's boxes; a face counts as "
                 "open or closed when both eyes agree at the 0.8 threshold%s:" %
                 (" after the have-eye check" if have else ""))
    lines.append("")
    lines.append("| condition | faces | both open | both closed | disagree / unsure | have-eye refusals (eyes) |")
    lines.append("|---|---|---|---|---|---|")
    for cond in ("normal", "sleepy", "wink", "surprised", "happy", "glasses", "noglasses", "sad",
                 "leftlight", "rightlight", "centerlight"):
        c = rows[cond]
        n = sum(v for k, v in c.items() if k != "have-eye refused an eye")
        lines.append("| %s | %d | %d | %d | %d | %d |" % (cond, n, c["both open"], c["both closed"],
                                                        c["eyes disagree or unsure"] + c["no face"] + c["box unusable"],
                                                        c["have-eye refused an eye"]))
    lines.append("")


def video_eye_section(lines, blink, have):
    lines.append("Fetched videos (tests/fetch-test-data.sh), every tracked frame as the engine sees it (mirrored, "
                 "points from the detection image scaled to the full frame); blinks counted as agreed eye states "
                 "open -> closed -> open:")
    lines.append("")
    lines.append("| video | tracked frames | both open | both closed | other | have-eye refusals (eyes) | blinks (frames closed) |")
    lines.append("|---|---|---|---|---|---|---|")
    for name in datasets.VIDEOS:
        c = Counter()
        seq = []
        for i, frame, small, pts, scale in video_views(name):
            gray = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY)
            boxes = geometry.blink_boxes(full_frame_points(pts, scale), gray.shape[1], gray.shape[0])
            c["frames"] += 1
            if boxes is None:
                c["other"] += 1
                continue
            crops = [geometry.crop(gray, b) for b in boxes]
            q0 = blink.p0(crops)
            st = [0 if q > EYE_SURE else (1 if 1 - q > EYE_SURE else 2) for q in q0]
            if have is not None:
                h0 = have.p0(crops)
                c["refused"] += int(sum(h <= EYE_SURE for h in h0))
                st = [s if h > EYE_SURE else None for s, h in zip(st, h0)]
            agreed = st[0] if st[0] == st[1] and st[0] in (0, 1) else None
            c["open" if agreed == 0 else "closed" if agreed == 1 else "other"] += 1
            seq.append((i, agreed))
        ev = blink_events(seq)
        lines.append("| %s | %d | %d | %d | %d | %d | %d (%s) |" % (
            name, c["frames"], c["open"], c["closed"], c["other"], c["refused"], len(ev),
            ", ".join("%d" % a for a, _ in ev[:40]) + (" ..." if len(ev) > 40 else "")))
    lines.append("")


def report_have_eye(lines, sample_rows):
    have = Net("have_eye")
    task = train.HaveEyeTask()
    held_cew = task.cew_split[True]
    rng = np.random.default_rng(21)
    lines.append("| held-out set | crops | accepted as an eye (p0 > 0.8) |")
    lines.append("|---|---|---|")
    for label, crops in (
            ("CEW open eyes, engine-like box", [samples.cew_engine_box(p.gray) for p in held_cew if not p.closed]),
            ("CEW closed eyes, engine-like box", [samples.cew_engine_box(p.gray) for p in held_cew if p.closed])):
        p0 = have.p0(crops)
        lines.append("| %s | %d | %s |" % (label, len(crops), pct((p0 > EYE_SURE).sum(), len(crops))))
    scenes = task.scenes[True]
    eye, non, cov = [], [], []
    for sc in scenes:
        for _ in range(2):
            eye += samples.eye_box_crop(sc, rng)
            non += samples.non_eye_crops(sc, rng, 2)
            cov += samples.eye_box_crop(sc, rng, covered=True, pictures=task.pictures)
    for label, crops in (("real eyes of held-out photos, engine boxes", eye),
                         ("other face parts and background of eye-box size", non),
                         ("eyes under synthetic covers", cov)):
        p0 = have.p0(crops)
        lines.append("| %s | %d | %s |" % (label, len(crops), pct((p0 > EYE_SURE).sum(), len(crops))))
    lines.append("")
    blink = Net("blink") if os.path.exists(train.model_path("blink")) else None
    if blink is not None:
        eye_sections(lines, blink, have)
    n = 0
    for name, gray, boxes in held_out_helen_eyes():
        for b in boxes:
            sample_rows.append((name, b, None, have.p0([geometry.crop(gray, b)])[0]))
        # and a box of the same size on the cheek below (not an eye)
        x, y, w, h = boxes[0]
        cheek = (x, min(y + 2 * h, gray.shape[0] - h - 2), w, h)
        sample_rows.append((name, cheek, None, have.p0([geometry.crop(gray, cheek)])[0]))
        n += 1
        if n >= 2:
            break


# ---------------------------------------------------------------- mouth state

def report_mouth_state(lines, sample_rows):
    net = Net("mouth_state")
    task = train.MouthStateTask()
    held = task.scenes[True]
    rng = np.random.default_rng(31)
    crops, ys, agree = [], [], []
    for sc in held:
        k = 0
        while k < 5:
            c = samples.mouth_state_sample(sc, rng, flip=False)
            if c is not None:
                crops.append(c)
                ys.append(sc.mouth_open)
                agree.append(train.MouthStateTask.consistent(sc))
                k += 1
    p0 = net.p0(crops)
    ys = np.array(ys)
    agree = np.array(agree)
    pred = (p0 < 0.5).astype(int)
    decisive = (p0 > STATE_HIGH) | (p0 <= STATE_LOW)
    lines.append("Held out by photo: %d Helen faces (%d open), never trained on; each placed 5 times in a virtual "
                 "camera frame (640 x 480, 480 x 640, 360 x 288, 400 x 300, 1280 x 720, 720 x 1280, 320 x 240; "
                 "faces 23-69 %% of the shorter side) and cut by the mouth detector's box." % (len(held), sum(s.mouth_open == 1 for s in held)))
    lines.append("")
    lines.append("| measure | value |")
    lines.append("|---|---|")
    lines.append("| accuracy (class by p0 < 0.5) | %s |" % pct((pred == ys).sum(), len(ys)))
    lines.append("| closed mouths right / open mouths right | %s / %s |" % (
        pct((pred[ys == 0] == 0).sum(), (ys == 0).sum()), pct((pred[ys == 1] == 1).sum(), (ys == 1).sum())))
    lines.append("| decisive (p0 > 0.9: state 0, p0 <= 0.1: state 1) | %s |" % pct(decisive.sum(), len(ys)))
    lines.append("| decisive and right | %s of decisive |" % pct((pred == ys)[decisive].sum(), decisive.sum()))
    lines.append("| decisive and wrong, share of all | %s |" % pct((pred != ys)[decisive].sum(), len(ys)))
    lines.append("| accuracy on the %d held-out faces whose markup agrees with the label (lip gap under 8 %% "
                 "for closed, 3 %% or more for open) | %s |" % (agree.sum() // 5, pct((pred == ys)[agree].sum(), agree.sum())))
    lines.append("")
    views = yale_views()
    rows = defaultdict(Counter)
    for subject, cond, frame, small, pts, scale in views:
        box = None if pts is None else geometry.mouth_state_box(full_frame_points(pts, scale), frame.shape[1], frame.shape[0])
        if box is None:
            rows[cond]["none"] += 1
            continue
        p = net.p0([geometry.crop(frame, box)])[0]
        rows[cond]["closed" if p > STATE_HIGH else "open" if p <= STATE_LOW else "unsure"] += 1
    lines.append("Yale faces (never trained on; grey pictures), tracked by the engine's detector and landmark network:")
    lines.append("")
    lines.append("| condition | faces | state 0 closed (p0 > 0.9) | state 1 open (p0 <= 0.1) | unsure | no box |")
    lines.append("|---|---|---|---|---|---|")
    for cond in ("normal", "surprised", "happy", "sleepy", "wink", "sad", "glasses", "noglasses"):
        c = rows[cond]
        lines.append("| %s | %d | %d | %d | %d | %d |" % (cond, sum(c.values()), c["closed"], c["open"], c["unsure"], c["none"]))
    lines.append("")
    if have_videos():
        lines.append("Fetched videos, every tracked frame (mirrored, full-frame points):")
        lines.append("")
        lines.append("| video | tracked frames | state 0 closed | state 1 open | unsure | mouth actions (open runs of 4+ frames after a closed one) |")
        lines.append("|---|---|---|---|---|---|")
        for name in datasets.VIDEOS:
            c, run, runs, seen_closed = Counter(), 0, [], False
            for i, frame, small, pts, scale in video_views(name):
                box = geometry.mouth_state_box(full_frame_points(pts, scale), frame.shape[1], frame.shape[0])
                if box is None:
                    continue
                p = net.p0([geometry.crop(frame, box)])[0]
                c["n"] += 1
                if p > STATE_HIGH:
                    c["closed"] += 1
                    run, seen_closed = 0, True
                elif p <= STATE_LOW:
                    c["open"] += 1
                    if seen_closed:
                        run += 1
                        if run == 4:
                            runs.append(i)
                else:
                    c["unsure"] += 1
                    run, seen_closed = 0, False
            lines.append("| %s | %d | %d | %d | %d | %d (first frames %s) |" % (
                name, c["n"], c["closed"], c["open"], c["unsure"], len(runs), ", ".join(str(r) for r in runs[:12])))
        lines.append("")
    # samples: Helen mouths with the detector's box computed in the photo itself
    picked = Counter()
    for sc, face in zip(samples.helen_scenes(), datasets.helen_faces()):
        if not datasets.held_out(face.group):
            continue
        img = datasets.image(face)
        box = geometry.mouth_state_box(geometry.from_68(face.pts68), img.shape[1], img.shape[0])
        if box is None:
            continue
        p = net.p0([geometry.crop(img, box)])[0]
        cls = 0 if p > 0.5 else 1
        if picked[cls] >= 3 or cls != face.mouth_open or not (p > STATE_HIGH or p <= STATE_LOW):
            continue
        picked[cls] += 1
        sample_rows.append(("helen_mouth_smile/" + os.path.basename(face.file), box, None, p))
        if sum(picked.values()) >= 6:
            break


# ---------------------------------------------------------------- presence

def report_presence(name, lines, sample_rows):
    part = "mouth" if name == "mouth_exist" else "eye"
    net = Net(name)
    present_t, missing_t = (MOUTH_PRESENT, MOUTH_MISSING) if part == "mouth" else (EYE_PRESENT, EYE_MISSING)

    def verdicts(p0):
        p0 = np.asarray(p0)
        if part == "mouth":
            return np.where(p0 > present_t, 1, np.where(p0 < missing_t, 2, 0))
        return np.where(p0 > present_t, 1, np.where(p0 <= missing_t, 2, 0))

    sides = ["mouth"] if part == "mouth" else ["left_eye", "right_eye"]
    lines.append("Verdicts at the engine's thresholds: %s." % (
        "present p0 > 0.7, missing p0 < 0.2, otherwise undecided" if part == "mouth" else
        "present p0 > 0.5, missing p0 <= 0.4, otherwise undecided (each eye)"))
    lines.append("")
    lines.append("Real, uncovered faces never trained on, crops cut from the engine's detection image (longer side "
                 "300) at the landmark network's points:")
    lines.append("")
    lines.append("| faces | part | crops | present | undecided | false missing | longest run of missing frames |")
    lines.append("|---|---|---|---|---|---|---|")
    for first in (False, True):
        views = yale_views(first)
        for side in sides:
            crops, sunglasses = [], []
            for subject, cond, frame, small, pts, scale in views:
                if pts is None:
                    continue
                box = geometry.presence_box(pts, side, small.shape[1], small.shape[0])
                if box is not None:
                    # subject03's "glasses" picture shows dark sunglasses: there "missing" is right
                    (sunglasses if (subject, cond) == ("subject03", "glasses") and part == "eye" else crops).append(
                        geometry.crop(small, box))
            v = verdicts(net.p0(crops))
            label = "Yale, 11 conditions, %s" % ("first (detected) frame" if first else "tracked")
            if sunglasses:
                label += " (without subject03's dark sunglasses: %s)" % ", ".join(
                    {1: "present", 0: "undecided", 2: "missing"}[int(x)] for x in verdicts(net.p0(sunglasses)))
            lines.append("| %s | %s | %d | %s | %s | %s | - |" % (
                label, side, len(v), pct((v == 1).sum(), len(v)), pct((v == 0).sum(), len(v)), pct((v == 2).sum(), len(v))))
    if have_videos():
        for name_v in datasets.VIDEOS:
            per_side = {s: [] for s in sides}
            for i, frame, small, pts, scale in video_views(name_v):
                for side in sides:
                    box = geometry.presence_box(pts, side, small.shape[1], small.shape[0])
                    if box is not None:
                        per_side[side].append((i, geometry.crop(small, box)))
            for side in sides:
                idx = [i for i, _ in per_side[side]]
                v = verdicts(net.p0([c for _, c in per_side[side]]))
                longest, run, last = 0, 0, None
                for i, vv in zip(idx, v):
                    run = run + 1 if vv == 2 and last == i - 1 and run else (1 if vv == 2 else 0)
                    longest = max(longest, run)
                    last = i
                lines.append("| %s | %s | %d | %s | %s | %s | %d |" % (
                    name_v, side, len(v), pct((v == 1).sum(), len(v)), pct((v == 0).sum(), len(v)),
                    pct((v == 2).sum(), len(v)), longest))
    lines.append("")
    # held-out photos: uncovered and covered, per kind of cover
    task = train.PresenceTask(part)
    scenes = task.scenes[True]
    rng = np.random.default_rng(41)
    pictures = task.pictures[True]
    closed = task.closed[True]
    vis, cov = [], defaultdict(list)
    for sc in scenes:
        for _ in range(3):
            side = sides[int(rng.integers(len(sides)))]
            c = samples.presence_sample(sc, side, False, rng, pictures, closed)
            if c is not None:
                vis.append(c)
            pts = sc.point_sets[int(rng.integers(len(sc.point_sets)))]
            img, p = samples.rescale(sc, pts, rng.uniform(60, 220), rng)
            kinds = ["hand", "skin", "paper", "object", "phone"] + (["mask"] if part == "mouth" else ["dark_glasses"])
            kind = kinds[int(rng.integers(len(kinds)))]
            img, kind, share = covers.cover(img, samples.part_points(p, side), p, part, rng, pictures, kind=kind)
            box = geometry.presence_box(p, side, img.shape[1], img.shape[0])
            if share >= covers.MIN_COVERED and box is not None:
                cov[kind].append(geometry.crop(img, box))
    lines.append("Held-out photos (Helen and dlib held out by photo, NUAA by person):")
    lines.append("")
    lines.append("| crops | count | present | undecided | missing |")
    lines.append("|---|---|---|---|---|")
    v = verdicts(net.p0(vis))
    lines.append("| uncovered (with drawn closed eyes, clear glasses, near misses as in training) | %d | %s | %s | %s |" % (
        len(v), pct((v == 1).sum(), len(v)), pct((v == 0).sum(), len(v)), pct((v == 2).sum(), len(v))))
    allv = []
    for kind in sorted(cov):
        v = verdicts(net.p0(cov[kind]))
        allv.append(v)
        lines.append("| covered (>= 80 %% of the part): %s | %d | %s | %s | %s |" % (
            kind, len(v), pct((v == 1).sum(), len(v)), pct((v == 0).sum(), len(v)), pct((v == 2).sum(), len(v))))
    v = np.concatenate(allv)
    lines.append("| covered, all kinds | %d | %s | %s | %s |" % (
        len(v), pct((v == 1).sum(), len(v)), pct((v == 0).sum(), len(v)), pct((v == 2).sum(), len(v))))
    lines.append("")
    # samples: Helen photos, the part's presence box, uncovered and under a flat fill
    picked = 0
    for face in datasets.helen_faces():
        if not datasets.held_out(face.group):
            continue
        img = datasets.image(face)
        pts = geometry.from_68(face.pts68)
        side = sides[picked % len(sides)]
        box = geometry.presence_box(pts, side, img.shape[1], img.shape[0])
        if box is None:
            continue
        sample_rows.append(("helen_mouth_smile/" + os.path.basename(face.file), box, None,
                            net.p0([geometry.crop(img, box)])[0]))
        part_pts = samples.part_points(pts, side)
        mn, mx = part_pts.min(0), part_pts.max(0)
        grow = 0.35 * (mx - mn)
        fill = (int(mn[0] - grow[0]), int(mn[1] - grow[1]), int(mx[0] - mn[0] + 2 * grow[0]),
                int(mx[1] - mn[1] + 2 * grow[1]))
        colour = tuple(int(v) for v in covers.skin_colour(img, pts, np.random.default_rng(picked)))
        covered = img.copy()
        cv2.rectangle(covered, (fill[0], fill[1]), (fill[0] + fill[2] - 1, fill[1] + fill[3] - 1), colour, -1)
        sample_rows.append(("helen_mouth_smile/" + os.path.basename(face.file), box, (fill, colour),
                            net.p0([geometry.crop(covered, box)])[0]))
        picked += 1
        if picked >= 3:
            break


# ---------------------------------------------------------------- report

def write_report(name, lines, sample_rows, model_path):
    os.makedirs(REPORTS, exist_ok=True)
    cls = nets.NETWORKS[name][0]
    engine_name = nets.NETWORKS[name][1]
    head = ["# %s (engine model `%s`)" % (name, engine_name), ""]
    head.append("Model: `engine/models/%s.onnx` (%d bytes), input \"0\" %s, output \"%s\" %s." % (
        engine_name, os.path.getsize(model_path), "x".join(str(v) for v in cls.input_shape), cls.output_name,
        "two probabilities (softmax inside)" if cls.softmax else "two raw scores"))
    head.append("Written by `tools/models/action_nets/evaluate.py %s`; p0 below is the class-0 probability the "
                "engine computes." % name)
    head.append("")
    tail = ["## Samples", "",
            "Crops read from `../shared/datasets/` (path relative to it), box x, y, w, h in the photo's pixels; "
            "`fill` paints the rectangle x, y, w, h with the colour B, G, R before cutting; p0 as OpenCV's dnn "
            "computes it on the engine's input. The engine's tests replay these rows.", "",
            "| sample | box | fill | p0 |", "|---|---|---|---|"]
    for path, box, fill, p0 in sample_rows:
        f = "-" if fill is None else "%d,%d,%d,%d %d,%d,%d" % (tuple(fill[0]) + tuple(fill[1]))
        tail.append("| %s | %d,%d,%d,%d | %s | %.6f |" % ((path,) + tuple(int(v) for v in box) + (f, p0)))
    tail.append("")
    with open(os.path.join(REPORTS, "%s.md" % name), "w") as f:
        f.write("\n".join(head + ["## Results", ""] + lines + tail))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("network", choices=sorted(nets.NETWORKS))
    ap.add_argument("--tag", default="", help="evaluate an experiment's model (no report written)")
    args = ap.parse_args()
    cv2.setNumThreads(1)
    train.TAG = args.tag
    lines, rows = [], []
    if args.network == "blink":
        report_blink(lines, rows)
    elif args.network == "have_eye":
        report_have_eye(lines, rows)
    elif args.network == "mouth_state":
        report_mouth_state(lines, rows)
    else:
        report_presence(args.network, lines, rows)
    if not args.tag:
        write_report(args.network, lines, rows, train.model_path(args.network))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
