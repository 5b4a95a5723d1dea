"""Trains one of the action road's five networks and exports it to engine/models/<name>.onnx.

  /usr/bin/python3 training/action_nets/train.py NETWORK [--epochs N] [--seed S] [--no-export]

NETWORK: have_eye, blink, mouth_state, eye_exist, mouth_exist. One thread per job; the data stays in
../shared/datasets and is read in place. Checkpoints go to training/.cache/action_nets/.
"""
import argparse
import os
import sys
import time

import cv2
import numpy as np
import torch
import torch.nn as nn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clips  # noqa: E402
import datasets  # noqa: E402
import geometry  # noqa: E402
import nets  # noqa: E402
import samples  # noqa: E402
from face_finder import REPO  # noqa: E402


def split(items, key, held):
    return [it for it in items if datasets.held_out(key(it)) == held]


def read_names(path):
    """The names listed in a text file, one a line ("#" starts a comment); none when it is absent."""
    if not os.path.exists(path):
        return set()
    with open(path) as f:
        return {ln.split("#", 1)[0].strip() for ln in f} - {""}


class Task:
    """Data and targets of one network. Class 0 is always the class the engine names first."""
    name = ""
    net_class = None
    class_weight = (1.0, 1.0)
    epoch_size = 16000
    epochs = 14
    label_smoothing = 0.0

    def batch_source(self, rng, n, train):
        raise NotImplementedError

    def tensor(self, crops):
        if self.net_class is nets.EyeNet:
            return torch.from_numpy(np.stack([geometry.gray_input(c)[0] for c in crops]))
        return torch.from_numpy(np.stack([geometry.rgb_input(c)[0] for c in crops]))


def _scenes(held, with_nuaa=True):
    finder = None
    helen = split(samples.helen_scenes(finder), lambda s: s.group, held)
    dlib = split(samples.dlib_scenes(finder), lambda s: s.group, held)
    out = helen + dlib
    if with_nuaa:
        out += split(samples.nuaa_scenes("ClientRaw", 3), lambda s: s.group, held)
        out += split(samples.nuaa_scenes("ImposterRaw", 6), lambda s: s.group, held)
    return out


class CewTask(Task):
    net_class = nets.EyeNet
    held_people = None  # people of the glasses clips kept out (default: as clips.py marks the clips)

    def __init__(self):
        self.cew = datasets.cew_patches()
        self.cew_split = {True: split(self.cew, lambda p: p.group, True),
                          False: split(self.cew, lambda p: p.group, False)}


def nuaa_labelled_scenes():
    """NUAA's live frames for the eye networks, each with extra["closed"] from labels/nuaa_closed.txt;
    the frames of labels/nuaa_unsure.txt are left out."""
    closed = read_names(os.path.join(clips.LABELS, "nuaa_closed.txt"))
    unsure = read_names(os.path.join(clips.LABELS, "nuaa_unsure.txt"))
    out = []
    for sc in samples.nuaa_eye_scenes():
        name = os.path.basename(sc.extra["path"])
        if name not in unsure:
            sc.extra["closed"] = int(name in closed)
            out.append(sc)
    return out


def glasses_scenes(held_people=None):
    """{held: scenes} of the clips of people wearing glasses: held are the clips of `held_people`, or
    when it is None those clips.py marks as not trained on."""
    out = {True: [], False: []}
    for clip in clips.glasses_clips():
        held = clip.person in held_people if held_people is not None else not clip.trained_on
        out[held] += samples.video_eye_scenes(clip, open_step=2)
    return out


def lens_eye_scene(scenes, rng):
    """A scene of the glasses clips, shut and open eyes drawn alike: (scene, 1 closed or 0 open)."""
    closed = rng.random() < 0.5
    pool = [sc for sc in scenes if sc.extra["closed"] == closed] or scenes
    sc = pool[int(rng.integers(len(pool)))]
    return sc, sc.extra["closed"]


def pasted_eye(scene, cew_pool, closed, rng, glasses=0.2):
    """One engine-framed eye crop of `scene` with CEW eyes (closed or open) drawn over both eyes."""
    pats = [p for p in (cew_pool[int(rng.integers(len(cew_pool)))] for _ in range(40)) if p.closed == closed][:2]
    if len(pats) < 2:
        return None
    crops = samples.eye_box_crop(scene, rng, pasted=[p.gray for p in pats], glasses=glasses)
    return crops[int(rng.integers(2))] if crops else None


