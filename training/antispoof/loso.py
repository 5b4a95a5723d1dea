"""Leave one source out: the protocol that predicts how the check fares on a source it never had,
and the exported network built from its runs.

A source is what a new user brings in one go: a capture session, a person, a room, a camera and an
attack instrument together. The held-out sources:
  nuaa1, nuaa2          NUAA's two capture sessions (live faces and printed photos, with the synthetic
                        recaptures made of that session's live faces)
  laptop, phone         the real replay pairs (replay_sources.py)
  crops_a, crops_b      the real replay crop sets
  synthetic             the replay and print generator (recapture.py): held out, no synthetic attack is
                        trained on; measured on the recaptures of the evaluation pool
Every run trains on all the others. Held out, a source is measured on its evaluation views; the
synthetic generator's live side is the live faces never trained on (franck, Helen's held-out half,
face-api, the astronaut), which take part in no calibration.

The exported networks are the same recipe trained on every source (run "all"), one per seed, their
logits averaged: a network that never saw a source knows nothing of its attacks (the generator's run
passes nearly every synthetic replay), so averaging the held-out runs would let each source's attacks
through one network in seven.

Calibration (`fit_threshold`): one slope and one threshold for the mean logit, fitted on out-of-fold
logits (each sample scored by the run that never saw its source, its seeds averaged), every source
weighted alike: where a network of this recipe should put 0.5 for a source it has not seen. A
source's protocol figures use the calibration fitted without it, so 0.5 is never placed on what it
is measured on.

  loso.py cv [--holdouts ... all] [--seeds 1 2]       trains the runs, caches their logits on the evaluation pools
  loso.py final [--seeds 1 2] [--export-seeds 1 2 3]  calibrates on the held-out runs of --seeds and writes
                                                      engine/models/zevoranfas_sim_opt.onnx from the "all" runs
"""
import argparse
import hashlib
import json
import os

import numpy as np
import torch

import common
import metrics
import model
import pool
import replay_sources
import sources
import train

HOLDOUTS = ("nuaa1", "nuaa2", "laptop", "phone", "crops_a", "crops_b", "synthetic")
ALL = "all"  # the run that holds nothing out: the exported networks
RUNS = HOLDOUTS + (ALL,)
SEEDS = (1, 2)
EXPORT_SEEDS = (1, 2, 3)
SYNTHETIC = (pool.SCREEN, pool.SYNTH_PRINT)
# Training buckets: half live, half attacks; inside a class, fixed shares per source, so that no one
# source's look becomes the cue. A held-out source's share goes to the others.
LIVE_SHARE = {"nuaa": 0.35, "cap": 0.12, "yale": 0.1, "dlib": 0.1, "helen": 0.13,
              "laptop": 0.05, "phone": 0.05, "crops_a": 0.05, "crops_b": 0.05}
ATTACK_SHARE = {pool.PRINT: 0.3, pool.SCREEN: 0.25, pool.SYNTH_PRINT: 0.15, pool.REPLAY: 0.3}


def results_dir():
    path = os.path.join(common.cache_dir(), "loso")
    os.makedirs(path, exist_ok=True)
    return path


def run_path(holdout, seed, ext):
    return os.path.join(results_dir(), "%s_seed%d.%s" % (holdout, seed, ext))


def _join(a, b):
    return {k: np.concatenate([a[k], b[k]]) for k in a}


def load(which):
    """"train" or "eval": the older pool and the real replays' pool together."""
    return _join(pool.load(which, verbose=False), pool.load("replay_" + which, verbose=False))


def bucket(group):
    """The training bucket of a sample's group: its source, with NUAA's people and the two webcam
    clips each as one."""
    s = group.split(":")[0]
    return "cap" if s.startswith("cap") else s


def holdout_of(data):
    """Which held-out source each sample belongs to ("" for none): a NUAA session, a real replay
    source, or, for the synthetic recaptures of anything but NUAA, the generator. Synthetic
    recaptures of NUAA's frames go with their session."""
    out = np.full(len(data["y"]), "", dtype=object)
    nuaa = train.is_nuaa(data)
    for s in train.SESSIONS:
        out[nuaa & (data["session"] == s)] = "nuaa%d" % s
    for g in replay_sources.GROUPS:
        out[data["group"] == g] = g
    out[~nuaa & np.isin(data["kind"], SYNTHETIC)] = "synthetic"
    return out


