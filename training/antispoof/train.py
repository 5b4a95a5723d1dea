"""Trains the anti-spoofing network, measures it under two protocols, calibrates its score and
exports it for the engine.

Protocols (NUAA is the only source with real attacks; the other sources are trained on in every
run, and the sources never trained on are scored by every run):
  session   train on one of NUAA's two capture sessions, validate on the other, both ways: a new
            session is what the field brings (other rooms, light, prints, and new people)
  people    three folds of three NUAA people, both sessions: people never seen

  train.py cv      trains every protocol run for the given seeds; held-out logits go to the cache
  train.py final   the exported network: the protocol runs' networks, each calibrated on the NUAA
                   frames it never saw, averaged; writes engine/models/zevoranfas_sim_opt.onnx

Single-threaded and seeded: the same command gives the same network on the same machine.
"""
import argparse
import contextlib
import json
import os
import time

import cv2
import numpy as np
import torch
import torch.nn.functional as F

import common
import metrics
import model
import pool

torch.set_num_threads(1)

PEOPLE = ["%04d" % i for i in range(1, 10)]
FOLDS = [PEOPLE[k::3] for k in range(3)]  # {1, 4, 7}, {2, 5, 8}, {3, 6, 9}
SESSIONS = (1, 2)
RUNS = ["session%d" % s for s in SESSIONS] + ["people%d" % k for k in range(len(FOLDS))]
EPOCHS = 24
EPOCH_SAMPLES = 8192
BATCH = 64
SEEDS = (1,)  # the shipped network; more seeds average out the runs' spread (--seeds)
ONNX_PATH = os.path.join(common.REPO, "engine", "models", "zevoranfas_sim_opt.onnx")
# Where 0.5 sits: the share of a new session's printed photos that may pass.
TARGET_APCER = 0.05

# Share of each training bucket: half live, half attacks; NUAA's real prints 40 % of the attacks;
# inside each class the NUAA people and the other sources get fixed shares so that no single
# source's look becomes the cue.
SOURCE_SHARE = {"nuaa": 0.45, "cap": 0.15, "yale": 0.12, "dlib": 0.12, "helen": 0.16}
ATTACK_SHARE = {pool.PRINT: 0.4, pool.SCREEN: 0.4, pool.SYNTH_PRINT: 0.2}
# With --more-replays: the synthetic screen replays and prints weighted up, so that the light changes
# of --overlap do not cost the replays of faces never trained on what they win on NUAA's sessions.
ATTACK_SHARE_MORE_REPLAYS = {pool.PRINT: 0.25, pool.SCREEN: 0.5, pool.SYNTH_PRINT: 0.25}


# Train with relight() (--light) or face_room_overlap() (--overlap); such runs keep their results
# apart from the plain ones.
LIGHT = os.environ.get("ZEV_ANTISPOOF_LIGHT") == "1"
OVERLAP = os.environ.get("ZEV_ANTISPOOF_OVERLAP") == "1"
# Place 0.5 so that it passes at most TARGET_APCER of each kind of attack a network never saw (NUAA's
# prints, and synthetic screen replays and prints of the NUAA frames it never saw), not of the prints
# alone (--calibrate-replays); the exported network and its scores are then kept apart.
CAL_REPLAYS = os.environ.get("ZEV_ANTISPOOF_CAL_REPLAYS") == "1"
MORE_REPLAYS = os.environ.get("ZEV_ANTISPOOF_MORE_REPLAYS") == "1"
# Train with the synthetic replays' colourfulness drawn from the live faces' range (--vivid-replays).
VIVID = os.environ.get("ZEV_ANTISPOOF_VIVID") == "1"
# The same draw for every class alike, live faces and NUAA's prints too (--vivid-all).
VIVID_ALL = os.environ.get("ZEV_ANTISPOOF_VIVID_ALL") == "1"
# The seeds of the plain recipe's runs (no light changes) whose networks join the exported average
# (--mix-plain-seeds, e.g. "1"); the exported network and its scores are then kept apart.
MIX_PLAIN = [int(s) for s in os.environ.get("ZEV_ANTISPOOF_MIX_PLAIN", "").split()]