class BlinkTask(CewTask):
    """Class 0 open, class 1 closed, from six sources (shares below):
    - cew: CEW patches framed like the engine's eye box;
    - photos: real eyes of the marked-up photos cut by the engine's boxes, labelled by the markup's
      eye opening (open above 0.22, closed below 0.12);
    - pasted: CEW patches drawn over the real eyes of those photos and of NUAA's webcam frames
      (glasses, light from behind), cut by the engine's boxes;
    - nuaa: NUAA's live webcam frames as they are: open eyes, and the closed ones of
      labels/nuaa_closed.txt;
    - video: the frames of the labelled training clips (clips.py): closed frames, some mixed with a
      neighbouring frame as a longer exposure would catch them, and open frames away from any closure;
    - glasses: the frames of the webcam clips of people wearing glasses (clips.glasses_clips), real
      eyes shut behind lenses and open ones (lowered lids included, as labelled), the lids' way down
      and up left out; the clips' people of `held_people` are kept for the held-out set.
    Every source goes through the usual light changes; with chance `hard` also dim light, glare,
    motion blur and few pixels, drawn clear glasses with chance `glasses`, and with chance `lens` the
    crop as seen through a lens (a rim across the box, reflections, tint, uneven light)."""
    name = "blink"
    epoch_size = 24000
    shares = {"cew": 0.2, "photos": 0.1, "pasted": 0.15, "nuaa": 0.1, "video": 0.2, "glasses": 0.3}
    hard = 0.4
    glasses = 0.35
    lens = 0.25
    blend = 0.4

    def __init__(self):
        super().__init__()
        self.scenes = {h: _scenes(h, with_nuaa=False) for h in (True, False)}
        self.nuaa = {h: split(nuaa_labelled_scenes(), lambda sc: sc.group, h) for h in (True, False)}
        video = [sc for c in clips.marked_clips() if c.trained_on for sc in samples.video_eye_scenes(c)]
        self.video = {False: video, True: []}
        self.behind_lenses = glasses_scenes(self.held_people)

    def eye_labelled(self, held):
        """(scene, eye index, label) for the photos' eyes with a clear markup opening."""
        out = []
        for sc in self.scenes[held]:
            for i, ear in enumerate(sc.extra.get("ear", ())):
                if ear > 0.22:
                    out.append((sc, i, 0))
                elif ear < 0.12:
                    out.append((sc, i, 1))
        return out

    def pick_source(self, rng, train):
        names = [k for k, v in self.shares.items() if v > 0 and (train or k != "video")
                 and (k != "glasses" or self.behind_lenses[not train])]
        w = np.array([self.shares[k] for k in names])
        return names[int(rng.choice(len(names), p=w / w.sum()))]

    def batch_source(self, rng, n, train):
        held = not train
        pool = self.cew_split[held]
        aug = rng if train else None
        xs, ys = [], []
        self.sources = []
        labelled = self.eye_labelled(held)
        closed_real = [e for e in labelled if e[2] == 1]
        pasted_scenes = self.scenes[held] + self.nuaa[held]
        video = self.video[held]
        video_closed = [sc for sc in video if sc.extra["closed"]]
        nuaa_closed = [sc for sc in self.nuaa[held] if sc.extra["closed"]]

        def crops_of(sc, **kw):
            return samples.eye_box_crop(sc, rng, glasses=self.glasses if train else 0.0, **kw)

        while len(xs) < n:
            source = self.pick_source(rng, train)
            crop, label = None, None
            if source == "photos":
                src = closed_real if rng.random() < 0.2 else labelled
                sc, i, label = src[int(rng.integers(len(src)))]
                crops = crops_of(sc)
                crop = crops[i] if crops else None
            elif source == "pasted":
                sc = pasted_scenes[int(rng.integers(len(pasted_scenes)))]
                label = int(rng.random() < 0.5)
                crop = pasted_eye(sc, pool, label, rng, glasses=self.glasses if train else 0.0)
            elif source == "nuaa":
                src = nuaa_closed if nuaa_closed and rng.random() < 0.3 else self.nuaa[held]
                sc = src[int(rng.integers(len(src)))]
                label = sc.extra["closed"]
                crops = samples.eye_box_crop(sc, rng, glasses=0.0)
                crop = crops[int(rng.integers(2))] if crops else None
            elif source == "video":
                src = video_closed if video_closed and rng.random() < 0.5 else video
                sc = src[int(rng.integers(len(src)))]
                label = sc.extra["closed"]
                crops = crops_of(sc, blend=self.blend)
                crop = crops[int(rng.integers(2))] if crops else None
            elif source == "glasses":
                sc, label = lens_eye_scene(self.behind_lenses[held], rng)
                crops = samples.native_eye_crops(sc, rng, self.blend if train else 0.0)
                crop = crops[int(rng.integers(2))] if crops else None
            else:
                p = pool[int(rng.integers(len(pool)))]
                crop = samples.cew_subbox(p.gray, rng) if train else samples.cew_engine_box(p.gray)
                label = p.closed
            if crop is not None:
                xs.append(samples.eye_input(crop, aug, self.hard, self.lens))
                ys.append(label)
                self.sources.append(source)
        return xs, ys


