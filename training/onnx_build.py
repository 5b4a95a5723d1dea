"""A small ONNX graph builder (opset 11) that names everything from counters,
so the same calls always give the same bytes, plus the TF.js -> ONNX (NCHW)
conversion of the ops the face models use. Only constructs that OpenCV 4.6's
ONNX importer reads are emitted (see notes in README.md of this folder)."""
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

from tfjs import tf_same_pads

OPSET = 11


class Builder:
    def __init__(self):
        self.nodes = []
        self.inits = []
        self.shapes = {}      # tensor name -> list of dims (NCHW for images)
        self.count = 0

    def _name(self, prefix):
        self.count += 1
        return "%s%d" % (prefix, self.count)

    def input(self, name, shape):
        self.shapes[name] = list(shape)
        return name

    def const(self, value, dtype=np.float32):
        arr = np.ascontiguousarray(np.asarray(value, dtype=dtype))
        name = self._name("c")
        self.inits.append(numpy_helper.from_array(arr, name))
        self.shapes[name] = list(arr.shape)
        return name

    def op(self, op_type, inputs, shape, out=None, **attrs):
        out = out or self._name("t")
        self.nodes.append(helper.make_node(op_type, inputs, [out], name=self._name("n"), **attrs))
        self.shapes[out] = list(shape)
        return out

    def model(self, input_name, input_shape, outputs, doc):
        graph = helper.make_graph(
            self.nodes, "main",
            [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, input_shape)],
            [helper.make_tensor_value_info(o, TensorProto.FLOAT, self.shapes[o]) for o in outputs],
            initializer=self.inits)
        m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="zevoran-models", producer_version="1")
        m.ir_version = 6
        m.doc_string = doc
        onnx.checker.check_model(m)
        return m

    # -- helpers that stay inside what OpenCV 4.6 imports --------------------

    def resize(self, x, height, width):
        """Bilinear resize of an NCHW tensor to an explicit size."""
        n, c = self.shapes[x][:2]
        roi = self.const(np.zeros(0, np.float32))
        scales = self.const(np.zeros(0, np.float32))
        sizes = self.const([n, c, height, width], np.int64)
        return self.op("Resize", [x, roi, scales, sizes], [n, c, height, width],
                       mode="linear", coordinate_transformation_mode="half_pixel")

    def pad(self, x, pads):
        """Zero padding; pads = [before..., after...] over all axes."""
        s = self.shapes[x]
        r = len(s)
        shape = [s[i] + pads[i] + pads[i + r] for i in range(r)]
        return self.op("Pad", [x, self.const(pads, np.int64)], shape, mode="constant")

    def fc(self, x, weight_out_in, bias):
        """y = x W^T + b on a 2-D tensor (Gemm with transB=1)."""
        w = self.const(weight_out_in)
        b = self.const(bias)
        return self.op("Gemm", [x, w, b], [self.shapes[x][0], weight_out_in.shape[0]], transB=1)


