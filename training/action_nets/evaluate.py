"""Evaluates one exported network the way the engine uses it and writes its report beside the tool
(reports/<network>.md): held-out accuracy, decisiveness at the engine's thresholds, behaviour on
faces it never saw (Yale faces, the fetched videos), and a table of samples from
../shared/datasets with the exact crop and the expected output, which the engine's tests replay.

  /usr/bin/python3 training/action_nets/evaluate.py NETWORK [--model PATH]
"""
import argparse
import os
import sys
from collections import Counter, OrderedDict, defaultdict

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blink_screen  # noqa: E402
import clips  # noqa: E402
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

class EyeRater:
    """The blink detector's two networks together: per crop the state the detector gives an eye."""

    def __init__(self, blink_path=None, have_path=None):
        self.blink = Net("blink", blink_path)
        self.have = Net("have_eye", have_path)

    def states(self, crops):
        """Per crop: None (have-eye refused it), 0 open, 1 closed, 2 unsure (winner not above 0.8)."""
        if not len(crops):
            return []
        h0, q0 = self.have.p0(crops), self.blink.p0(crops)
        return [None if not h > EYE_SURE else 0 if q > EYE_SURE else 1 if 1 - q > EYE_SURE else 2
                for h, q in zip(h0, q0)]

    def frame_states(self, pairs):
        """Per pair of eye crops (one frame): 1 both closed, 0 both open, 2 anything else."""
        st = self.states([c for pair in pairs for c in pair])
        out = []
        for k in range(len(pairs)):
            a, b = st[2 * k], st[2 * k + 1]
            out.append(a if a == b and a in (0, 1) else 2)
        return np.array(out, int)


def raters(before_dir):
    """The current eye networks and, when `before_dir` holds them, the previous ones."""
    def current(name):
        """An experiment's model when it has one, else the engine's."""
        path = train.model_path(name)
        return path if os.path.exists(path) else os.path.join(datasets.models_dir(), nets.NETWORKS[name][1] + ".onnx")

    now = EyeRater(current("blink"), current("have_eye"))
    before = None
    if before_dir:
        before = EyeRater(os.path.join(before_dir, nets.NETWORKS["blink"][1] + ".onnx"),
                          os.path.join(before_dir, nets.NETWORKS["have_eye"][1] + ".onnx"))
    return now, before


def change(before, after, text=str):
    """One cell: the previous figure, an arrow and the current one (or the current one alone)."""
    return text(after) if before is None else "%s -> **%s**" % (text(before), text(after))


def held_out_helen_eyes():
    """(sample name, gray picture, the blink detector's two eye boxes) of held-out Helen faces."""
    for face in (f for f in datasets.helen_faces() if datasets.held_out(f.group)):
        img = datasets.image(face)
        boxes = geometry.blink_boxes(geometry.from_68(face.pts68), img.shape[1], img.shape[0])
        if boxes is None:
            continue
        yield ("helen_mouth_smile/" + os.path.basename(face.file), cv2.cvtColor(img, cv2.COLOR_BGR2GRAY),
               boxes)


def yale_eye_pairs():
    """Per Yale face (never trained on): (condition, the two eye crops or None)."""
    out = []
    for subject, cond, frame, small, pts, scale in yale_views():
        boxes = None if pts is None else geometry.blink_boxes(full_frame_points(pts, scale), frame.shape[1],
                                                              frame.shape[0])
        gray = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY)
        out.append((cond, None if boxes is None else [geometry.crop(gray, b) for b in boxes]))
    return out


def nuaa_eye_pairs():
    """Per held-out NUAA live frame: (glasses, closed, the two eye crops)."""
    out = []
    for sc in train.nuaa_labelled_scenes():
        if not datasets.held_out(sc.group):
            continue
        gray = cv2.cvtColor(sc.image, cv2.COLOR_BGR2GRAY)
        boxes = geometry.blink_boxes(sc.point_sets[0], gray.shape[1], gray.shape[0])
        if boxes is not None:
            out.append((sc.extra["glasses"], sc.extra["closed"], [geometry.crop(gray, b) for b in boxes]))
    return out


