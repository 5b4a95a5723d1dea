"""Fine-tunes the card network on a bank of rendered samples (bank.py) for one fold: every sample
touching the fold's held-out designs or its validation half of the face crops is left out. Starts
from the network shipped before; writes the last checkpoint and its ONNX to the cache as
<name>.pt / <name>.onnx (no checkpoint is chosen on held-out data).

    /usr/bin/python3 training/idcard/train_bank.py --fold aut_id     # lodo-aut_id.onnx

A real-design network to ship is the fold of real.TEST_DESIGN (lodo-tur_id.onnx), exported as it is.

Inputs are mirrored left to right for half of the samples (the edge points follow), and
brightness, contrast and colour are jittered a little, so the bank is not seen twice alike.

Several banks may be given (--bank-seed A B). A share of every batch (--synthetic-share) is drawn
from rendered cards made of no real design, and the rectangle the road reads from the points (its
edges' mid points) is trained to the card's own aspect (--shape-weight): both meant to keep the
rectangle from being squeezed toward a square, which the road's card-shape check refuses. They did
not undo it on the rendered tilted test card (REPORT.md, second round); --synthetic-share 0
--shape-weight 0 is the first round's recipe. That card turned out to be one draw from a spread
every network shares, stage 4's included (REPORT.md, third round).

--anchor-weight pulls the class probabilities toward the starting network's on samples made of
rendered material only. It kept visas "none" and backs a little surer, but also kept the starting
network's doubt about real cards in whole upright frames (third round), so it is off by default.
"""
import argparse
import math
import os
import sys
import time

import cv2
import numpy as np
import torch

import bank
import dataset
import export
import model
import real
import scene
import train

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SHIPPED = os.path.join(REPO, "engine", "models", "identity_point8.onnx")
# Mirroring left to right: the new top edge runs from the old top edge's end to its start, the
# new right edge is the old left edge reversed, and so on (points as in scene.edge_points).
MIRROR_ORDER = [1, 0, 7, 6, 5, 4, 3, 2]


def fold_indices(tags, ys, fold, page_keep, rng):
    """The fold's samples; of the "none" samples made from passport pages only `page_keep` is kept: a
    data page looks much like a card front, and two designs of it should not teach the network that
    every portrait beside fields on a light ground is "none"."""
    keep = (tags & bank.excluded_bits(fold)) == 0
    pages = ((tags & bank.tag_bits(real.PAGE_DESIGNS)) != 0) & (ys == 0)
    keep &= ~pages | (rng.random(len(tags)) < page_keep)
    return np.flatnonzero(keep)


def synthetic_cards(tags, ms, keep):
    """The kept samples that show a rendered card (points marked) made of no real design."""
    real_bits = bank.tag_bits(real.CARD_DESIGNS + real.PAGE_DESIGNS)
    return keep[((tags[keep] & real_bits) == 0) & (ms[keep] > 0)]


class Banks:
    """Several banks read as one: inputs stay memory-mapped, labels are joined."""

    def __init__(self, seeds):
        parts = [bank.load(s) for s in seeds]
        self.xs = [p[0] for p in parts]
        self.starts = np.cumsum([0] + [len(p[1]) for p in parts])
        self.ys, self.ps, self.ms, self.tags = (np.concatenate([p[k] for p in parts]) for k in range(1, 5))

    def inputs(self, idx):
        """Inputs of sorted global indices, in their order."""
        out = []
        for b, xs in enumerate(self.xs):
            sel = idx[(idx >= self.starts[b]) & (idx < self.starts[b + 1])] - self.starts[b]
            if len(sel):
                out.append(np.asarray(xs[sel]))
        return np.concatenate(out)


def shape_loss(pred, truth, ms):
    """Error of the road's rectangle in log aspect, on samples with points."""
    def log_aspect(p):
        w, h = scene.road_rect_sides(p)
        return torch.log(w.clamp(min=0.02)) - torch.log(h.clamp(min=0.02))
    err = torch.nn.functional.smooth_l1_loss(log_aspect(pred), log_aspect(truth), beta=0.02, reduction="none")
    return (err * ms).sum() / ms.sum().clamp(min=1)


def anchor_loss(logits, teacher_logits, rendered):
    """How far the class probabilities stray from the network trained before, on samples made of
    rendered material only (no real design, frame or face crop): what it learnt about rendered
    cards and documents is kept while the real designs are learnt."""
    if not rendered.any():
        return logits.new_zeros(())
    log_p = torch.log_softmax(logits[rendered], 1)
    q = torch.softmax(teacher_logits[rendered], 1)
    return torch.nn.functional.kl_div(log_p, q, reduction="batchmean")


