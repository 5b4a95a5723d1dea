"""Fit of the sharpness network's blur estimate (developer tool, not run by
the build): real face crops, centre 160 x 160 as the engine rates them,
blurred by known Gaussian sigmas, with no, little or some sensor-like noise; a least
squares fit of sigma on the network's features. Prints FIT_W / FIT_BIAS for
sharpness.py and the class table per sigma on held-out crops.

  /usr/bin/python3 training/sharpness_fit.py [--datasets DIR]
"""
import argparse
import glob
import json
import os
import sys

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sharpness  # noqa: E402

SIGMAS = (0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 6.0)


def centre_blob(bgr):
    r, c = bgr.shape[:2]
    cx, cy = (c - 1) // 2, (r - 1) // 2
    crop = bgr[cy - 80:cy + 80, cx - 80:cx + 80]
    rgb = crop[:, :, ::-1].astype(np.float32)
    x = (rgb - np.array(sharpness.MEAN, np.float32)) * np.array(sharpness.NORM, np.float32)
    return np.ascontiguousarray(x.transpose(2, 0, 1)[None])


def pictures(ds):
    """(group, BGR picture of at least 182 x 182) of real faces."""
    out = []
    for f in sorted(glob.glob(os.path.join(ds, "helen_mouth_smile", "*.jpg")))[::3]:
        im = cv2.imread(f)
        if im is not None and min(im.shape[:2]) >= 182:
            out.append(("helen", im))
    for f in sorted(glob.glob(os.path.join(ds, "nuaa_train", "ClientRaw", "*", "*.jpg")))[::25]:
        im = cv2.imread(f)
        out.append(("nuaa", im[60:420, 140:500]))
    for f in sorted(glob.glob(os.path.join(ds, "yalefaces", "*")))[::2]:
        cap = cv2.VideoCapture(f)
        ok, im = cap.read()
        if ok and min(im.shape[:2]) >= 182:
            out.append(("yale", im))
    return out


def samples(pics, rng):
    X, y, grp, idx = [], [], [], []
    for i, (g, im) in enumerate(pics):
        for s in SIGMAS:
            b = im if s == 0 else cv2.GaussianBlur(im, (0, 0), s)
            # camera pictures carry some noise, a test's blurred picture none: both kinds
            noise = (0.0, 1.0, 2.5)[(i + SIGMAS.index(s)) % 3]
            noisy = np.clip(b.astype(np.float32) + rng.normal(0, noise, b.shape), 0, 255).round().astype(np.uint8)
            X.append(sharpness.features_numpy(centre_blob(noisy)))
            y.append(min(s, 4.0))
            grp.append(g)
            idx.append(i)
    return np.array(X), np.array(y), np.array(grp), np.array(idx)


def classes(blur):
    t = sharpness.THRESH
    return np.select([blur >= t[0], blur >= t[1], blur >= t[2], blur >= t[3]], [0, 1, 2, 3], 4)


def fit(X, y, train, hidden=16):
    """Small MLP (features -> blur sigma) on one thread, fixed seed."""
    import torch
    torch.set_num_threads(1)
    torch.manual_seed(0)
    mu, sd = X[train].mean(0), X[train].std(0)
    xt = torch.tensor((X[train] - mu) / sd, dtype=torch.float32)
    yt = torch.tensor(y[train], dtype=torch.float32)
    net = torch.nn.Sequential(torch.nn.Linear(X.shape[1], hidden), torch.nn.ReLU(), torch.nn.Linear(hidden, 1))
    opt = torch.optim.Adam(net.parameters(), lr=0.01, weight_decay=1e-4)
    for _ in range(3000):
        opt.zero_grad()
        loss = ((net(xt).squeeze(1) - yt) ** 2).mean()
        loss.backward()
        opt.step()
    w1 = net[0].weight.detach().double().numpy() / sd          # fold the standardisation in
    b1 = net[0].bias.detach().double().numpy() - w1 @ mu
    w2 = net[2].weight.detach().double().numpy()
    b2 = net[2].bias.detach().double().numpy()
    return {"w1": w1.astype(np.float32).tolist(), "b1": b1.astype(np.float32).tolist(),
            "w2": w2.astype(np.float32).tolist(), "b2": b2.astype(np.float32).tolist()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--datasets", default=os.environ.get("ZEV_DATASETS", "/work/shared/datasets"))
    ap.add_argument("--write", action="store_true", help="write %s" % os.path.basename(sharpness.WEIGHTS))
    args = ap.parse_args()
    rng = np.random.default_rng(7)
    X, y, grp, idx = samples(pictures(args.datasets), rng)
    train = idx % 2 == 0          # whole pictures held out
    weights = fit(X, y, train)
    if args.write:
        with open(sharpness.WEIGHTS, "w") as f:
            json.dump(weights, f, indent=1)
            f.write("\n")
    blur = np.array([sharpness.blur_numpy(x, weights) for x in X])
    test = ~train
    print("held-out pictures: %d; share of classes 0..4 per sigma (without the p0 > 0.1 rule):"
          % len(set(idx[test])))
    for j, s in enumerate(SIGMAS):
        sel = test & (np.arange(len(y)) % len(SIGMAS) == j)
        c = classes(blur[sel])
        print("  sigma %.1f: %s   mean blur %.2f" % (s, " ".join("%.2f" % np.mean(c == k) for k in range(5)),
                                                   blur[sel].mean()))
    per = blur[test].reshape(-1, len(SIGMAS))
    print("pictures whose class never rises with sigma: %.3f"
          % np.mean(np.all(np.diff(classes(per), axis=1) <= 0, axis=1)))


if __name__ == "__main__":
    main()