@contextlib.contextmanager
def recipe(light=False, overlap=False, more_replays=False, vivid=False, vivid_all=False, cal_replays=None):
    """Points the paths and the calibration at one training recipe's cached runs for a while (the
    plain recipe by default); `cal_replays` None keeps the current calibration rule."""
    global LIGHT, OVERLAP, MORE_REPLAYS, VIVID, VIVID_ALL, CAL_REPLAYS
    saved = LIGHT, OVERLAP, MORE_REPLAYS, VIVID, VIVID_ALL, CAL_REPLAYS
    LIGHT, OVERLAP, MORE_REPLAYS, VIVID, VIVID_ALL = light, overlap, more_replays, vivid, vivid_all
    CAL_REPLAYS = CAL_REPLAYS if cal_replays is None else cal_replays
    try:
        yield
    finally:
        LIGHT, OVERLAP, MORE_REPLAYS, VIVID, VIVID_ALL, CAL_REPLAYS = saved


def results_dir():
    name = "results" + ("_light" if LIGHT else "") + ("_overlap" if OVERLAP else "") + (
        "_replays" if MORE_REPLAYS else "") + ("_vivid" if VIVID else "") + (
        "_vividall" if VIVID_ALL else "")
    path = os.path.join(common.cache_dir(), name)
    os.makedirs(path, exist_ok=True)
    return path


def _bucket_source(group):
    s = group.split(":")[0]
    return "cap" if s.startswith("cap") else s


def sample_weights(data):
    srcs = np.array([_bucket_source(g) for g in data["group"]])
    kinds = data["kind"]
    w = np.zeros(len(kinds))
    attack_share = ATTACK_SHARE_MORE_REPLAYS if MORE_REPLAYS else ATTACK_SHARE
    for kind in (pool.LIVE, pool.PRINT, pool.SCREEN, pool.SYNTH_PRINT):
        class_share = 0.5 if kind == pool.LIVE else 0.5 * attack_share[kind]
        in_kind = kinds == kind
        present = {s: SOURCE_SHARE[s] for s in SOURCE_SHARE if np.any(in_kind & (srcs == s))}
        total = sum(present.values())
        for s, share in present.items():
            sel = in_kind & (srcs == s)
            w[sel] = class_share * share / total / sel.sum()
    return w / w.sum()


def select(data, mask):
    return {k: v[mask] for k, v in data.items()}


def nuaa_person(group):
    return group.split(":")[1] if group.startswith("nuaa:") else None


def is_nuaa(data):
    return np.array([g.startswith("nuaa:") for g in data["group"]])


def held_out(data, run):
    """The NUAA samples a run never trains on (its validation set)."""
    nuaa = is_nuaa(data)
    if run.startswith("session"):
        return nuaa & (data["session"] != int(run[len("session"):]))
    people = np.array([nuaa_person(g) for g in data["group"]], dtype=object)
    return nuaa & np.isin(people, FOLDS[int(run[len("people"):])])


def to_tensor(x):
    return torch.from_numpy(np.ascontiguousarray(x.transpose(0, 3, 1, 2))).float().contiguous(
        memory_format=torch.channels_last)


def jitter(x, rng):
    """A few pixels of shift and a few per cent of scale: another detector's box, or another frame's."""
    k = rng.uniform(0.93, 1.07)
    c = (x.shape[1] - 1) / 2.0
    M = np.float32([[k, 0, c - k * c + rng.uniform(-3, 3)], [0, k, c - k * c + rng.uniform(-3, 3)]])
    return cv2.warpAffine(x, M, (x.shape[1], x.shape[0]), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)


def relight(xb, rng):
    """Light that differs from session to session, drawn for every class alike: exposure and gamma
    of the whole crop, white balance, and a smooth gain field (a lamp to one side, a face lit
    brighter or darker than the room behind it), then camera gain noise and an occasional blur.
    A room's light must not say which class a face belongs to. xb: N x H x W x 3 float 0-255."""
    n, h, w, _ = xb.shape
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    xx, yy = xx / (w - 1) - 0.5, yy / (h - 1) - 0.5
    for i in range(n):
        x = xb[i] / 255.0
        x = x ** np.float32(np.exp(rng.uniform(np.log(0.7), np.log(1.45))))
        gain = np.float32(np.exp(rng.uniform(np.log(0.6), np.log(1.6))))
        cx, cy = rng.uniform(-0.08, 0.08, 2)
        s = rng.uniform(0.12, 0.3)
        spot = np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * s * s))
        field = 1 + (np.exp(rng.uniform(np.log(0.55), np.log(1.8))) - 1) * spot
        field *= 1 + rng.uniform(-0.5, 0.5) * xx + rng.uniform(-0.3, 0.3) * yy
        wb = np.exp(rng.uniform(np.log(0.85), np.log(1.15), 3)).astype(np.float32)
        x = x * (gain * field.astype(np.float32))[..., None] * wb
        x = x * 255.0 + rng.normal(0, rng.uniform(0, 4), x.shape).astype(np.float32)
        if rng.random() < 0.3:
            x = cv2.GaussianBlur(x, (0, 0), rng.uniform(0.4, 1.2))
        xb[i] = x
    return np.clip(xb, 0, 255)