def labelled_clip_frames(dim=True):
    """(clip, its source frames' eye inputs, usable) for every labelled clip at its own rate, and the
    fetched ones again as if filmed in a dim room."""
    every = clips.all_clips()
    if dim:
        every += [clips.dimmed(c) for c in clips.marked_clips()]
    out = []
    for clip in every:
        eyes, ok, gate = blink_screen.clip_frames(clip)
        out.append((clip, eyes, ok & (gate[:, 0] >= 0)))
    return out


def labelled_clip_groups(dim=True):
    """labelled_clip_frames as (label, clips' frames) rows: one row a clip, except the glasses clips,
    taken together as those of the people trained on and those of the people never trained on."""
    rows = OrderedDict()
    for clip, eyes, ok in labelled_clip_frames(dim):
        if clip.states is None:
            label = "%s, %.3g fps%s (%s)" % (clip.name, clip.fps, ", trained on" if clip.trained_on else "",
                                           clip.notes)
        else:
            label = "%s, %s, 30 fps (glasses, black frames or thin rims, webcam)" % (
                clips.GLASSES_CLIPS, "people trained on" if clip.trained_on else "%s, never trained on" % clip.person)
        rows.setdefault(label, []).append((clip, eyes, ok))
    return rows


def clip_frame_states(rater, eyes, ok):
    """Per source frame: 1 both closed, 0 both open, 2 other, -1 no usable crops."""
    pairs = [[e[0], e[1]] for e in eyes]
    st = rater.frame_states(pairs)
    st[~ok] = -1
    return st


def clip_figures(clip, st):
    """Closed frames called closed, open frames (outside every closure's window) called closed and
    closures with a frame called closed, at the clip's own rate."""
    version = clips.Version(clip, clip.fps)
    names = {0: "open", 1: "closed", 2: "unsure", -1: "no face"}
    return clips.figures(version, [names[int(s)] for s in st[:len(version.sources)]], [])


def eye_state_table(lines, now, before):
    """Where the action's eye states come from: both eyes called closed (as the action needs), on
    open eyes and on closed eyes of faces and clips never trained on, before and after."""
    lines.append("Both eyes called closed (each accepted by have-eye and rated closed above 0.8, as the action "
                 "needs), per frame%s. Open frames of the glasses clips are those labelled open (lowered lids "
                 "included); of the other clips those outside every closure's window (from the frame before a "
                 "closure to a second after it; the development clip's labels run up to two frames ahead of its "
                 "pictures), so the per-closure column is the fairer one there." %
                 (", before -> after" if before else ""))
    lines.append("")
    lines.append("| faces | open frames called closed | closed frames called closed | closures with a frame "
                 "called closed |")
    lines.append("|---|---|---|---|")
    pairs = yale_eye_pairs()
    for label, conds, closed in (("Yale, 15 people, 9 open-eyed conditions", YALE_OPEN, False),
                                 ("Yale, sleepy (eyes shut)", ("sleepy",), True)):
        sel = [p for c, p in pairs if c in conds and p is not None]
        n_missing = sum(1 for c, p in pairs if c in conds and p is None)
        cnt = [int((r.frame_states(sel) == 1).sum()) for r in ((before, now) if before else (now,))]
        cell = change(cnt[0] if before else None, cnt[-1]) + " of %d" % len(sel)
        cell += " (%d without usable eye boxes)" % n_missing if n_missing else ""
        lines.append("| %s | %s | %s | - |" % (label, "-" if closed else cell, cell if closed else "-"))
    nuaa = nuaa_eye_pairs()
    for label, glasses in (("NUAA live frames, held-out person, glasses", True),
                           ("NUAA live frames, held-out person, no glasses", False)):
        cells = []
        for closed in (False, True):
            sel = [p for g, c, p in nuaa if g == glasses and c == closed]
            cnt = [int((r.frame_states(sel) == 1).sum()) for r in ((before, now) if before else (now,))]
            cells.append(change(cnt[0] if before else None, cnt[-1]) + " of %d" % len(sel))
        lines.append("| %s | %s | %s | - |" % (label, cells[0], cells[1]))
    for label, group in labelled_clip_groups().items():
        sums = []
        for r in ((before, now) if before else (now,)):
            total = Counter()
            for clip, eyes, ok in group:
                total.update(clip_figures(clip, clip_frame_states(r, eyes, ok))["stats"])
                total["closures"] += len(clip.closures)
            sums.append(total)
        f0, f1 = sums[0], sums[-1]

        def cell(key, total):
            return change(f0.get(key, 0) if before else None, f1.get(key, 0)) + " of %d" % f1.get(total, 0)

        lines.append("| %s | %s | %s | %s |" % (
            label, cell("open called closed", "open frames"), cell("closed called closed", "closed frames"),
            cell("closures called closed", "closures")))
    lines.append("")