def train_mask(data, holdout):
    """The training samples a run may use: none of its held-out source (for the generator: no
    synthetic attack at all; for ALL: every sample)."""
    if holdout == ALL:
        return np.ones(len(data["y"]), bool)
    if holdout == "synthetic":
        return ~np.isin(data["kind"], SYNTHETIC)
    return holdout_of(data) != holdout


def never_trained_live(ev):
    return np.isin(ev["group"], sources.HELD_OUT_SOURCES) & (ev["y"] == 1)


def eval_mask(ev, holdout):
    """The evaluation samples that measure a held-out source: its live faces and attacks (NUAA: the
    printed photos; the generator: every synthetic recapture, against the live faces never
    trained on)."""
    if holdout == "synthetic":
        return np.isin(ev["kind"], SYNTHETIC) | never_trained_live(ev)
    own = holdout_of(ev) == holdout
    return own & ~np.isin(ev["kind"], SYNTHETIC)


def weights(data):
    """Sampling weights: half live, half attacks (the attack kinds present in ATTACK_SHARE's
    proportions), and inside each kind every present source its share (LIVE_SHARE for live faces
    and the synthetic recaptures made of them, equal for the real attacks)."""
    srcs = np.array([bucket(g) for g in data["group"]])
    kinds = data["kind"]
    present = [k for k in ATTACK_SHARE if np.any(kinds == k)]
    attack_total = sum(ATTACK_SHARE[k] for k in present)
    w = np.zeros(len(kinds))
    for kind in [pool.LIVE] + present:
        class_share = 0.5 if kind == pool.LIVE else 0.5 * ATTACK_SHARE[kind] / attack_total
        in_kind = kinds == kind
        names = sorted(set(srcs[in_kind]))
        # Live faces and their synthetic recaptures by the sources' live shares; real attacks alike.
        shares = {s: LIVE_SHARE.get(s, 0.1) if kind in (pool.LIVE,) + SYNTHETIC else 1.0 for s in names}
        total = sum(shares.values())
        for s in names:
            sel = in_kind & (srcs == s)
            w[sel] = class_share * shares[s] / total / sel.sum()
    return w / w.sum()


def run_cv(holdouts, seeds):
    tr, ev = load("train"), load("eval")
    for holdout in holdouts:
        for seed in seeds:
            if os.path.exists(run_path(holdout, seed, "npz")):
                continue
            print("held out %s, seed %d" % (holdout, seed), flush=True)
            data = train.select(tr, train_mask(tr, holdout))
            net = train.train_one(data, seed * 100 + RUNS.index(holdout), overlap=True, vivid_all=True,
                                  weights=weights(data))
            torch.save(net.state_dict(), run_path(holdout, seed, "pt"))
            np.savez(run_path(holdout, seed, "npz"), logits=train.predict(net, ev["x"]))


def run_logits(holdout, seeds):
    return np.mean([np.load(run_path(holdout, s, "npz"))["logits"] for s in seeds], axis=0)


def out_of_fold(ev, seeds):
    """Each evaluation sample's logit from the run that never saw its source (its seeds averaged);
    NaN for samples of no held-out source."""
    z = np.full(len(ev["y"]), np.nan)
    for h in HOLDOUTS:
        m = eval_mask(ev, h)
        z[m] = run_logits(h, seeds)[m]
    return z


def source_sides(z, ev, holdouts):
    """Per held-out source, its attacks' and live faces' logits (finite ones, sorted); the
    generator's live side is left empty: its live faces are the sources never trained on, kept for
    measuring."""
    out = {}
    for h in holdouts:
        m = eval_mask(ev, h) & np.isfinite(z)
        live = m & (ev["y"] == 1) if h != "synthetic" else np.zeros(len(z), bool)
        out[h] = (np.sort(z[m & (ev["y"] == 0)]), np.sort(z[live]))
    return out


