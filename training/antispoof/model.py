"""The anti-spoofing network: a small convolution network on the check's 80 x 80 raw BGR input,
and its export with the engine's contract (input 1 x 3 x 80 x 80 raw 0-255 BGR; output "181", four
values: attack probability, live probability, 0, 0)."""
import torch
import torch.nn as nn

OUTPUT_NAME = "181"


def _conv_bn(cin, cout, stride):
    return [nn.Conv2d(cin, cout, 3, stride, 1, bias=False), nn.BatchNorm2d(cout), nn.ReLU(inplace=True)]


class SpoofNet(nn.Module):
    """One logit: positive means live. Plain 3 x 3 convolutions: on the CPU they train about ten
    times faster than depthwise-separable ones of the same cost."""

    def __init__(self):
        super().__init__()
        self.features = nn.Sequential(
            *_conv_bn(3, 16, 2),    # 40 x 40
            *_conv_bn(16, 32, 2),   # 20 x 20
            *_conv_bn(32, 32, 1),
            *_conv_bn(32, 64, 2),   # 10 x 10
            *_conv_bn(64, 64, 1),
            *_conv_bn(64, 96, 2),   # 5 x 5
        )
        self.pool = nn.AdaptiveAvgPool2d(1)
        self.drop = nn.Dropout(0.2)
        self.fc = nn.Linear(96, 1)

    def logit_column(self, bgr):
        """N x 1 logits (the exported graph keeps two dimensions: OpenCV adds no 1-D tensors)."""
        x = (bgr - 127.5) * (1.0 / 127.5)
        x = self.pool(self.features(x)).flatten(1)
        return self.fc(self.drop(x))

    def forward(self, bgr):
        return self.logit_column(bgr)[:, 0]


class Calibrated(nn.Module):
    """The engine's view of one or more networks: each network's logit calibrated as a_k * logit +
    b_k, their mean turned into a probability, written as the four-value output."""

    def __init__(self, nets, a, b):
        super().__init__()
        self.nets = nn.ModuleList(nets)
        a = [float(v) for v in (a if isinstance(a, (list, tuple)) else [a] * len(nets))]
        b = [float(v) for v in (b if isinstance(b, (list, tuple)) else [b] * len(nets))]
        self.a, self.b = a, b

    def forward(self, bgr):
        n = len(self.nets)
        z = self.nets[0].logit_column(bgr) * (self.a[0] / n)
        for net, a in zip(self.nets[1:], self.a[1:]):
            z = z + net.logit_column(bgr) * (a / n)
        z = z + sum(self.b) / n
        live = torch.sigmoid(z)
        attack = torch.sigmoid(-z)
        zero = z * 0.0
        return torch.cat([attack, live, zero, zero], dim=1)


def parameter_count(net):
    return sum(p.numel() for p in net.parameters())


def _rename(graph, old, new):
    for node in graph.node:
        node.input[:] = [new if n == old else n for n in node.input]
        node.output[:] = [new if n == old else n for n in node.output]
    for value in list(graph.input) + list(graph.output):
        if value.name == old:
            value.name = new


def _inline_identities(graph):
    """The exporter shares equal weights through Identity nodes, which OpenCV's importer rejects:
    give each user its own copy instead."""
    import onnx

    weights = {w.name: w for w in graph.initializer}
    for node in [n for n in graph.node if n.op_type == "Identity" and n.input[0] in weights]:
        copy = onnx.TensorProto()
        copy.CopyFrom(weights[node.input[0]])
        copy.name = node.output[0]
        graph.initializer.append(copy)
        graph.node.remove(node)


def export_onnx(module, path):
    """ONNX opset 11, input "0" and output "181" as the engine addresses them. The exporter refuses
    numeric names, so the graph is renamed afterwards."""
    import onnx

    module.eval()
    dummy = torch.zeros(1, 3, 80, 80)
    torch.onnx.export(module, dummy, path, opset_version=11, input_names=["bgr"], output_names=["scores"],
                      do_constant_folding=True)
    graph_model = onnx.load(path)
    _inline_identities(graph_model.graph)
    _rename(graph_model.graph, "bgr", "0")
    _rename(graph_model.graph, "scores", OUTPUT_NAME)
    graph_model.producer_name = "zevoran antispoof tool"
    onnx.checker.check_model(graph_model)
    onnx.save(graph_model, path)