def convert_tf(b, graph, input_name, outputs):
    """Emit the TF graph's ops into builder b. The TF placeholder (NHWC) is fed
    by the NCHW tensor input_name. Returns ONNX tensor names for the given TF
    node names; flattened outputs keep TF's NHWC element order."""
    names = {graph.placeholder().name: input_name}

    def shape(t):
        return b.shapes[t]

    def get(tf_name):
        tf_name = tf_name.split(":")[0]
        if tf_name not in names:
            names[tf_name] = emit(graph.by_name[tf_name])
        return names[tf_name]

    def conv_pads(n, x, kh, kw):
        strides, dil = n.ints("strides"), n.ints("dilations")
        if n.string("padding") == "VALID":
            return [0, 0, 0, 0]
        pt, pb = tf_same_pads(shape(x)[2], kh, strides[1], dil[1])
        pl, pr = tf_same_pads(shape(x)[3], kw, strides[2], dil[2])
        return [pt, pl, pb, pr]

    def out_hw(x, kh, kw, pads, strides, dil):
        h = (shape(x)[2] + pads[0] + pads[2] - ((kh - 1) * dil[0] + 1)) // strides[0] + 1
        w = (shape(x)[3] + pads[1] + pads[3] - ((kw - 1) * dil[1] + 1)) // strides[1] + 1
        return h, w

    def conv(n, x, w_onnx, bias, group):
        o, _, kh, kw = w_onnx.shape
        strides, dil = n.ints("strides")[1:3], n.ints("dilations")[1:3]
        pads = conv_pads(n, x, kh, kw)
        h, w = out_hw(x, kh, kw, pads, strides, dil)
        inputs = [x, b.const(w_onnx)] + ([b.const(bias)] if bias is not None else [])
        return b.op("Conv", inputs, [shape(x)[0], o, h, w], kernel_shape=[kh, kw],
                    strides=strides, dilations=dil, pads=pads, group=group)

    def channel_const(v):
        v = np.asarray(v, np.float32).reshape(-1)
        return v.reshape(-1, 1, 1)

    def operand_const(v, before):
        """A constant operand: a row after a dense layer, else one value per channel."""
        if before and len(shape(before[0])) == 2:
            return np.asarray(v, np.float32).reshape(1, -1)
        return channel_const(v)

    def emit(n):
        op = n.op
        if op == "Identity":
            return get(n.inputs[0])
        if op in ("_FusedConv2D", "Conv2D"):
            x = get(n.inputs[0])
            w = graph.consts[n.inputs[1]].transpose(3, 2, 0, 1)
            bias = None
            fused = n.strings("fused_ops") if op == "_FusedConv2D" else []
            if fused:
                if fused[0] != "BiasAdd":
                    raise ValueError("unsupported fusion %s" % fused)
                bias = graph.consts[n.inputs[2]].reshape(-1)
            y = conv(n, x, w, bias, 1)
            for extra in fused[1:]:
                if extra == "Relu":
                    y = b.op("Relu", [y], shape(y))
                elif extra == "Relu6":  # Clip with min/max inputs does not import
                    r = b.op("Relu", [y], shape(y))
                    r6 = b.op("Relu", [b.op("Sub", [y, b.const(6.0)], shape(y))], shape(y))
                    y = b.op("Sub", [r, r6], shape(y))
                elif extra == "Prelu":
                    # the TF.js constant named ".../Neg" already holds alpha itself
                    y = b.op("PRelu", [y, b.const(channel_const(graph.consts[n.inputs[3]]))], shape(y))
                else:
                    raise ValueError("unsupported fusion %s" % fused)
            return y
        if op == "DepthwiseConv2dNative":
            x = get(n.inputs[0])
            w = graph.consts[n.inputs[1]]
            kh, kw, c, m = w.shape
            w_onnx = w.transpose(2, 3, 0, 1).reshape(c * m, 1, kh, kw)
            return conv(n, x, w_onnx, None, c)
        if op in ("AddV2", "Add", "BiasAdd", "Mul"):
            xs = []
            for i in n.inputs:
                nm = i.split(":")[0]
                xs.append(b.const(operand_const(graph.consts[nm], xs)) if nm in graph.consts and
                          graph.by_name[nm].op == "Const" else get(i))
            return b.op("Mul" if op == "Mul" else "Add", xs,
                        shape(xs[0]) if len(shape(xs[0])) >= len(shape(xs[1])) else shape(xs[1]))
        if op == "_FusedMatMul":
            x = get(n.inputs[0])
            fused = n.strings("fused_ops")
            if fused[0] != "BiasAdd" or fused[1:] not in ([], ["Relu"]):
                raise ValueError("unsupported dense layer %s %s" % (n.name, fused))
            w = graph.consts[n.inputs[1]]  # (in, out)
            y = b.fc(x, np.ascontiguousarray(w.T), graph.consts[n.inputs[2]].reshape(-1))
            return b.op("Relu", [y], shape(y)) if fused[1:] == ["Relu"] else y
        if op == "Softmax":
            x = get(n.inputs[0])
            return b.op("Softmax", [x], shape(x), axis=len(shape(x)) - 1)
        if op == "Relu":
            x = get(n.inputs[0])
            return b.op("Relu", [x], shape(x))
        if op == "Prelu":
            x = get(n.inputs[0])
            return b.op("PRelu", [x, b.const(channel_const(graph.consts[n.inputs[1]]))], shape(x))
        if op == "Sigmoid":
            x = get(n.inputs[0])
            return b.op("Sigmoid", [x], shape(x))
        if op == "MaxPool":
            x = get(n.inputs[0])
            k, s = n.ints("ksize")[1:3], n.ints("strides")[1:3]
            pads = [0, 0, 0, 0]
            if n.string("padding") == "SAME":
                pt, pb = tf_same_pads(shape(x)[2], k[0], s[0])
                pl, pr = tf_same_pads(shape(x)[3], k[1], s[1])
                pads = [pt, pl, pb, pr]
            h, w = out_hw(x, k[0], k[1], pads, s, [1, 1])
            return b.op("MaxPool", [x], [shape(x)[0], shape(x)[1], h, w],
                        kernel_shape=k, strides=s, pads=pads)
        if op == "Pad":
            x = get(n.inputs[0])
            p = graph.consts[n.inputs[1]].astype(int)   # NHWC rows of (before, after)
            nchw = [p[0], p[3], p[1], p[2]]
            return b.pad(x, [r[0] for r in nchw] + [r[1] for r in nchw])
        if op == "Reshape":
            x = get(n.inputs[0])
            s = shape(x)
            if len(s) == 4:  # back to NHWC so the flattened order is TF's
                x = b.op("Transpose", [x], [s[0], s[2], s[3], s[1]], perm=[0, 2, 3, 1])
            target = [int(v) for v in graph.consts[n.inputs[1]]]
            total = int(np.prod(s))
            known = [abs(v) for v in target if v != -1]
            out_shape = [v if v != -1 else total // int(np.prod(known)) for v in target]
            return b.op("Reshape", [x, b.const(target, np.int64)], out_shape)
        raise ValueError("op %s is not supported" % op)

    return [get(o) for o in outputs]