YALE_OPEN = ("normal", "happy", "sad", "surprised", "glasses", "noglasses", "leftlight", "rightlight",
             "centerlight")


def report_blink(lines, sample_rows, before_dir=None):
    now, before = raters(before_dir)
    blink = now.blink
    task = train.BlinkTask()
    held = task.cew_split[True]
    lines.append("Held out by person (open eyes, LFW names) and by photo (closed eyes): %d CEW patches "
                 "(%d closed), never trained on%s." % (len(held), sum(p.closed for p in held),
                                                       "; before -> after" if before else ""))
    lines.append("")
    lines.append("| CEW held-out framing | accuracy | decisive (winner > 0.8) | accuracy of decisive |")
    lines.append("|---|---|---|---|")

    def accuracy(net, crops, ys):
        q0 = net.p0(crops)
        pred = (q0 < 0.5).astype(int)
        sure = np.maximum(q0, 1 - q0) > EYE_SURE
        return [(pred == ys).sum() / len(ys), sure.sum() / len(ys), (pred == ys)[sure].sum() / max(sure.sum(), 1)]

    def cells(crops, ys):
        a = accuracy(blink, crops, ys)
        b = accuracy(before.blink, crops, ys) if before else [None] * 3
        return [change(y, x, lambda v: "%.1f %%" % (100 * v)) for y, x in zip(b, a)]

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
        lines.append("| %s | %s |" % (label, " | ".join(cells(crops, np.array(ys)))))
    lines.append("")
    # real eyes of held-out marked-up photos, cut by the engine's boxes at the landmark network's points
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
    ys = np.array(ys)
    lines.append("Real eyes of held-out Helen and dlib photos (labelled by the markup's eye opening: open above "
                 "0.22, closed below 0.12), cut by the blink detector's boxes at the landmark network's points, "
                 "faces 90-400 pixels wide, 3 framings each:")
    lines.append("")
    lines.append("| eyes | crops | right | decisive (winner > 0.8) | right among decisive |")
    lines.append("|---|---|---|---|---|")
    for label, m in (("open", ys == 0), ("closed", ys == 1)):
        sel = [c for c, k in zip(crops, m) if k]
        lines.append("| %s | %d | %s |" % (label, m.sum(), " | ".join(cells(sel, ys[m]))))
    lines.append("")
    eye_state_table(lines, now, before)
    yale_eye_section(lines, now)
    blink_action_section(lines)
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


def include_report(lines, name, missing):
    """The lines of reports/<name> (written by blink_clips.py report), or a note of how to make them."""
    path = os.path.join(REPORTS, name)
    if os.path.exists(path):
        with open(path) as f:
            lines += f.read().rstrip("\n").split("\n")
    else:
        lines.append(missing)
    lines.append("")


