"""Trains the card network on rendered synthetic cards and writes checkpoints to the cache.

    /usr/bin/python3 training/idcard/train.py [--steps N] [--workers 2]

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
import pickle
import sys
import time

import cv2
import numpy as np
import torch
import torch.nn.functional as F

import assets
import dataset
import model
import real
import real_eval
import real_samples
import templates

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


def losses(net, xs, ys, ps, ms, hard_weight=1.0, with_outputs=False):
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
    return (cls, reg, logits, pts) if with_outputs else (cls, reg)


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


def init_from_onnx(net, path, xs):
    """Starts from an exported network (batch norm folded into the convolutions): each convolution
    takes the folded weights, and its batch norm is set, on the statistics of `xs`, so that it adds
    the folded bias and otherwise passes the convolution through; the result answers as the ONNX."""
    import onnx
    from onnx import numpy_helper
    graph = onnx.load(path).graph
    inits = {i.name: torch.from_numpy(numpy_helper.to_array(i).copy()) for i in graph.initializer}
    convs = [n for n in graph.node if n.op_type == "Conv"]
    layers = list(net.features) + [net.squeeze]
    assert len(convs) == len(layers), "not this network's graph"
    state = net.state_dict()
    for key in ("fc.1.weight", "fc.1.bias", "cls.weight", "cls.bias", "pts.weight", "pts.bias"):
        state[key].copy_(inits["net." + key])
    with torch.no_grad():
        h = to_tensor(xs)
        for layer, node in zip(layers, convs):
            conv, bn = layer[0], layer[1]
            conv.weight.copy_(inits[node.input[1]])
            bias = inits[node.input[2]]
            y = conv(h)
            mean, var = y.mean((0, 2, 3)), y.var((0, 2, 3), unbiased=False)
            bn.running_mean.copy_(mean)
            bn.running_var.copy_(var)
            bn.weight.copy_(torch.sqrt(var + bn.eps))
            bn.bias.copy_(mean + bias)
            h = torch.relu(y + bias[None, :, None, None])


def real_validation(fold):
    """Inputs of the fold's held-out real sets (design guides and whole frames, part-card guides,
    faces), built once as the road builds them."""
    if not fold or not real.available() or not real.FOLDS[fold]["val"]:
        return []
    held = real.FOLDS[fold]["val"]
    sets = [d + ":guide" for d in held] + [d + ":whole" for d in held] + ["faces:whole"]
    out = []
    for name in sets:
        its = real_eval.items(name, fold)
        if name == "faces:whole":
            its = its[::2]
        if not its:
            continue
        inputs = [real_eval.network_input(it) for it in its]
        out.append((name, np.stack([x for x, _, _ in inputs]), [(w, h) for _, w, h in inputs],
                    [it[3] for it in its]))
    parts = [it for it in real_eval.items("partial", fold) if it[0].split()[0] in held][::3]
    inputs = [real_eval.network_input(it) for it in parts]
    out.append(("partial", np.stack([x for x, _, _ in inputs]), [(w, h) for _, w, h in inputs], [0] * len(parts)))
    return out


@torch.no_grad()
def evaluate_real(net, sets):
    net.eval()
    line = []
    for name, xs, sizes, expected in sets:
        logits, pts = net(to_tensor(xs))
        o = torch.cat([torch.softmax(logits, 1), pts], 1).numpy()
        sides = [real_eval.still_report(v, w, h) for v, (w, h) in zip(o, sizes)]
        if expected[0]:
            line.append("%s front %.0f%% back %.0f%%" % (name, 100 * np.mean([s == 1 for s in sides]),
                                                         100 * np.mean([s == 2 for s in sides])))
        else:
            line.append("%s reported %.1f%%" % (name, 100 * np.mean([s != 0 for s in sides])))
    net.train()
    return "; ".join(line)


def training_pools(args):
    """The rendered training documents; with --pool-seed they are kept in the cache and shared by
    runs with the same material options (rendering them takes longer than loading them)."""
    def build(seed):
        return dataset.Pools("train", args.pool_cards, args.pool_other, [0, 1], seed, n_visa=args.visas,
                             extra_backgrounds=args.more_backgrounds, n_real_layout=args.layout_cards,
                             n_documents=args.document_count)
    if args.pool_seed is None:
        pools = build(args.seed)
    else:
        name = "pools-%d-%d-%d-%d-%d-%d-%d.pkl" % (args.pool_seed, args.pool_cards, args.pool_other, args.visas,
                                                     args.more_backgrounds, args.layout_cards, args.document_count)
        path = os.path.join(CKPT_DIR, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                pools = pickle.load(f)
        else:
            pools = build(args.pool_seed)
            pools.fonts._cache = {}  # loaded font faces are not kept
            with open(path + ".tmp", "wb") as f:
                pickle.dump(pools, f, protocol=pickle.HIGHEST_PROTOCOL)
            os.replace(path + ".tmp", path)
    pools.real = real_samples.RealPool(args.real_fold) if args.real_fold else None
    pools.templates = templates.load(real.FOLDS[args.real_fold]["train"]) if args.real_fold else []
    return pools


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
    ap.add_argument("--init-onnx", help="start from an exported network (e.g. engine/models/identity_point8.onnx)")
    ap.add_argument("--real-fold", choices=sorted(real.FOLDS), help="train on this fold's real pictures")
    ap.add_argument("--real", type=float, default=0.0, help="share of samples cut from real pictures")
    ap.add_argument("--layouts", type=float, default=0.0, help="share of rendered cards after real layouts")
    ap.add_argument("--layout-cards", type=int, default=0, help="cards after real layouts rendered per side")
    ap.add_argument("--documents", type=float, default=0.0, help="share of other documents from the newer kinds")
    ap.add_argument("--document-count", type=int, default=0, help="newer other documents rendered")
    ap.add_argument("--partial", type=float, default=0.0, help="share of part-visible cards cut by the region")
    ap.add_argument("--turn90", type=float, default=0.0, help="share of scenes turned by a quarter")
    ap.add_argument("--grey", type=float, default=0.0, help="share of grey scenes")
    ap.add_argument("--cast", type=float, default=0.0, help="share of rendered scenes with a strong colour cast")
    ap.add_argument("--templates", type=float, default=0.0,
                    help="share of real designs (the fold's templates) among fronts and other documents")
    ap.add_argument("--hands", type=float, default=0.0, help="share of documents held in a hand")
    ap.add_argument("--glare", type=float, default=0.0, help="share of documents with glare on their laminate")
    ap.add_argument("--desk", type=float, default=0.0, help="share of backgrounds with desk clutter")
    ap.add_argument("--replay", type=int, default=None, help="replayed samples per step (default: --batch)")
    ap.add_argument("--warmup", type=int, default=0, help="steps of linear warm-up (keeps a warm start intact)")
    ap.add_argument("--pool-cards", type=int, default=1200, help="rendered training cards per side")
    ap.add_argument("--pool-other", type=int, default=1500, help="rendered other training documents")
    ap.add_argument("--pool-seed", type=int, help="render the training documents with this seed and keep them "
                                                  "in the cache for later runs")
    args = ap.parse_args()
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    cv2.setNumThreads(1)
    os.makedirs(CKPT_DIR, exist_ok=True)

    t0 = time.time()
    train_pools = training_pools(args)
    test_pools = dataset.Pools("test", 300, 400, [0, 1], args.seed + 1)
    val = dataset.batch_arrays(test_pools, np.random.default_rng(args.seed + 2), 1200)
    del test_pools
    real_val = real_validation(args.real_fold)
    print("pools and validation set ready in %.0f s" % (time.time() - t0), flush=True)

    net = model.CardNet()
    if args.init_onnx:
        init_from_onnx(net, args.init_onnx, val[0][:512])
        print("starting from %s: %s" % (args.init_onnx, evaluate(net, val)), flush=True)
    if real_val:
        print("held-out real, before: %s" % evaluate_real(net, real_val), flush=True)
    if args.init:
        path = args.init if os.path.exists(args.init) else os.path.join(CKPT_DIR, args.init)
        net.load_state_dict(torch.load(path))
        print("starting from %s: %s" % (path, evaluate(net, val)), flush=True)
    opt = torch.optim.AdamW(net.parameters(), lr=args.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.LambdaLR(
        opt, lambda s: min(1.0, (s + 1) / args.warmup if args.warmup else 1.0)
        * (0.01 + 0.99 * 0.5 * (1 + math.cos(math.pi * min(s, args.steps) / args.steps))))
    loader = torch.utils.data.DataLoader(Stream(train_pools, args.batch, args.seed,
                                                dataset.Mix(args.hard, args.visa_share, args.large, args.shapes,
                                                            args.portrait, args.real, args.layouts, args.documents,
                                                            args.partial, args.turn90, args.grey, args.cast,
                                                            args.templates, args.hands, args.glare, args.desk)),
                                         batch_size=None, num_workers=args.workers)
    replay_x, replay_y, replay_p, replay_m = [], [], [], []
    best = None
    t0 = time.time()
    for step, (xs, ys, ps, ms) in enumerate(loader, 1):
        # New samples plus as many replayed ones: rendering is slower than a training step.
        replay_x.append(xs); replay_y.append(ys); replay_p.append(ps); replay_m.append(ms)
        if len(replay_x) > 150:
            replay_x.pop(0); replay_y.pop(0); replay_p.pop(0); replay_m.pop(0)
        if args.replay:
            # Replayed samples drawn from the whole buffer (more of them than new ones per step).
            pick = np.random.default_rng(step)
            ks = pick.integers(len(replay_x), size=args.replay)
            js = pick.integers(args.batch, size=args.replay)
            old = [torch.stack([buf[k][j] for k, j in zip(ks, js)]) for buf in (replay_x, replay_y, replay_p, replay_m)]
        else:
            k = np.random.default_rng(step).integers(len(replay_x))
            j = np.random.default_rng(step + 7).integers(len(replay_x[k]), size=args.batch)
            old = [buf[k][j] for buf in (replay_x, replay_y, replay_p, replay_m)]
        bx = torch.cat([xs, old[0]]).numpy()
        by = torch.cat([ys, old[1]])
        bp = torch.cat([ps, old[2]])
        bm = torch.cat([ms, old[3]])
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
            if real_val:
                print("held-out real, step %d: %s" % (step, evaluate_real(net, real_val)), flush=True)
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
