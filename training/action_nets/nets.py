"""The five small networks, their export to ONNX (opset 11, graphs OpenCV 4.6 reads) and a check of
the exported graph in OpenCV's dnn against PyTorch.

  eye networks (have-eye, blink): 1 x 1 x 24 x 24 gray -> "8": two probabilities (softmax inside)
  part networks (mouth state, eye and mouth presence): 1 x 3 x 64 x 64 RGB -> "63": two raw scores
"""
import cv2
import numpy as np
import onnx
import onnx.numpy_helper
import torch
import torch.nn as nn


def _conv(cin, cout, stride):
    return [nn.Conv2d(cin, cout, 3, stride, 1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True)]


class EyeNet(nn.Module):
    """Three 3x3 convolution blocks with 2x2 pooling (24 -> 12 -> 6 -> 3), then 576 -> 64 -> 2."""
    input_shape = (1, 1, 24, 24)
    output_name = "8"
    softmax = True

    def __init__(self):
        super().__init__()
        layers = []
        for cin, cout in ((1, 16), (16, 32), (32, 64)):
            layers += _conv(cin, cout, 1) + [nn.MaxPool2d(2)]
        self.features = nn.Sequential(*layers)
        self.head = nn.Sequential(nn.Flatten(), nn.Linear(576, 64), nn.ReLU(inplace=True), nn.Dropout(0.3),
                                  nn.Linear(64, 2))

    def forward(self, x):
        return self.head(self.features(x))


class PartNet(nn.Module):
    """Six 3x3 convolutions (four with stride 2: 64 -> 4), then 1536 -> 64 -> 2 raw scores."""
    input_shape = (1, 3, 64, 64)
    output_name = "63"
    softmax = False

    def __init__(self):
        super().__init__()
        layers = []
        for cin, cout, stride in ((3, 16, 2), (16, 32, 2), (32, 32, 1), (32, 64, 2), (64, 64, 1), (64, 96, 2)):
            layers += _conv(cin, cout, stride)
        self.features = nn.Sequential(*layers)
        self.head = nn.Sequential(nn.Flatten(), nn.Linear(1536, 64), nn.ReLU(inplace=True), nn.Dropout(0.5),
                                  nn.Linear(64, 2))

    def forward(self, x):
        return self.head(self.features(x))


NETWORKS = {
    # name: (class, engine model name)
    "have_eye": (EyeNet, "ncnn_havEye_proto"),
    "blink": (EyeNet, "ncnn_blink_proto"),
    "mouth_state": (PartNet, "mouth_pelto"),
    "eye_exist": (PartNet, "eye_exist"),
    "mouth_exist": (PartNet, "mouth_exist"),
}


def _fold(model):
    """A copy with every batch norm folded into the convolution before it (the export has none)."""
    layers = []
    mods = list(model.features)
    i = 0
    while i < len(mods):
        m = mods[i]
        if isinstance(m, nn.Conv2d) and i + 1 < len(mods) and isinstance(mods[i + 1], nn.BatchNorm2d):
            bn = mods[i + 1]
            scale = bn.weight.detach() / torch.sqrt(bn.running_var + bn.eps)
            conv = nn.Conv2d(m.in_channels, m.out_channels, m.kernel_size, m.stride, m.padding, bias=True)
            conv.weight.data = m.weight.detach() * scale[:, None, None, None]
            conv.bias.data = bn.bias.detach() - bn.running_mean * scale
            layers.append(conv)
            i += 2
        else:
            layers.append(m)
            i += 1
    head = [m for m in model.head if not isinstance(m, nn.Dropout)]
    tail = [nn.Softmax(dim=1)] if model.softmax else []
    return nn.Sequential(*layers, *head, *tail).eval()


