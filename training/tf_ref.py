"""Plain numpy evaluation of a TF.js graph (NHWC), the reference the ONNX
conversion is checked against. Slow but straightforward."""
import numpy as np

from tfjs import tf_same_pads


def _pad_spatial(x, kh, kw, sh, sw, dh, dw, padding):
    if padding == "VALID":
        return x
    pt, pb = tf_same_pads(x.shape[1], kh, sh, dh)
    pl, pr = tf_same_pads(x.shape[2], kw, sw, dw)
    return np.pad(x, ((0, 0), (pt, pb), (pl, pr), (0, 0)))


def _windows(x, kh, kw, sh, sw, dh, dw):
    n, h, w, c = x.shape
    oh = (h - ((kh - 1) * dh + 1)) // sh + 1
    ow = (w - ((kw - 1) * dw + 1)) // sw + 1
    out = np.empty((n, oh, ow, kh, kw, c), dtype=x.dtype)
    for i in range(kh):
        for j in range(kw):
            out[:, :, :, i, j, :] = x[:, i * dh:i * dh + sh * (oh - 1) + 1:sh,
                                      j * dw:j * dw + sw * (ow - 1) + 1:sw, :]
    return out


def conv2d(x, w, strides, dilations, padding):
    kh, kw, _, _ = w.shape
    x = _pad_spatial(x, kh, kw, strides[1], strides[2], dilations[1], dilations[2], padding)
    win = _windows(x, kh, kw, strides[1], strides[2], dilations[1], dilations[2])
    return np.einsum("nhwijc,ijco->nhwo", win.astype(np.float64), w.astype(np.float64))


def depthwise(x, w, strides, dilations, padding):
    kh, kw, c, m = w.shape
    x = _pad_spatial(x, kh, kw, strides[1], strides[2], dilations[1], dilations[2], padding)
    win = _windows(x, kh, kw, strides[1], strides[2], dilations[1], dilations[2])
    out = np.einsum("nhwijc,ijcm->nhwcm", win.astype(np.float64), w.astype(np.float64))
    return out.reshape(out.shape[0], out.shape[1], out.shape[2], c * m)


def maxpool(x, ksize, strides, padding):
    kh, kw = ksize[1], ksize[2]
    if padding == "SAME":
        pt, pb = tf_same_pads(x.shape[1], kh, strides[1])
        pl, pr = tf_same_pads(x.shape[2], kw, strides[2])
        x = np.pad(x, ((0, 0), (pt, pb), (pl, pr), (0, 0)), constant_values=-np.inf)
    return _windows(x, kh, kw, strides[1], strides[2], 1, 1).max(axis=(3, 4))


def prelu(x, alpha):
    return np.where(x >= 0, x, x * alpha)


def evaluate(graph, image, outputs):
    """image: NHWC float array; outputs: node names. Returns float64 arrays."""
    vals = {}

    def get(name):
        name = name.split(":")[0]
        if name not in vals:
            vals[name] = run(graph.by_name[name])
        return vals[name]

    def run(n):
        op = n.op
        if op == "Const":
            return graph.consts[n.name]
        if op == "Placeholder":
            return image.astype(np.float64)
        a = [get(i) for i in n.inputs]
        if op == "Identity":
            return a[0]
        if op == "_FusedConv2D":
            y = conv2d(a[0], a[1], n.ints("strides"), n.ints("dilations"), n.string("padding"))
            fused = n.strings("fused_ops")
            if fused[0] != "BiasAdd":
                raise ValueError("unsupported fusion %s" % fused)
            y = y + a[2]
            for extra in fused[1:]:
                if extra == "Relu":
                    y = np.maximum(y, 0)
                elif extra == "Relu6":
                    y = np.clip(y, 0, 6)
                elif extra == "Prelu":
                    y = prelu(y, a[3])
                else:
                    raise ValueError("unsupported fusion %s" % fused)
            return y
        if op == "Conv2D":
            return conv2d(a[0], a[1], n.ints("strides"), n.ints("dilations"), n.string("padding"))
        if op == "DepthwiseConv2dNative":
            return depthwise(a[0], a[1], n.ints("strides"), n.ints("dilations"), n.string("padding"))
        if op in ("AddV2", "Add", "BiasAdd"):
            return a[0] + a[1]
        if op == "Mul":
            return a[0] * a[1]
        if op == "_FusedMatMul":
            y = a[0] @ a[1] + a[2]
            return np.maximum(y, 0) if n.strings("fused_ops")[1:] == ["Relu"] else y
        if op == "Softmax":
            e = np.exp(a[0] - a[0].max(axis=-1, keepdims=True))
            return e / e.sum(axis=-1, keepdims=True)
        if op == "Relu":
            return np.maximum(a[0], 0)
        if op == "Relu6":
            return np.clip(a[0], 0, 6)
        if op == "Prelu":
            return prelu(a[0], a[1])
        if op == "Sigmoid":
            return 1.0 / (1.0 + np.exp(-a[0]))
        if op == "MaxPool":
            return maxpool(a[0], n.ints("ksize"), n.ints("strides"), n.string("padding"))
        if op == "Pad":
            return np.pad(a[0], a[1].astype(int))
        if op == "Reshape":
            return a[0].reshape(a[1].astype(int))
        if op == "ConcatV2":
            return np.concatenate(a[:-1], axis=int(a[-1]))
        raise ValueError("op %s is not supported" % op)

    return [get(o) for o in outputs]
