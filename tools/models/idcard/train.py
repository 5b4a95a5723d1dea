"""Trains the card network on rendered synthetic cards and writes checkpoints to the cache.

    /usr/bin/python3 tools/models/idcard/train.py [--steps N] [--workers 2]

Fixed seeds; one torch thread plus data workers that render scenes. Then run export.py.

The shipped network took four stages (REPORT.md has the figures): the defaults above (copy the
resulting last.pt to stage1.pt), then

    MIX="--hard 0.1 --visas 400 --visa-share 0.15 --large 0.4 --shapes 0.12 --more-backgrounds"
    train.py --init stage1.pt --out tune.pt --steps 3000 --lr 6e-4 --workers 3 --seed 20261216 --keep 2100 $MIX
    train.py --init tune2100.pt --out tune2.pt --steps 1500 --lr 3e-4 --portrait 0.25 --workers 4 \
        --seed 20261217 $MIX
    train.py --init tune2.pt --out tune3.pt --steps 1500 --lr 2e-4 --portrait 0.5 --workers 4 \
        --seed 20261218 $MIX
    export.py --checkpoint tune3.pt
"""
import argparse
import math
import os
import sys
import time

import cv2
import numpy as np
import torch
import torch.nn.functional as F

import assets
import dataset
import model

CKPT_DIR = os.path.join(assets.CACHE, "idcard")


class Stream(torch.utils.data.IterableDataset):
    def __init__(self, pools, batch, seed, mix):
        self.pools, self.batch, self.seed, self.mix = pools, batch, seed, mix

    def __iter__(self):
        info = torch.utils.data.get_worker_info()
        wid = info.id if info else 0
        cv2.setNumThreads(1)
        torch.set_num_threads(1)
        rng = np.random.default_rng([self.seed, wid])
        while True:
            yield dataset.batch_arrays(self.pools, rng, self.batch, self.mix)


def to_tensor(xs):
    return torch.from_numpy(xs).permute(0, 3, 1, 2).float().div_(255.0)


def losses(net, xs, ys, ps, ms, hard_weight=1.0):
    logits, pts = net(xs)
    ce = F.cross_entropy(logits, ys, reduction="none")
    if hard_weight != 1.0:
        # Samples of any class whose own probability is still under 0.95 count more: a card side must
        # stay above the road's 0.9 on every frame, and "none" must stay clear of it.
        with torch.no_grad():
            own = torch.softmax(logits, 1).gather(1, ys[:, None])[:, 0]
            w = torch.where(own < 0.95, torch.full_like(own, hard_weight), torch.ones_like(own))
        cls = (ce * w).sum() / w.sum()
    else:
        cls = ce.mean()
    err = F.smooth_l1_loss(pts, ps, beta=0.02, reduction="none").mean(1)
    reg = (err * ms).sum() / ms.sum().clamp(min=1)
    return cls, reg


@torch.no_grad()
def evaluate(net, val):
    net.eval()
    xs, ys, ps, ms = val
    probs, pts = [], []
    for i in range(0, len(xs), 256):
        logits, p = net(to_tensor(xs[i:i + 256]))
        probs.append(torch.softmax(logits, 1).numpy())
        pts.append(p.numpy())
    net.train()
    probs, pts = np.concatenate(probs), np.concatenate(pts)
    return metrics(probs, pts, ys, ps, ms)


