"""Read a TF.js graph model (model.json + weight shards) into plain Python.

A graph model's `modelTopology` is a TensorFlow GraphDef written as JSON; its
`weightsManifest` lists every constant (name, dtype, shape, optional float16
quantisation) in the order the bytes follow one another across the shards.
"""
import base64
import json
import os

import numpy as np


class Node:
    def __init__(self, name, op, inputs, attr):
        self.name = name
        self.op = op
        self.inputs = [i for i in inputs if not i.startswith("^")]  # drop control edges
        self.attr = attr

    def ints(self, key):
        return [int(v) for v in self.attr[key]["list"].get("i", [])]

    def int(self, key, default=None):
        return int(self.attr[key]["i"]) if key in self.attr else default

    def string(self, key):
        return base64.b64decode(self.attr[key]["s"]).decode()

    def strings(self, key):
        return [base64.b64decode(s).decode() for s in self.attr[key]["list"].get("s", [])]


class Graph:
    """Nodes in file order plus the constants, keyed by node name."""

    def __init__(self, nodes, consts):
        self.nodes = nodes
        self.by_name = {n.name: n for n in nodes}
        self.consts = consts

    def placeholder(self):
        return next(n for n in self.nodes if n.op == "Placeholder")

    def input_shape(self):
        dims = self.placeholder().attr["shape"]["shape"]["dim"]
        return [int(d["size"]) for d in dims]


def _read_weights(model_dir, manifest):
    consts = {}
    for group in manifest:
        blob = b"".join(open(os.path.join(model_dir, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            count = int(np.prod(w["shape"])) if w["shape"] else 1
            quant = w.get("quantization")
            if quant:
                if quant["dtype"] != "float16":
                    raise ValueError("unsupported quantisation %s of %s" % (quant, w["name"]))
                raw = np.frombuffer(blob, dtype="<f2", count=count, offset=offset)
                offset += count * 2
                value = raw.astype(np.float32)
            elif w["dtype"] == "float32":
                value = np.frombuffer(blob, dtype="<f4", count=count, offset=offset).copy()
                offset += count * 4
            elif w["dtype"] == "int32":
                value = np.frombuffer(blob, dtype="<i4", count=count, offset=offset).copy()
                offset += count * 4
            else:
                raise ValueError("unsupported dtype %s of %s" % (w["dtype"], w["name"]))
            consts[w["name"]] = value.reshape(w["shape"])
        if offset != len(blob):
            raise ValueError("weight shards hold %d bytes, manifest reads %d" % (len(blob), offset))
    return consts


def load(model_json):
    model_dir = os.path.dirname(model_json)
    with open(model_json) as f:
        j = json.load(f)
    nodes = [Node(n["name"], n["op"], n.get("input", []), n.get("attr", {}))
             for n in j["modelTopology"]["node"]]
    consts = _read_weights(model_dir, j["weightsManifest"])
    for n in nodes:
        if n.op == "Const" and n.name not in consts:
            raise ValueError("constant %s has no weights" % n.name)
    return Graph(nodes, consts)


def tf_same_pads(in_size, kernel, stride, dilation=1):
    """TF 'SAME' padding: the odd pixel goes after, not before."""
    eff = (kernel - 1) * dilation + 1
    out = -(-in_size // stride)
    total = max((out - 1) * stride + eff - in_size, 0)
    return total // 2, total - total // 2