# the source name of have-eye crops drawn behind a lit lens: a new look, so --replay leaves them alone
LIT_LENS = "lit lens"


class HaveEyeTask(CewTask):
    """Class 0: an eye (open or closed) fills the crop; class 1: anything else of eye-box size.
    Eyes come from CEW, the photos' eyes (also with CEW eyes drawn over them), NUAA's webcam frames,
    the labelled training clips and the clips of people wearing glasses (shut and open eyes drawn
    alike); the other things from the same faces and their backgrounds. With
    chance `hard` a crop of either class goes through dim light, glare, motion blur and few pixels,
    so that an eye in bad light is still an eye and bad light alone makes nothing one, and with chance
    `lens` as seen through a lens. With chance `glint` an eye (and with `glint_negatives` anything else
    too) is seen through a lens that catches the light (samples.lit_lens)."""
    name = "have_eye"
    class_weight = (2.0, 1.0)
    epoch_size = 16000
    hard = 0.3
    lens = 0.0
    glint = 0.0
    glint_negatives = False
    # eyes: CEW, photos, CEW eyes drawn on photos, video frames, glasses clips; then the other things:
    # face parts and surroundings, covered eyes, background pictures
    # ("bare": NUAA's open eyes without glasses, a part of "frames" that can be given a share of its own)
    shares = {"cew": 0.22, "photos": 0.11, "pasted": 0.07, "frames": 0.06, "bare": 0.0, "glasses": 0.08,
              "non_eye": 0.28, "covered": 0.12, "background": 0.06}

    def __init__(self):
        super().__init__()
        self.scenes = {h: _scenes(h) for h in (True, False)}
        rng = np.random.default_rng(11)
        self.pictures = samples.background_pictures(self.scenes[False], rng)
        # NUAA scenes have no markup: eyes come from the network's points only
        nuaa = nuaa_labelled_scenes()
        video = [sc for c in clips.marked_clips() if c.trained_on for sc in samples.video_eye_scenes(c)]
        self.frames = {True: split(nuaa, lambda sc: sc.group, True),
                       False: split(nuaa, lambda sc: sc.group, False) + video}
        self.bare = {h: [sc for sc in self.frames[h] if sc.extra.get("glasses") is False and not sc.extra["closed"]]
                     for h in (True, False)}
        self.behind_lenses = glasses_scenes(self.held_people)

    def batch_source(self, rng, n, train):
        cew = self.cew_split[not train]
        scenes = self.scenes[not train]
        frames = self.frames[not train]
        lenses = self.behind_lenses[not train]
        names = [k for k, v in self.shares.items() if v > 0 and (k != "glasses" or lenses)]
        w = np.array([self.shares[k] for k in names])
        xs, ys = [], []
        self.sources = []
        aug = rng if train else None

        def add(crop, label):
            lit = aug is not None and (label == 0 or self.glint_negatives) and rng.random() < self.glint
            if lit:
                crop = samples.lit_lens(crop, rng)
            xs.append(samples.eye_input(crop, aug, self.hard, self.lens))
            ys.append(label)
            self.sources.append(LIT_LENS if lit else source)

        def one_eye(crops):
            if crops:
                add(crops[int(rng.integers(2))], 0)

        while len(xs) < n:
            source = names[int(rng.choice(len(names), p=w / w.sum()))]
            if source == "cew":
                p = cew[int(rng.integers(len(cew)))]
                add(samples.cew_subbox(p.gray, rng), 0)
            elif source == "photos":
                one_eye(samples.eye_box_crop(scenes[int(rng.integers(len(scenes)))], rng))
            elif source == "pasted":
                crop = pasted_eye(scenes[int(rng.integers(len(scenes)))], cew, int(rng.random() < 0.7), rng)
                if crop is not None:
                    add(crop, 0)
            elif source == "frames":
                one_eye(samples.eye_box_crop(frames[int(rng.integers(len(frames)))], rng, glasses=0.3 if train else 0,
                                             blend=0.3))
            elif source == "bare":
                bare = self.bare[not train]
                one_eye(samples.eye_box_crop(bare[int(rng.integers(len(bare)))], rng, glasses=0.0))
            elif source == "glasses":
                one_eye(samples.native_eye_crops(lens_eye_scene(lenses, rng)[0], rng, 0.3 if train else 0.0))
            elif source == "non_eye":
                for c in samples.non_eye_crops(scenes[int(rng.integers(len(scenes)))], rng, 1):
                    add(c, 1)
            elif source == "covered":
                for c in samples.eye_box_crop(scenes[int(rng.integers(len(scenes)))], rng, covered=True,
                                              pictures=self.pictures)[:1]:
                    add(c, 1)
            else:
                pic = self.pictures[int(rng.integers(len(self.pictures)))]
                g = cv2.cvtColor(pic, cv2.COLOR_BGR2GRAY)
                s = int(rng.integers(8, 60))
                x, y = int(rng.integers(0, g.shape[1] - s)), int(rng.integers(0, g.shape[0] - s))
                add(g[y:y + int(s * 0.75), x:x + s], 1)
        self.sources = self.sources[:n]
        return xs[:n], ys[:n]