def blink_action_section(lines):
    """The blink action on the labelled clips at several frame rates: the engine's figures (written by
    blink_clips.py report into reports/blink_action.md and reports/blink_action_by_person.md) and the
    rule's own ceiling."""
    lines.append("### The blink action at several frame rates")
    lines.append("")
    lines.append("Each labelled clip at its own rate and, by dropping frames, as a camera at 15 and 7.5 frames "
                 "a second would give it (every starting frame: a 30 fps clip makes 2 and 4 versions); each "
                 "version run through `build/tools/zevoran_action --type 32`, the engine timed by the clip's "
                 "own time stamps. A closure (of the glasses clips: a blink, the frames from the lids' first "
                 "move to their last that hold a closed frame) counts when at least one of its shut frames is "
                 "kept; a completion belongs to it when it comes from the frame before it to a second after it. "
                 "Closed frames are those labelled shut; open frames of the glasses clips those labelled open "
                 "(lowered lids included), of the other clips those outside every closure's window. Frames "
                 "without a label (a few at the ends of the glasses clips) are judged neither way.")
    lines.append("")
    lines.append("Held out by person: the nine people of the glasses clips in three groups (000003M, 000005M, "
                 "000009M; 000011M, 000013F, 000015F; 000017F, 000019F, 000007M), both eye networks trained "
                 "once without each group and run through the engine on that group's clips only; before: the "
                 "previous have-eye of each group with the same blink network.")
    lines.append("")
    include_report(lines, "blink_action_by_person.md", "(not measured: see README.md, validation by person)")
    lines.append("The shipped networks (trained on the glasses clips of all people but %s) on every clip, "
                 "before -> after:" % clips.TEST_PERSON)
    lines.append("")
    include_report(lines, "blink_action.md", "(not measured: run blink_clips.py run with the previous and the "
                   "current tool, then blink_clips.py report)")
    versions, marked_of, always = [], {}, {}
    for clip in clips.all_clips():
        eyes, ok, gate = blink_screen.clip_frames(clip)
        marked_of[clip.name] = np.where(ok, clip.closed()[:len(ok)], -1)
        always[clip.name] = np.array([(1, 1)] * len(gate))
        versions += clips.rate_versions(clip, [15, 7.5])
    rows = blink_screen.screen(versions, marked_of, always)
    lines.append("The rule's own ceiling: the same versions with every frame rated exactly as marked (a Python copy "
                 "of the twinkle machine: two changes of the agreed state within 8 seconds of the attempt's first "
                 "frame, the attempt started over after 60 repeats of one state; every frame not labelled shut "
                 "rated open, the lids' way down and up too, which completes a blink soonest). A closure that comes more than 8 seconds after the previous "
                 "completion, and the second of two blinks whose open frames between them were all dropped, cannot "
                 "count, whatever the networks see; nor, through the engine, a blink under way before it has "
                 "found the face. Totals over the glasses clips:")
    lines.append("")
    lines.append("| clip | fps | closures seen | completable |")
    lines.append("|---|---|---|---|")
    glasses = {c.name for c in clips.glasses_clips()}
    totals = OrderedDict()
    for (name, rate), r in rows.items():
        if name in glasses:
            t = totals.setdefault("%s (all %d clips)" % (clips.GLASSES_CLIPS, len(glasses)), OrderedDict())
            t.setdefault(rate, Counter()).update(r)
        else:
            totals.setdefault(name, OrderedDict())[rate] = r
    for name, by_rate in totals.items():
        for rate, r in by_rate.items():
            lines.append("| %s | %.3g | %d | %d (%s) |" % (name, rate, r["closures"], r["completed"],
                                                         pct(r["completed"], r["closures"])))
    lines.append("")