def augment(xs, ps, ms, rng):
    """Mirror half of the batch and jitter light and colour: (float inputs 0-1 N x 3 x H x W, points)."""
    xs = xs.astype(np.float32) / 255.0
    ps = ps.copy()
    flip = rng.random(len(xs)) < 0.5
    xs[flip] = xs[flip, :, ::-1]
    pts = ps[flip].reshape(-1, 8, 2)[:, MIRROR_ORDER]
    pts[..., 0] = 1 - pts[..., 0]
    ps[flip] = np.where(ms[flip, None] > 0, pts.reshape(-1, 16), ps[flip])
    n = len(xs)
    gain = rng.uniform(0.85, 1.15, (n, 1, 1, 1)) * rng.uniform(0.95, 1.05, (n, 1, 1, 3))
    mean = xs.mean((1, 2, 3), keepdims=True)
    contrast = rng.uniform(0.85, 1.15, (n, 1, 1, 1))
    xs = np.clip((xs - mean) * contrast + mean, 0, 1) * gain
    xs = np.clip(xs, 0, 1).astype(np.float32)
    return torch.from_numpy(np.ascontiguousarray(xs.transpose(0, 3, 1, 2))), torch.from_numpy(ps)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fold", required=True, choices=sorted(real.FOLDS))
    ap.add_argument("--name", help="cache name of the result (default lodo-<fold>)")
    ap.add_argument("--bank-seed", type=int, nargs="+", default=[20270310, 20270320])
    ap.add_argument("--steps", type=int, default=1500)
    ap.add_argument("--batch", type=int, default=128)
    ap.add_argument("--lr", type=float, default=6e-4)
    ap.add_argument("--warmup", type=int, default=100)
    ap.add_argument("--hard-weight", type=float, default=2.0)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--seed", type=int, default=20270301)
    ap.add_argument("--init-onnx", default=SHIPPED)
    ap.add_argument("--synthetic-share", type=float, default=0.25,
                    help="share of every batch drawn from rendered cards of no real design")
    ap.add_argument("--shape-weight", type=float, default=2.0, help="weight of the road rectangle's aspect loss")
    ap.add_argument("--anchor-weight", type=float, default=0.0,
                    help="weight of the pull toward the starting network's classes on rendered-only samples")
    ap.add_argument("--page-keep", type=float, default=0.25, help="share of passport-page samples kept")
    args = ap.parse_args()
    name = args.name or "lodo-" + args.fold
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    cv2.setNumThreads(1)
    rng = np.random.default_rng(args.seed)

    banks = Banks(args.bank_seed)
    ys, ps, ms, tags = banks.ys, banks.ps, banks.ms, banks.tags
    keep = fold_indices(tags, ys, args.fold, args.page_keep, rng)
    synth = synthetic_cards(tags, ms, keep)
    n_synth = int(round(args.synthetic_share * args.batch))
    print("fold %s: %d of %d bank samples (none / front / back %s), %d rendered cards of no real design"
          % (args.fold, len(keep), len(ys), np.bincount(ys[keep], minlength=3), len(synth)), flush=True)
    test_pools = dataset.Pools("test", 200, 300, [0, 1], args.seed + 1)
    val = dataset.batch_arrays(test_pools, np.random.default_rng(args.seed + 2), 800)
    del test_pools
    real_val = train.real_validation(args.fold if real.FOLDS[args.fold]["val"] else None)

    net = model.CardNet()
    train.init_from_onnx(net, args.init_onnx, banks.inputs(keep[:512]))
    teacher = None
    if args.anchor_weight > 0:  # the starting network, kept as it is
        teacher = model.CardNet()
        teacher.load_state_dict(net.state_dict())
        teacher.eval()
    print("start: %s" % train.evaluate(net, val), flush=True)
    if real_val:
        print("held-out real, start: %s" % train.evaluate_real(net, real_val), flush=True)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.LambdaLR(
        opt, lambda s: min(1.0, (s + 1) / max(1, args.warmup)) * (0.01 + 0.99 * 0.5 * (1 + math.cos(math.pi * s / args.steps))))
    t0 = time.time()
    for step in range(1, args.steps + 1):
        pick = np.unique(np.concatenate([rng.choice(keep, args.batch - n_synth, replace=False),
                                         rng.choice(synth, n_synth, replace=False)]))
        bx, bp = augment(banks.inputs(pick), ps[pick], ms[pick], rng)
        bm = torch.from_numpy(ms[pick])
        cls, reg, logits, pts = train.losses(net, bx, torch.from_numpy(ys[pick]), bp, bm, args.hard_weight,
                                             with_outputs=True)
        shape = shape_loss(pts, bp, bm)
        loss = cls + 5.0 * reg + args.shape_weight * shape
        if teacher is not None:
            with torch.no_grad():
                teacher_logits = teacher(bx)[0]
            rendered = torch.from_numpy(tags[pick] == 0)
            anchor = anchor_loss(logits, teacher_logits, rendered)
            loss = loss + args.anchor_weight * anchor
        opt.zero_grad()
        loss.backward()
        opt.step()
        sched.step()
        if step % 100 == 0:
            print("step %d  cls %.4f  reg %.4f  shape %.4f  anchor %.4f  lr %.5f  %.0f s" % (
                step, cls.item(), reg.item(), shape.item(), anchor.item() if teacher is not None else 0.0,
                sched.get_last_lr()[0], time.time() - t0), flush=True)
        if step % 500 == 0 or step == args.steps:
            print("eval step %d: %s" % (step, train.evaluate(net, val)), flush=True)
            if real_val:
                print("held-out real, step %d: %s" % (step, train.evaluate_real(net, real_val)), flush=True)
    torch.save(net.state_dict(), os.path.join(train.CKPT_DIR, name + ".pt"))
    out = os.path.join(train.CKPT_DIR, name + ".onnx")
    export.write_onnx(net, out)
    print("wrote %s in %.0f s" % (out, time.time() - t0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
