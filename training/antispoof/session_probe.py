"""A quick probe of the session gap, apart from the full protocol: networks trained on one NUAA
capture session only (its frames as captured, cut as the check cuts them around the cascade's face
box, not through the kit's road), measured on the other session. It compares training variants in
minutes and says which frames a network refuses and how they differ; the protocol runs of
train.py remain the measure of a network that ships.

  session_probe.py [--light] [--overlap] [--train-session 1|2] [--epochs N] [--threads N] [--out NAME]
"""
import argparse
import json
import os

import numpy as np
import torch

import common
import metrics
import session_stats
import sources
import train


def crops():
    """Every NUAA frame's check input with its label, session and face statistics (cached)."""
    path = os.path.join(common.cache_dir(), "probe_nuaa.npz")
    if os.path.exists(path):
        with np.load(path, allow_pickle=True) as d:
            return {k: d[k] for k in d.files}
    xs, ys, sess, groups, stats = [], [], [], [], []
    for e in sources.all_entries(verbose=False):
        if not e.group.startswith("nuaa:"):
            continue
        picture = e.picture()
        x = common.check_input(picture, e.rect)
        if x is None:
            continue
        xs.append(x)
        ys.append(e.label)
        sess.append(e.session)
        groups.append(e.group)
        stats.append(session_stats.face_stats(picture, e.rect))
    names = list(stats[0].keys())
    data = dict(x=np.stack(xs), y=np.array(ys, np.int8), session=np.array(sess, np.int8),
                group=np.array(groups), kind=np.array([0 if v else 1 for v in ys], np.int8),
                stat_names=np.array(names), stats=np.array([[s[n] for n in names] for s in stats], np.float32))
    np.savez(path, **data)
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--light", action="store_true", help="train with relight()")
    parser.add_argument("--overlap", action="store_true", help="train with face_room_overlap()")
    parser.add_argument("--train-session", type=int, default=1, choices=(1, 2))
    parser.add_argument("--epochs", type=int, default=10)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    data = crops()
    tr = data["session"] == args.train_session
    # Live and prints weighted alike; every training picture is NUAA's.
    subset = {k: data[k][tr] for k in ("x", "y", "kind", "group")}
    balanced = np.where(subset["y"] == 1, 0.5 / max(1, subset["y"].sum()), 0.5 / max(1, (subset["y"] == 0).sum()))
    net = train.train_one(subset, args.seed, light=args.light, overlap=args.overlap,
                          epochs=args.epochs, epoch_samples=4096,
                          weights=balanced / balanced.sum())
    te = ~tr
    z = train.predict(net, data["x"][te])
    y = data["y"][te]
    live, att = z[y == 1], z[y == 0]
    f = dict(train_session=args.train_session, light=args.light, overlap=args.overlap,
                          epochs=args.epochs, seed=args.seed,
             auc=metrics.roc_auc(live, att),
             bpcer_at_apcer5=metrics.bpcer_at_apcer(live, att, 0.05),
             bpcer_at_apcer1=metrics.bpcer_at_apcer(live, att, 0.01),
             apcer_at_0=float(np.mean(att > 0)), bpcer_at_0=float(np.mean(live <= 0)))
    # Which live frames it refuses at the point where 5 % of the other session's prints pass.
    t = np.quantile(att, 0.95)
    refused = live <= t
    stats = data["stats"][te][y == 1]
    f["refused_vs_kept"] = {str(n): [float(np.median(stats[refused, k])) if refused.any() else None,
                                     float(np.median(stats[~refused, k])) if (~refused).any() else None]
                            for k, n in enumerate(data["stat_names"])}
    f["spearman_live_logit"] = {str(n): float(np.corrcoef(np.argsort(np.argsort(stats[:, k])),
                                                          np.argsort(np.argsort(live)))[0, 1])
                                for k, n in enumerate(data["stat_names"])}
    print(json.dumps(f, indent=1))
    if args.out:
        json.dump(f, open(os.path.join(train.results_dir(), args.out + ".json"), "w"), indent=1)


if __name__ == "__main__":
    main()