def metrics(probs, pts, ys, ps, ms):
    pred = probs.argmax(1)
    out = {"accuracy": float((pred == ys).mean())}
    for c, name in ((1, "front"), (2, "back")):
        sel = ys == c
        out[name + "_above_0.9"] = float((probs[sel, c] > 0.9).mean()) if sel.any() else float("nan")
    neg = ys == 0
    out["none_false_accept"] = float(((probs[neg, 1] > 0.9) | (probs[neg, 2] > 0.9)).mean())
    pos = ms > 0
    out["corner_error"] = float(np.abs(pts[pos] - ps[pos]).mean()) if pos.any() else float("nan")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--steps", type=int, default=2400)
    ap.add_argument("--batch", type=int, default=64)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--init", help="checkpoint in the cache (or a path) to start from instead of fresh weights")
    ap.add_argument("--out", default="last.pt", help="name of the last checkpoint in the cache")
    ap.add_argument("--lr", type=float, default=2e-3, help="peak learning rate (cosine down to 1 %%)")
    ap.add_argument("--hard", type=float, default=0.0, help="share of hard scenes (tilt, blur, glare)")
    ap.add_argument("--visas", type=int, default=0, help="visa and permit pages rendered for the none class")
    ap.add_argument("--visa-share", type=float, default=0.0, help="share of other-document samples that are visas")
    ap.add_argument("--hard-weight", type=float, default=1.0, help="loss weight of samples under 0.95")
    ap.add_argument("--large", type=float, default=0.0, help="share of camera-frame sized scenes (640-1280)")
    ap.add_argument("--shapes", type=float, default=0.0, help="share of high-contrast shape backgrounds")
    ap.add_argument("--portrait", type=float, default=0.0, help="share of scenes in upright phone shapes")
    ap.add_argument("--more-backgrounds", action="store_true", help="three more skimage training backgrounds")
    ap.add_argument("--keep", type=int, nargs="*", default=[],
                    help="steps (multiples of 300) whose checkpoint is also kept as <out name><step>.pt")
    ap.add_argument("--threads", type=int, default=1)
    args = ap.parse_args()
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    cv2.setNumThreads(1)
    os.makedirs(CKPT_DIR, exist_ok=True)

    t0 = time.time()
    train_pools = dataset.Pools("train", 1200, 1500, [0, 1], args.seed, n_visa=args.visas,
                                extra_backgrounds=args.more_backgrounds)
    test_pools = dataset.Pools("test", 300, 400, [0, 1], args.seed + 1)
    val = dataset.batch_arrays(test_pools, np.random.default_rng(args.seed + 2), 1200)
    print("pools and validation set ready in %.0f s" % (time.time() - t0), flush=True)

    net = model.CardNet()
    if args.init:
        path = args.init if os.path.exists(args.init) else os.path.join(CKPT_DIR, args.init)
        net.load_state_dict(torch.load(path))
        print("starting from %s: %s" % (path, evaluate(net, val)), flush=True)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.LambdaLR(
        opt, lambda s: 0.01 + 0.99 * 0.5 * (1 + math.cos(math.pi * min(s, args.steps) / args.steps)))
    loader = torch.utils.data.DataLoader(Stream(train_pools, args.batch, args.seed,
                                                dataset.Mix(args.hard, args.visa_share, args.large, args.shapes,
                                                            args.portrait)),
                                         batch_size=None, num_workers=args.workers)
    replay_x, replay_y, replay_p, replay_m = [], [], [], []
    best = None
    t0 = time.time()
    for step, (xs, ys, ps, ms) in enumerate(loader, 1):
        # New samples plus as many replayed ones: rendering is slower than a training step.
        replay_x.append(xs); replay_y.append(ys); replay_p.append(ps); replay_m.append(ms)
        if len(replay_x) > 150:
            replay_x.pop(0); replay_y.pop(0); replay_p.pop(0); replay_m.pop(0)
        k = np.random.default_rng(step).integers(len(replay_x))
        j = np.random.default_rng(step + 7).integers(len(replay_x[k]), size=args.batch)
        bx = torch.cat([xs, replay_x[k][j]]).numpy()
        by = torch.cat([ys, replay_y[k][j]])
        bp = torch.cat([ps, replay_p[k][j]])
        bm = torch.cat([ms, replay_m[k][j]])
        cls, reg = losses(net, to_tensor(bx), by, bp, bm, args.hard_weight)
        loss = cls + 5.0 * reg
        opt.zero_grad()
        loss.backward()
        opt.step()
        sched.step()
        if step % 50 == 0:
            print("step %d  cls %.4f  reg %.4f  lr %.5f  %.0f s" % (step, cls.item(), reg.item(),
                                                                      sched.get_last_lr()[0], time.time() - t0),
                  flush=True)
        if step % 300 == 0 or step == args.steps:
            m = evaluate(net, val)
            print("eval step %d: %s" % (step, m), flush=True)
            torch.save(net.state_dict(), os.path.join(CKPT_DIR, args.out))
            if step in args.keep:
                torch.save(net.state_dict(), os.path.join(CKPT_DIR, "%s%d.pt" % (args.out[:-3], step)))
            score = m["accuracy"] - m["none_false_accept"] * 5 - m["corner_error"]
            if best is None or score > best:
                best = score
                torch.save(net.state_dict(), os.path.join(CKPT_DIR, "best.pt" if args.out == "last.pt"
                                                          else "best-" + args.out))
        if step >= args.steps:
            break
    print("done in %.0f s" % (time.time() - t0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