# Face and room inside the check's crop (coordinates from -0.5 to 0.5), for a face box as wide as
# `fw` of the crop: the check's box is 2.7 times the face unless the picture cuts it (the kit's
# framings with the face at 0.45 of the width and more), and the face's middle is near the centre.
# The room is what lies well outside the face box.
_FACE_HALF = (0.38, 0.45)
_ROOM_HALF = (0.7, 0.85)
# What face_room_overlap() draws, for every class alike: the face's brightness over the room's, and
# the face's own brightness, spanning back-lit faces (half the room) to faces brighter than the room.
OVERLAP_RATIO = (0.45, 1.7)
OVERLAP_FACE = (55.0, 175.0)
OVERLAP_SHARE = 0.6


def face_width_in_crop(share):
    """The face box's width over the check's crop width, from the face's share of the picture's
    width (the box grows 2.7 times unless the picture is narrower)."""
    return float(np.clip(max(share, 1 / common.BOX_SCALE), 0.0, 1.0))


def _face_room_masks(h, w, fw):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    xx, yy = xx / (w - 1) - 0.5, yy / (h - 1) - 0.5
    face = (np.abs(xx) < _FACE_HALF[0] * fw) & (np.abs(yy) < _FACE_HALF[1] * fw)
    room = (np.abs(xx) > _ROOM_HALF[0] * fw) | (np.abs(yy) > _ROOM_HALF[1] * fw)
    return xx, yy, face, room


def face_room_ratio(x, face, room):
    """Mean grey of the face over that of the room (black fill left out; None when too little room
    shows), and the face's mean grey."""
    grey = x.mean(axis=2)
    face_mean = float(grey[face].mean())
    lit = room & (grey > 3)
    if lit.sum() < 50:
        return None, face_mean
    return face_mean / max(1.0, float(grey[lit].mean())), face_mean


def face_room_overlap(xb, rng, shares=None, share=OVERLAP_SHARE):
    """Face-over-room light drawn from one range for every class: for a share of the crops, a
    smooth gain field over the face sets its brightness over the room's to a ratio drawn from
    OVERLAP_RATIO, then one gain sets the face's brightness to a value drawn from OVERLAP_FACE.
    Live faces then come as often brighter than their room as darker, and prints as often darker,
    so neither a back-lit room nor a bright print says which class a face belongs to (NUAA's two
    sessions light them in opposite ways). xb: N x H x W x 3 float 0-255; shares: each crop's face
    share of its picture's width (None: the uncut 2.7 times box)."""
    n, h, w, _ = xb.shape
    for i in range(n):
        if rng.random() >= share:
            continue
        fw = face_width_in_crop(0.0 if shares is None else shares[i])
        xx, yy, face, room = _face_room_masks(h, w, fw)
        x = xb[i]
        ratio, _ = face_room_ratio(x, face, room)
        target = np.exp(rng.uniform(*np.log(OVERLAP_RATIO)))
        if ratio is not None and ratio > 0.05:
            cx, cy = rng.uniform(-0.1, 0.1, 2) * fw
            sx, sy = rng.uniform(0.43, 0.6) * fw, rng.uniform(0.54, 0.75) * fw
            spot = np.exp(-((xx - cx) ** 2 / (2 * sx * sx) + (yy - cy) ** 2 / (2 * sy * sy)))
            k = target / ratio
            for _ in range(2):  # the field also reaches the room: one correction gets close
                k = float(np.clip(k, 0.25, 4.0))
                lit = x * (1 + (k - 1) * spot)[..., None]
                got, _ = face_room_ratio(lit, face, room)
                if got is None or got <= 0:
                    break
                k *= target / got
            x = lit
        _, face_mean = face_room_ratio(x, face, room)
        gain = np.exp(rng.uniform(*np.log(OVERLAP_FACE))) / max(8.0, face_mean)
        xb[i] = x * np.float32(np.clip(gain, 0.33, 3.0))
    return np.clip(xb, 0, 255)