class MouthStateTask(Task):
    """Class 0 closed, class 1 open (Helen's mouth_open: lips apart). Helen's labels are noisy
    (closed lips labelled open and the reverse); training leaves out the photos whose markup
    contradicts the label clearly (inner-lip gap under 3 % of the mouth's width for "open", over
    8 % for "closed"). The held-out photos are all kept."""
    name = "mouth_state"
    net_class = nets.PartNet
    epochs = 20  # with 14 it stayed under 90 % on the held-out photos

    def __init__(self):
        helen = samples.helen_scenes()
        self.scenes = {h: split(helen, lambda s: s.group, h) for h in (True, False)}
        self.scenes[False] = [s for s in self.scenes[False] if self.consistent(s)]

    @staticmethod
    def consistent(scene):
        gap = scene.extra["gap"]
        return gap >= 0.03 if scene.mouth_open == 1 else gap <= 0.08

    def batch_source(self, rng, n, train):
        scenes = self.scenes[not train]
        xs, ys = [], []
        while len(xs) < n:
            sc = scenes[int(rng.integers(len(scenes)))]
            c = samples.mouth_state_sample(sc, rng)
            if c is not None:
                xs.append(c)
                ys.append(sc.mouth_open)
        return xs, ys


class PresenceTask(Task):
    """Class 0 visible, class 1 covered (at least 80 % of the part hidden)."""
    net_class = nets.PartNet
    class_weight = (2.0, 1.0)

    def __init__(self, part):
        self.part = part
        self.name = "mouth_exist" if part == "mouth" else "eye_exist"
        self.scenes = {h: _scenes(h) for h in (True, False)}
        rng = np.random.default_rng(12)
        self.pictures = {h: samples.background_pictures(self.scenes[h], rng) for h in (True, False)}
        cew = datasets.cew_patches()
        self.closed = {h: [p.gray for p in split(cew, lambda p: p.group, h) if p.closed] for h in (True, False)}

    def batch_source(self, rng, n, train):
        scenes = self.scenes[not train]
        xs, ys = [], []
        while len(xs) < n:
            sc = scenes[int(rng.integers(len(scenes)))]
            part = self.part if self.part == "mouth" else samples.EYE_SIDES[int(rng.integers(2))]
            covered = rng.random() < 0.5
            c = samples.presence_sample(sc, part, covered, rng, self.pictures[not train], self.closed[not train])
            if c is not None:
                xs.append(c)
                ys.append(int(covered))
        return xs, ys


def make_task(name):
    return {"blink": BlinkTask, "have_eye": HaveEyeTask, "mouth_state": MouthStateTask,
            "eye_exist": lambda: PresenceTask("eye"), "mouth_exist": lambda: PresenceTask("mouth")}[name]()


TAG = ""