def errors_at(sides, t):
    """APCER and BPCER per source at logit thresholds t (an array; z > t is live); NaN for a side a
    source does not have."""
    out = {}
    for h, (attack, live) in sides.items():
        apcer = 1 - np.searchsorted(attack, t, "right") / len(attack) if len(attack) else np.full(len(t), np.nan)
        bpcer = np.searchsorted(live, t, "right") / len(live) if len(live) else np.full(len(t), np.nan)
        out[h] = (apcer, bpcer)
    return out


def fit_threshold(z, ev, holdouts):
    """The logit threshold that minimises the mean over `holdouts` of each source's attacks accepted
    plus live faces refused (every source alike, whatever its size), and the slope of a logistic
    fit there with the same weights. Returns a, b of score = sigmoid(a * z + b)."""
    sides = source_sides(z, ev, holdouts)
    t = np.unique(np.round(np.concatenate([a for pair in sides.values() for a in pair]), 2))
    errors = errors_at(sides, t)
    cost = np.mean([np.nan_to_num(apcer) + np.nan_to_num(bpcer) for apcer, bpcer in errors.values()], axis=0)
    best_t = float(t[int(np.argmin(cost))])
    values, labels, w = [], [], []
    for attack, live in sides.values():
        for side, label in ((attack, 0), (live, 1)):
            if len(side):
                values.append(side)
                labels.append(np.full(len(side), label))
                w.append(np.full(len(side), 1.0 / len(side)))
    a, _ = metrics.fit_platt(np.concatenate(values) - best_t, np.concatenate(labels), np.concatenate(w))
    a = float(np.clip(a, 0.1, 10.0))
    return a, -a * best_t


def cross_fitted_scores(z, ev):
    """Out-of-fold scores with each source's calibration fitted on the other sources only."""
    p = np.full(len(z), np.nan)
    cal = {}
    for h in HOLDOUTS:
        a, b = fit_threshold(z, ev, [o for o in HOLDOUTS if o != h])
        m = eval_mask(ev, h)
        p[m] = metrics.sigmoid(a * z[m] + b)
        cal[h] = (a, b)
    return p, cal


def final_path():
    return os.path.join(results_dir(), "final")


def onnx_digest():
    """The exported network's digest: the report tells from it whether the engine still ships it."""
    with open(train.ONNX_PATH, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run_final(seeds, export_seeds):
    ev = load("eval")
    z = out_of_fold(ev, seeds)
    a, b = fit_threshold(z, ev, HOLDOUTS)
    nets, names = [], []
    for s in export_seeds:
        net = model.SpoofNet()
        net.load_state_dict(torch.load(run_path(ALL, s, "pt")))
        nets.append(net.eval())
        names.append("seed %d" % s)
    wrapped = model.Calibrated(nets, a, b).eval()
    model.export_onnx(wrapped, train.ONNX_PATH)
    with torch.no_grad():
        scores = np.concatenate([wrapped(train.to_tensor(ev["x"][i:i + 256]))[:, 1].numpy()
                                 for i in range(0, len(ev["x"]), 256)])
    np.savez(final_path() + ".npz", scores=scores)
    json.dump({"seeds": list(seeds), "export_seeds": list(export_seeds), "a": a, "b": b, "networks": names,
               "parameters": model.parameter_count(nets[0]), "onnx_sha256": onnx_digest()},
              open(final_path() + ".json", "w"))
    print("wrote %s: %d networks, score = sigmoid(%.3f x mean logit %+.3f)" % (train.ONNX_PATH, len(nets), a, b))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["cv", "final"])
    parser.add_argument("--seeds", type=int, nargs="*", default=list(SEEDS))
    parser.add_argument("--export-seeds", type=int, nargs="*", default=list(EXPORT_SEEDS))
    parser.add_argument("--holdouts", nargs="*", default=list(RUNS), choices=RUNS)
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    if args.step == "cv":
        run_cv(args.holdouts, args.seeds)
    else:
        run_final(args.seeds, args.export_seeds)


if __name__ == "__main__":
    main()