# What vivid_replays() draws for a share of the synthetic screen replays and prints: the face's mean
# saturation (HSV, 0-255), over the range the training sources' live faces span.
VIVID_SATURATION = (55.0, 145.0)
VIVID_SHARE = 0.5


def face_saturation(x, face):
    """Mean HSV saturation (0-255) of the lit pixels of the face."""
    hi, lo = x.max(axis=2), x.min(axis=2)
    lit = face & (hi > 10)
    if lit.sum() < 20:
        return None
    return float((255.0 * (hi[lit] - lo[lit]) / hi[lit]).mean())


def vivid_replays(xb, rng, kinds, shares=None, share=VIVID_SHARE, every_class=False):
    """Synthetic screen replays and prints as colourful as live faces: for a share of them, the
    colours are pushed away from (or towards) grey until the face's mean saturation is a value
    drawn from VIVID_SATURATION. A phone or monitor shows a face as vivid as the camera filmed it
    (often more), and a photo print can be as vivid; the replays made here lose colour (lifted
    blacks, paper tone), so without this the network learns "colourful face = live", and a
    replay of a colourful, evenly lit video passes. Live faces and NUAA's real prints are left as
    they are, unless `every_class` (then a face's colourfulness says nothing of its class).
    xb: N x H x W x 3 float 0-255; kinds: pool kinds of the batch."""
    n, h, w, _ = xb.shape
    for i in range(n):
        if (not every_class and kinds[i] not in (pool.SCREEN, pool.SYNTH_PRINT)) or rng.random() >= share:
            continue
        fw = face_width_in_crop(0.0 if shares is None else shares[i])
        _, _, face, _ = _face_room_masks(h, w, fw)
        x = xb[i]
        target = rng.uniform(*VIVID_SATURATION)
        grey = x.mean(axis=2, keepdims=True)
        sat = face_saturation(x, face)
        if sat is None or sat < 3:
            continue
        k = target / sat
        for _ in range(2):  # clipping at 0 and 255 takes some of it back: one correction gets close
            k = float(np.clip(k, 0.5, 3.0))
            out = np.clip(grey + k * (x - grey), 0, 255)
            got = face_saturation(out, face)
            if got is None or got <= 0:
                break
            k *= target / got
        xb[i] = out
    return xb


