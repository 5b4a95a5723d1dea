"""Exports the trained card network to engine/models/identity_point8.onnx (opset 11, input "input" of
1 x 3 x 112 x 112, output "34" of 1 x 19) and checks that OpenCV's dnn module gives the same
answers as torch on rendered test samples.

    /usr/bin/python3 training/idcard/export.py [--checkpoint last.pt] [--out file.onnx]
"""
import argparse
import os
import sys

import cv2
import numpy as np
import onnx
import torch

import dataset
import model
from train import CKPT_DIR

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(REPO, "engine", "models", "identity_point8.onnx")


def write_onnx(net, out):
    """The network as the engine reads it; returns the exported module (probabilities and points)."""
    exported = model.Exported(net).eval()
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    torch.onnx.export(exported, torch.zeros(1, 3, 112, 112), out, opset_version=11, input_names=["input"],
                      output_names=["output"], do_constant_folding=True)
    # torch refuses numeric names; the engine reads the output by its blob number.
    graph = onnx.load(out)
    for node in graph.graph.node:
        node.output[:] = ["34" if o == "output" else o for o in node.output]
    graph.graph.output[0].name = "34"
    onnx.checker.check_model(graph)
    onnx.save(graph, out)
    return exported


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--checkpoint", default="last.pt")
    ap.add_argument("--out", default=OUT, help="where to write the ONNX (a candidate can go to the cache)")
    args = ap.parse_args()
    out = args.out
    torch.set_num_threads(1)
    net = model.CardNet()
    net.load_state_dict(torch.load(os.path.join(CKPT_DIR, args.checkpoint)))
    exported = write_onnx(net, out)
    print("wrote %s (%d bytes, %d parameters)" % (out, os.path.getsize(out), sum(p.numel() for p in net.parameters())))

    pools = dataset.Pools("test", 40, 40, [0, 1], 7)
    xs, _, _, _ = dataset.batch_arrays(pools, np.random.default_rng(8), 64)
    cvnet = cv2.dnn.readNetFromONNX(out)
    worst = 0.0
    for x in xs:
        blob = cv2.dnn.blobFromImage(x, 1 / 255.0, (112, 112), (0, 0, 0), swapRB=False, crop=False)
        cvnet.setInput(blob)
        a = cvnet.forward("34")
        with torch.no_grad():
            b = exported(torch.from_numpy(blob)).numpy()
        assert a.shape == (1, 19), a.shape
        worst = max(worst, float(np.abs(a - b).max()))
    print("OpenCV %s dnn vs torch: largest difference %.2e over %d samples" % (cv2.__version__, worst, len(xs)))
    return 0 if worst < 1e-4 else 1


if __name__ == "__main__":
    sys.exit(main())