def yale_eye_section(lines, rater):
    rows = defaultdict(Counter)
    for cond, pair in yale_eye_pairs():
        if pair is None:
            rows[cond]["no usable eye boxes"] += 1
            continue
        st = rater.states(pair)
        rows[cond]["have-eye refused an eye"] += sum(s is None for s in st)
        if st[0] == st[1] and st[0] in (0, 1):
            rows[cond]["both open" if st[0] == 0 else "both closed"] += 1
        else:
            rows[cond]["eyes disagree or unsure"] += 1
    lines.append("Yale faces (15 people, never trained on), faces found and tracked by the engine's own "
                 "detector and landmark network, eyes cut by the blink detector's boxes; a face counts as "
                 "open or closed when both eyes agree at the 0.8 threshold after the have-eye check:")
    lines.append("")
    lines.append("| condition | faces | both open | both closed | disagree / unsure | have-eye refusals (eyes) |")
    lines.append("|---|---|---|---|---|---|")
    for cond in ("normal", "sleepy", "wink") + YALE_OPEN[1:]:
        c = rows[cond]
        n = c["both open"] + c["both closed"] + c["eyes disagree or unsure"] + c["no usable eye boxes"]
        lines.append("| %s | %d | %d | %d | %d | %d |" % (cond, n, c["both open"], c["both closed"],
                                                        c["eyes disagree or unsure"] + c["no usable eye boxes"],
                                                        c["have-eye refused an eye"]))
    lines.append("")


def report_have_eye(lines, sample_rows, before_dir=None):
    now, before = raters(before_dir)
    have = now.have
    task = train.HaveEyeTask()
    held_cew = task.cew_split[True]
    rng = np.random.default_rng(21)
    lines.append("| held-out set | crops | accepted as an eye (p0 > 0.8)%s |" % (", before -> after" if before else ""))
    lines.append("|---|---|---|")

    def row(label, crops):
        a = (have.p0(crops) > EYE_SURE).sum() / max(len(crops), 1)
        b = (before.have.p0(crops) > EYE_SURE).sum() / max(len(crops), 1) if before else None
        lines.append("| %s | %d | %s |" % (label, len(crops), change(b, a, lambda v: "%.1f %%" % (100 * v))))

    row("CEW open eyes, engine-like box", [samples.cew_engine_box(p.gray) for p in held_cew if not p.closed])
    row("CEW closed eyes, engine-like box", [samples.cew_engine_box(p.gray) for p in held_cew if p.closed])
    scenes = task.scenes[True]
    eye, non, cov = [], [], []
    for sc in scenes:
        for _ in range(2):
            eye += samples.eye_box_crop(sc, rng)
            non += samples.non_eye_crops(sc, rng, 2)
            cov += samples.eye_box_crop(sc, rng, covered=True, pictures=task.pictures)
    row("real eyes of held-out photos, engine boxes", eye)
    row("other face parts and background of eye-box size", non)
    row("eyes under synthetic covers", cov)
    nuaa = nuaa_eye_pairs()
    for glasses in (True, False):
        for closed in (False, True):
            row("NUAA held-out person, %s, eyes %s" % ("glasses" if glasses else "no glasses",
                                                       "closed" if closed else "open"),
                [c for g, cl, p in nuaa if g == glasses and cl == closed for c in p])
    for label, group in labelled_clip_groups().items():
        for state, what in ((0, "open"), (1, "closed")):
            crops = []
            for clip, eyes, ok in group:
                sel = ok & (clips.marked_states(clip)[:len(ok)] == state)
                crops += [e for pair in eyes[sel] for e in pair]
            row("%s, eyes of %s frames" % (label, what), crops)
    lines.append("")
    yale_eye_section(lines, now)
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
    head.append("Written by `training/action_nets/evaluate.py %s`; p0 below is the class-0 probability the "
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
    ap.add_argument("--before", help="eye networks: a folder with the previous models, shown beside the current ones")
    args = ap.parse_args()
    cv2.setNumThreads(1)
    train.TAG = args.tag
    lines, rows = [], []
    if args.network == "blink":
        report_blink(lines, rows, args.before)
    elif args.network == "have_eye":
        report_have_eye(lines, rows, args.before)
    elif args.network == "mouth_state":
        report_mouth_state(lines, rows)
    else:
        report_presence(args.network, lines, rows)
    if not args.tag:
        write_report(args.network, lines, rows, train.model_path(args.network))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