def train_one(data, seed, log=print, light=False, overlap=False, epochs=EPOCHS, epoch_samples=EPOCH_SAMPLES, weights=None,
              vivid=False, vivid_all=False):
    rng = np.random.default_rng(seed)
    torch.manual_seed(seed)
    net = model.SpoofNet().to(memory_format=torch.channels_last)
    opt = torch.optim.AdamW(net.parameters(), lr=2e-3, weight_decay=5e-4)
    steps = epochs * (epoch_samples // BATCH)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=2e-3, total_steps=steps, pct_start=0.15)
    weights = sample_weights(data) if weights is None else weights
    x_all, y_all = data["x"], data["y"].astype(np.float32)
    shares = data.get("share")
    kinds = data["kind"]
    start = time.time()
    for epoch in range(epochs):
        net.train()
        idx = rng.choice(len(weights), size=epoch_samples, p=weights)
        total = 0.0
        for i in range(0, epoch_samples, BATCH):
            b = idx[i:i + BATCH]
            xb = np.stack([jitter(x_all[j], rng) for j in b]).astype(np.float32)
            flip = rng.random(len(b)) < 0.5
            xb[flip] = xb[flip, :, ::-1]
            # Every class alike: exposure and white balance of the whole crop.
            xb *= rng.uniform(0.85, 1.15, size=(len(b), 1, 1, 1)).astype(np.float32)
            xb *= rng.uniform(0.94, 1.06, size=(len(b), 1, 1, 3)).astype(np.float32)
            if vivid or vivid_all:
                xb = vivid_replays(xb, rng, kinds[b], None if shares is None else shares[b], every_class=vivid_all)
            if overlap:
                xb = face_room_overlap(xb, rng, None if shares is None else shares[b])
            xb = relight(xb, rng) if light else np.clip(xb, 0, 255)
            logits = net(to_tensor(xb))
            loss = F.binary_cross_entropy_with_logits(logits, torch.from_numpy(y_all[b]))
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            total += float(loss) * len(b)
        log("  epoch %2d loss %.4f (%.0f s)" % (epoch + 1, total / epoch_samples, time.time() - start))
    net.eval()
    return net


@torch.no_grad()
def predict(net, x, batch=256):
    net.eval()
    out = [net(to_tensor(x[i:i + batch])).numpy() for i in range(0, len(x), batch)]
    return np.concatenate(out) if out else np.zeros(0)


def final_path(name):
    """Where `train.py final` writes its scores and description (`name` without extension)."""
    mix = "_mixplain" + "".join(str(s) for s in MIX_PLAIN) if MIX_PLAIN else ""
    return os.path.join(results_dir(), name + ("_calreplays" if CAL_REPLAYS else "") + mix)


def run_path(run, seed, ext):
    return os.path.join(results_dir(), "%s_seed%d.%s" % (run, seed, ext))


def run_cv(runs, seeds):
    train = pool.load("train")
    evald = pool.load("eval")
    for run in runs:
        for seed in seeds:
            if os.path.exists(run_path(run, seed, "npz")):
                continue
            print("%s, seed %d" % (run, seed), flush=True)
            net = train_one(select(train, ~held_out(train, run)), seed * 100 + RUNS.index(run), light=LIGHT,
                            overlap=OVERLAP, vivid=VIVID, vivid_all=VIVID_ALL)
            # Every evaluation sample is scored; the report keeps what the run never trained on.
            logits = predict(net, evald["x"])
            torch.save(net.state_dict(), run_path(run, seed, "pt"))
            np.savez(run_path(run, seed, "npz"), logits=logits)


def run_logits(run, seed):
    return np.load(run_path(run, seed, "npz"))["logits"]


def nuaa_attacks(data):
    return is_nuaa(data) & (data["kind"] == pool.PRINT)


def calibration(run, seed, evald):
    """a, b of score = sigmoid(a * logit + b) for one run's network: the slope of a logistic fit on
    the NUAA samples it never saw (live against prints, weighted equally), the offset putting 0.5
    where TARGET_APCER of those prints pass, each framing (as captured, upright below and above
    0.45 of the width) counted alike; with CAL_REPLAYS, where at most TARGET_APCER of each kind of
    attack passes (the prints, the synthetic screen replays, the synthetic prints)."""
    z = run_logits(run, seed)
    held = held_out(evald, run)
    y = evald["y"]
    sel = held & ((evald["kind"] == pool.LIVE) | (evald["kind"] == pool.PRINT))
    a, _ = metrics.fit_platt(z[sel], y[sel], metrics.balanced_weights(y[sel]))
    attacks = held & nuaa_attacks(evald)
    w = np.zeros(len(z))
    for group in framing_groups(evald):
        m = attacks & group
        w[m] = 1.0 / max(1, m.sum())
    t = metrics.weighted_quantile(z[attacks], 1 - TARGET_APCER, w[attacks])
    if CAL_REPLAYS:
        framed = held & is_nuaa(evald) & (evald["framing"] != pool.NATIVE)
        for kind in (pool.SCREEN, pool.SYNTH_PRINT):
            m = framed & (evald["kind"] == kind)
            if m.any():
                t = max(t, metrics.weighted_quantile(z[m], 1 - TARGET_APCER))
    return a, -a * t


def framing_groups(data):
    native = data["framing"] == pool.NATIVE
    return [native, ~native & (data["share"] < 0.45), ~native & (data["share"] >= 0.45)]


# A calibration slope above this means the held-out prints were separated completely: the fit then
# gives no usable scale, and such a network would outweigh the others in the mean.
MAX_SLOPE = 4.0
# Where the calibration puts 0.5 on a network's own logit is -b / a. A network whose 0.5 had to move
# more than this many logits to the attack side was calibrated on held-out prints that were all far
# on that side, no test of its border; averaged in, its scores would lift every face.
MAX_LENIENCY = 2.0


def usable_calibration(a, b):
    return a <= MAX_SLOPE and -b / a >= -MAX_LENIENCY


def exported_networks(seeds):
    """The session networks (each calibrated on the session it never saw) and the people-fold
    networks (trained on both sessions, each calibrated on the people it never saw), except those
    whose calibration has no usable slope. Returns the networks, their calibrations and run names."""
    nets, cal, names = [], [], []
    evald = pool.load("eval", verbose=False)
    for run in RUNS:
        for seed in seeds:
            a, b = calibration(run, seed, evald)
            if not usable_calibration(a, b):
                print("left out %s seed %d: calibration slope %.1f, offset %.1f" % (run, seed, a, b))
                continue
            net = model.SpoofNet()
            net.load_state_dict(torch.load(run_path(run, seed, "pt")))
            nets.append(net.eval())
            cal.append((a, b))
            names.append("%s seed %d" % (run, seed))
    return nets, cal, names


def run_final(seeds):
    """The exported network averages the calibrated logits of the protocol networks: each was
    calibrated on NUAA frames it never saw (a new session, or new people)."""
    nets, cal, names = exported_networks(seeds)
    if MIX_PLAIN:
        with recipe():
            plain = exported_networks(MIX_PLAIN)
        nets, cal, names = nets + plain[0], cal + plain[1], names + ["plain " + n for n in plain[2]]
    wrapped = model.Calibrated(nets, [a for a, _ in cal], [b for _, b in cal]).eval()
    os.makedirs(os.path.dirname(ONNX_PATH), exist_ok=True)
    model.export_onnx(wrapped, ONNX_PATH)
    evald = pool.load("eval", verbose=False)
    with torch.no_grad():
        scores = np.concatenate([wrapped(to_tensor(evald["x"][i:i + 256]))[:, 1].numpy()
                                 for i in range(0, len(evald["x"]), 256)])
    np.savez(final_path("final_scores") + ".npz", scores=scores)
    json.dump({"seeds": list(seeds), "calibration": cal, "networks": len(nets), "runs": names,
               "parameters": model.parameter_count(nets[0])},
              open(final_path("final") + ".json", "w"))
    print("wrote", ONNX_PATH, "calibrations", ", ".join("a=%.4f b=%.4f" % c for c in cal))


def main():
    global LIGHT, OVERLAP, CAL_REPLAYS, MORE_REPLAYS, VIVID, VIVID_ALL, MIX_PLAIN, MAX_LENIENCY
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["cv", "final"])
    parser.add_argument("--seeds", type=int, nargs="*", default=list(SEEDS))
    parser.add_argument("--runs", nargs="*", default=RUNS, choices=RUNS)
    parser.add_argument("--light", action="store_true", help="train with relight(): session-to-session light")
    parser.add_argument("--overlap", action="store_true",
                        help="train with face_room_overlap(): face-over-room light alike for every class")
    parser.add_argument("--more-replays", action="store_true",
                        help="train with the synthetic replays weighted up (ATTACK_SHARE_MORE_REPLAYS)")
    parser.add_argument("--calibrate-replays", action="store_true",
                        help="place 0.5 at TARGET_APCER of each attack kind never seen, synthetic replays included")
    parser.add_argument("--vivid-replays", action="store_true",
                        help="train with the synthetic replays' saturation drawn from the live range (vivid_replays())")
    parser.add_argument("--vivid-all", action="store_true",
                        help="as --vivid-replays, for every class alike (live faces and NUAA's prints too)")
    parser.add_argument("--mix-plain-seeds", type=int, nargs="*", default=None,
                        help="final: the plain recipe's networks of these seeds join the average")
    parser.add_argument("--max-leniency", type=float, default=MAX_LENIENCY,
                        help="final: leave out networks whose 0.5 moved further than this to the attack side")
    parser.add_argument("--threads", type=int, default=1, help="torch threads (results then vary in the last digits)")
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    MAX_LENIENCY = args.max_leniency
    LIGHT = LIGHT or args.light
    OVERLAP = OVERLAP or args.overlap
    CAL_REPLAYS = CAL_REPLAYS or args.calibrate_replays
    MORE_REPLAYS = MORE_REPLAYS or args.more_replays
    VIVID = VIVID or args.vivid_replays
    VIVID_ALL = VIVID_ALL or args.vivid_all
    MIX_PLAIN = MIX_PLAIN if args.mix_plain_seeds is None else args.mix_plain_seeds
    if args.step == "cv":
        run_cv(args.runs, args.seeds)
    else:
        run_final(args.seeds)


if __name__ == "__main__":
    main()