def checkpoint_path(name):
    return os.path.join(datasets.CACHE, "%s%s.pt" % (name, "_" + TAG if TAG else ""))


def model_path(name):
    if TAG:
        return os.path.join(datasets.CACHE, "%s_%s.onnx" % (nets.NETWORKS[name][1], TAG))
    return os.path.join(REPO, "engine", "models", nets.NETWORKS[name][1] + ".onnx")


def refresh_batch_norm(model, task, crops):
    norms = [m for m in model.modules() if isinstance(m, nn.BatchNorm2d)]
    for m in norms:
        m.reset_running_stats()
        m.momentum = None  # a plain average over the batches below
    model.train()
    with torch.no_grad():
        for i in range(0, min(len(crops), 8192), 256):
            model(task.tensor(crops[i:i + 256]))
    for m in norms:
        m.momentum = 0.1
    model.eval()


def replay_loss(teacher, xb, out, mask):
    """How far the network's class probabilities drifted from the teacher's on the masked crops."""
    if not bool(mask.any()):
        return out.sum() * 0.0
    with torch.no_grad():
        target = torch.softmax(teacher(xb[mask]), 1)
    return nn.functional.kl_div(torch.log_softmax(out[mask], 1), target, reduction="batchmean")


def evaluate_set(model, task, x, y):
    model.eval()
    with torch.no_grad():
        logits = torch.cat([model(task.tensor(x[i:i + 256])) for i in range(0, len(x), 256)])
    pred = logits.argmax(1).numpy()
    y = np.asarray(y)
    return float((pred == y).mean()), [float((pred[y == c] == c).mean()) for c in (0, 1)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("network", choices=sorted(nets.NETWORKS))
    ap.add_argument("--epochs", type=int, help="default: the network's own (14, mouth_state 20)")
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--no-export", action="store_true")
    ap.add_argument("--export-only", action="store_true", help="export the last checkpoint, no training")
    ap.add_argument("--tag", default="", help="experiment: checkpoint and export under training/.cache")
    ap.add_argument("--share", action="append", default=[], metavar="SOURCE=SHARE",
                    help="eye networks: share of one source (blink: %s; have_eye: %s)"
                    % (", ".join(BlinkTask.shares), ", ".join(HaveEyeTask.shares)))
    ap.add_argument("--hard", type=float, help="eye networks: chance of the hard conditions (default blink %.2f, "
                    "have_eye %.2f)" % (BlinkTask.hard, HaveEyeTask.hard))
    ap.add_argument("--lens", type=float, help="eye networks: chance of a crop seen through a lens (default %.2f)"
                    % BlinkTask.lens)
    ap.add_argument("--glint", type=float, help="have_eye: chance of an eye seen through a lens that catches the "
                    "light (default %.2f)" % HaveEyeTask.glint)
    ap.add_argument("--glint-negatives", action="store_true", help="have_eye: the same lens over the other things")
    ap.add_argument("--hold-people", nargs="*", metavar="PERSON",
                    help="eye networks: people of the glasses clips kept out of training (default: %s)"
                    % clips.TEST_PERSON)
    ap.add_argument("--class-weight", type=float, nargs=2, help="loss weights of class 0 and class 1")
    ap.add_argument("--init", metavar="ONNX", help="start from an exported network's weights (its batch norms "
                    "stay folded and fixed) and fine-tune at --lr")
    ap.add_argument("--lr", type=float, default=2e-3, help="peak learning rate (default 2e-3)")
    ap.add_argument("--replay", metavar="ONNX", help="eye networks: hold the answers of this exported network "
                    "on every source but the glasses clips and the lit lenses (its class probabilities as a second "
                    "target)")
    ap.add_argument("--replay-weight", type=float, default=1.0, help="weight of the --replay term (default 1)")
    ap.add_argument("--threads", type=int, default=1)
    args = ap.parse_args()
    eye_task = {"blink": BlinkTask, "have_eye": HaveEyeTask}.get(args.network)
    if eye_task is None and (args.share or args.hard is not None or args.lens is not None):
        ap.error("--share, --hard and --lens are for the eye networks")
    for item in args.share:
        key, value = item.split("=")
        if key not in eye_task.shares:
            ap.error("no %s source %s" % (args.network, key))
        eye_task.shares = dict(eye_task.shares, **{key: float(value)})
    if (args.glint is not None or args.glint_negatives) and args.network != "have_eye":
        ap.error("--glint and --glint-negatives are for have_eye")
    if args.glint is not None:
        HaveEyeTask.glint = args.glint
    HaveEyeTask.glint_negatives = args.glint_negatives
    if args.hard is not None:
        eye_task.hard = args.hard
    if args.lens is not None:
        eye_task.lens = args.lens
    if args.hold_people is not None:
        CewTask.held_people = set(args.hold_people)
    global TAG
    TAG = args.tag
    torch.set_num_threads(args.threads)
    cv2.setNumThreads(1)
    torch.manual_seed(args.seed)
    os.makedirs(datasets.CACHE, exist_ok=True)

    task = make_task(args.network)
    if args.class_weight:
        task.class_weight = tuple(args.class_weight)
    if args.epochs is None:
        args.epochs = task.epochs
    model = task.net_class()
    val_x, val_y = task.batch_source(np.random.default_rng(args.seed + 999), 3000, train=False)
    if args.export_only:
        model.load_state_dict(torch.load(checkpoint_path(task.name)))
        export_model(model, task, val_x, args.seed)
        return
    if args.init:
        nets.load_exported(model, args.init)
        print("started from %s" % args.init, flush=True)
    print("%s: held-out set %d (class 1: %d)" % (task.name, len(val_y), sum(val_y)), flush=True)
    opt = torch.optim.AdamW(model.parameters(), lr=args.lr, weight_decay=1e-3)
    steps = args.epochs * (task.epoch_size // 64)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=steps, pct_start=0.15)
    loss_fn = nn.CrossEntropyLoss(weight=torch.tensor(task.class_weight, dtype=torch.float32),
                                  label_smoothing=task.label_smoothing)
    teacher = None
    if args.replay:
        teacher = task.net_class()
        nets.load_exported(teacher, args.replay)
        teacher.eval()
    # the weights are averaged over the last third of the epochs (steadier than the last epoch alone)
    averaged = torch.optim.swa_utils.AveragedModel(model)
    average_from = args.epochs - max(1, args.epochs // 3)
    for epoch in range(args.epochs):
        t0 = time.time()
        rng = np.random.default_rng(args.seed + epoch)
        x, y = task.batch_source(rng, task.epoch_size, train=True)
        kept = np.array([src not in ("glasses", LIT_LENS) for src in getattr(task, "sources", [])] or [True] * len(x))
        t1 = time.time()
        model.train()
        if args.init:
            nets.fix_batch_norm(model)
        order = rng.permutation(len(x))
        total = 0.0
        for i in range(0, len(order) - 63, 64):
            idx = order[i:i + 64]
            xb = task.tensor([x[j] for j in idx])
            yb = torch.tensor([y[j] for j in idx])
            out = model(xb)
            loss = loss_fn(out, yb)
            if teacher is not None:
                loss = loss + args.replay_weight * replay_loss(teacher, xb, out, torch.from_numpy(kept[idx]))
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            total += float(loss) * len(idx)
        if epoch >= average_from:
            averaged.update_parameters(model)
        acc, per_class = evaluate_set(model, task, val_x, val_y)
        print("epoch %2d  loss %.4f  held-out %.4f (class 0 %.4f, class 1 %.4f)  data %.0fs train %.0fs"
              % (epoch, total / len(order), acc, per_class[0], per_class[1], t1 - t0, time.time() - t1), flush=True)
    # the averaged weights are kept (the held-out set only reports, it does not choose); batch norm
    # statistics are measured again under them on the last epoch's crops
    model.load_state_dict(averaged.module.state_dict())
    if not args.init:
        refresh_batch_norm(model, task, x)
    acc, per_class = evaluate_set(model, task, val_x, val_y)
    print("averaged weights: held-out %.4f (class 0 %.4f, class 1 %.4f)" % (acc, per_class[0], per_class[1]))
    torch.save(model.state_dict(), checkpoint_path(task.name))
    if not args.no_export:
        export_model(model, task, val_x, args.seed)


def export_model(model, task, val_x, seed):
    path = model_path(task.name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    doc = "zevoran %s network, trained by training/action_nets/train.py (seed %d)" % (task.name, seed)
    ops = nets.export(model, path, doc)
    diff = nets.check_export(model, path, task.tensor(val_x[:64]).numpy())
    print("exported %s: ops %s, OpenCV vs PyTorch max difference %.2e" % (path, ",".join(ops), diff))


if __name__ == "__main__":
    main()
