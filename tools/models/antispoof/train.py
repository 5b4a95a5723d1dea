"""Trains the anti-spoofing network, measures it on people held out whole, calibrates its score
and exports it for the engine.

  train.py cv      person-wise cross-validation on NUAA (three folds of three people, several
                   seeds); held-out scores go to the cache for report.py
  train.py final   averages one seed's three fold networks, calibrates them on the people they
                   never saw and writes engine/models/zevoranfas_sim_opt.onnx

Single-threaded and seeded: the same command gives the same network on the same machine.
"""
import argparse
import json
import os
import time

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
EPOCHS = 20
EPOCH_SAMPLES = 8192
BATCH = 64
SEEDS = (1, 2, 3)
ONNX_PATH = os.path.join(common.REPO, "engine", "models", "zevoranfas_sim_opt.onnx")

# Share of each training bucket: half live, half attacks; NUAA's real prints 40 % of the attacks;
# inside each class the NUAA people and the other sources get fixed shares so that no single
# source's look becomes the cue.
SOURCE_SHARE = {"nuaa": 0.5, "cap": 0.2, "yale": 0.15, "dlib": 0.15}
ATTACK_SHARE = {pool.PRINT: 0.4, pool.SCREEN: 0.4, pool.SYNTH_PRINT: 0.2}


def results_dir():
    path = os.path.join(common.cache_dir(), "results")
    os.makedirs(path, exist_ok=True)
    return path


def _bucket_source(group):
    s = group.split(":")[0]
    return "cap" if s.startswith("cap") else s


def sample_weights(data):
    srcs = np.array([_bucket_source(g) for g in data["group"]])
    kinds = data["kind"]
    w = np.zeros(len(kinds))
    for kind in (pool.LIVE, pool.PRINT, pool.SCREEN, pool.SYNTH_PRINT):
        class_share = 0.5 if kind == pool.LIVE else 0.5 * ATTACK_SHARE[kind]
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


def to_tensor(x):
    return torch.from_numpy(np.ascontiguousarray(x.transpose(0, 3, 1, 2))).float().contiguous(
        memory_format=torch.channels_last)


def train_one(data, seed, log=print):
    rng = np.random.default_rng(seed)
    torch.manual_seed(seed)
    net = model.SpoofNet().to(memory_format=torch.channels_last)
    opt = torch.optim.AdamW(net.parameters(), lr=2e-3, weight_decay=5e-4)
    steps = EPOCHS * (EPOCH_SAMPLES // BATCH)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=2e-3, total_steps=steps, pct_start=0.15)
    weights = sample_weights(data)
    x_all, y_all = data["x"], data["y"].astype(np.float32)
    start = time.time()
    for epoch in range(EPOCHS):
        net.train()
        idx = rng.choice(len(weights), size=EPOCH_SAMPLES, p=weights)
        total = 0.0
        for i in range(0, EPOCH_SAMPLES, BATCH):
            b = idx[i:i + BATCH]
            xb = x_all[b].astype(np.float32)
            flip = rng.random(len(b)) < 0.5
            xb[flip] = xb[flip, :, ::-1]
            xb *= rng.uniform(0.9, 1.1, size=(len(b), 1, 1, 1)).astype(np.float32)  # every class alike
            xb = np.clip(xb, 0, 255)
            logits = net(to_tensor(xb))
            loss = F.binary_cross_entropy_with_logits(logits, torch.from_numpy(y_all[b]))
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            total += float(loss) * len(b)
        log("  epoch %2d loss %.4f (%.0f s)" % (epoch + 1, total / EPOCH_SAMPLES, time.time() - start))
    net.eval()
    return net


@torch.no_grad()
def predict(net, x, batch=256):
    net.eval()
    out = [net(to_tensor(x[i:i + batch])).numpy() for i in range(0, len(x), batch)]
    return np.concatenate(out) if out else np.zeros(0)


def run_cv(seeds):
    train = pool.load("train")
    evald = pool.load("eval")
    people_train = np.array([nuaa_person(g) for g in train["group"]])
    people_eval = np.array([nuaa_person(g) for g in evald["group"]])
    for k, held in enumerate(FOLDS):
        for seed in seeds:
            out = os.path.join(results_dir(), "cv_fold%d_seed%d.npz" % (k, seed))
            if os.path.exists(out):
                continue
            print("fold %d (held out %s), seed %d" % (k, ",".join(held), seed), flush=True)
            net = train_one(select(train, ~np.isin(people_train, held)), seed * 100 + k)
            mask = np.isin(people_eval, held) | (people_eval == None)  # noqa: E711 (held-out sources)
            logits = predict(net, evald["x"][mask])
            torch.save(net.state_dict(), out[:-4] + ".pt")
            np.savez(out, index=np.where(mask)[0], logits=logits)


def cv_calibration(seed):
    """Platt scaling fitted on the held-out NUAA people's logits of one seed's fold networks: live
    against every attack kind, each class weighted equally."""
    evald = pool.load("eval", verbose=False)
    z, y = [], []
    for k in range(len(FOLDS)):
        idx, logit = ensemble_logits(k, [seed])
        is_nuaa = np.array([g.startswith("nuaa:") for g in evald["group"][idx]])
        z.append(logit[is_nuaa])
        y.append(evald["y"][idx][is_nuaa])
    z, y = np.concatenate(z), np.concatenate(y)
    return metrics.fit_platt(z, y, metrics.balanced_weights(y))


def ensemble_logits(fold, seeds):
    """Mean logit of the fold's seeds, with the evaluation-pool indices it covers."""
    runs = [np.load(os.path.join(results_dir(), "cv_fold%d_seed%d.npz" % (fold, s))) for s in seeds]
    return runs[0]["index"], np.mean([r["logits"] for r in runs], axis=0)


def fold_network(fold, seed):
    return torch.load(os.path.join(results_dir(), "cv_fold%d_seed%d.pt" % (fold, seed)))


def run_final(seed):
    """The exported network averages the logits of the three fold networks of one seed. Each was
    trained without three of the nine NUAA people, so the calibration fitted on those people's
    scores is the calibration for people none of them has seen, which is every future user."""
    nets = []
    for k in range(len(FOLDS)):
        net = model.SpoofNet()
        net.load_state_dict(fold_network(k, seed))
        nets.append(net.eval())
    a, b = cv_calibration(seed)
    wrapped = model.Calibrated(nets, a, b).eval()
    os.makedirs(os.path.dirname(ONNX_PATH), exist_ok=True)
    model.export_onnx(wrapped, ONNX_PATH)
    evald = pool.load("eval", verbose=False)
    held = np.array([nuaa_person(g) is None for g in evald["group"]])
    with torch.no_grad():
        scores = np.concatenate([wrapped(to_tensor(evald["x"][held][i:i + 256]))[:, 1].numpy()
                                 for i in range(0, int(held.sum()), 256)])
    np.savez(os.path.join(results_dir(), "final_heldout.npz"), index=np.where(held)[0], scores=scores)
    json.dump({"seed": seed, "a": a, "b": b, "networks": len(nets), "parameters": model.parameter_count(nets[0])},
              open(os.path.join(results_dir(), "final.json"), "w"))
    print("wrote", ONNX_PATH, "calibration a=%.4f b=%.4f" % (a, b))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["cv", "final"])
    parser.add_argument("--seeds", type=int, nargs="*", default=list(SEEDS),
                        help="cv: the seeds to train; final: the first one is exported")
    args = parser.parse_args()
    if args.step == "cv":
        run_cv(args.seeds)
    else:
        run_final(args.seeds[0])


if __name__ == "__main__":
    main()