def load_exported(model, path):
    """Loads an exported network's weights into `model`. The export has its batch norms folded into
    the convolutions, so each batch norm becomes a fixed identity that carries the folded bias."""
    weights = {i.name: torch.from_numpy(onnx.numpy_helper.to_array(i).copy())
               for i in onnx.load(path).graph.initializer}
    layers = list(_fold(model))
    convs = [m for m in model.features if isinstance(m, nn.Conv2d)]
    norms = [m for m in model.features if isinstance(m, nn.BatchNorm2d)]
    linears = [m for m in model.head if isinstance(m, nn.Linear)]
    folded_convs = [str(i) for i, m in enumerate(layers) if isinstance(m, nn.Conv2d)]
    folded_linears = [str(i) for i, m in enumerate(layers) if isinstance(m, nn.Linear)]
    with torch.no_grad():
        for conv, bn, key in zip(convs, norms, folded_convs):
            conv.weight.copy_(weights[key + ".weight"])
            bn.weight.fill_(1.0)
            bn.bias.copy_(weights[key + ".bias"])
            bn.running_mean.zero_()
            bn.running_var.fill_(1.0 - bn.eps)
        for lin, key in zip(linears, folded_linears):
            lin.weight.copy_(weights[key + ".weight"])
            lin.bias.copy_(weights[key + ".bias"])


def fix_batch_norm(model):
    """Batch norms keep their statistics while the rest trains (a network started from an export)."""
    for m in model.modules():
        if isinstance(m, nn.BatchNorm2d):
            m.eval()


def _rename(m, names):
    """Renames graph values (the exporter refuses numeric names); intermediate values that would
    clash with a new name get a prefix first."""
    taken = set(names.values())
    every = {v for n in m.graph.node for v in list(n.input) + list(n.output)}
    every |= {i.name for i in m.graph.initializer} | {i.name for i in m.graph.input} | {o.name for o in m.graph.output}
    mapping = {v: "t_" + v for v in every if v in taken and v not in names}
    mapping.update(names)

    def ren(v):
        return mapping.get(v, v)

    for n in m.graph.node:
        n.input[:] = [ren(v) for v in n.input]
        n.output[:] = [ren(v) for v in n.output]
    for coll in (m.graph.input, m.graph.output, m.graph.value_info, m.graph.initializer):
        for v in coll:
            v.name = ren(v.name)
    return m


def export(model, path, doc):
    """Writes the ONNX graph: input "0", one output named as the engine reads it."""
    model = model.eval()
    folded = _fold(model)
    x = torch.zeros(model.input_shape)
    torch.onnx.export(folded, x, path, opset_version=11, input_names=["input"], output_names=["output"],
                      do_constant_folding=True)
    m = _rename(onnx.load(path), {"input": "0", "output": model.output_name})
    m.doc_string = doc
    m.producer_name = "zevoran training/action_nets"
    onnx.checker.check_model(m)
    onnx.save(m, path)
    ops = sorted({n.op_type for n in m.graph.node})
    return ops


def opencv_net(path):
    net = cv2.dnn.readNetFromONNX(path)
    net.setPreferableBackend(cv2.dnn.DNN_BACKEND_OPENCV)
    net.setPreferableTarget(cv2.dnn.DNN_TARGET_CPU)
    return net


def run_opencv(net, blobs, output):
    out = []
    for b in blobs:
        net.setInput(np.ascontiguousarray(b[None] if b.ndim == 3 else b))
        out.append(net.forward(output).reshape(-1).copy())
    return np.array(out)


def check_export(model, path, samples):
    """Largest difference between OpenCV's dnn on the exported graph and PyTorch (with softmax)."""
    model = model.eval()
    with torch.no_grad():
        ref = model(torch.from_numpy(samples)).numpy()
    if model.softmax:
        ref = np.exp(ref - ref.max(1, keepdims=True))
        ref /= ref.sum(1, keepdims=True)
    got = run_opencv(opencv_net(path), samples, model.output_name)
    return float(np.abs(got - ref).max())


def class0_probability(outputs, softmax_inside):
    """The engine's p: the network's class-0 probability (raw scores go through e^o0 / sum)."""
    o = np.asarray(outputs, np.float64)
    if softmax_inside:
        return o[:, 0]
    e = np.exp(o - o.max(1, keepdims=True))
    return e[:, 0] / e.sum(1)
