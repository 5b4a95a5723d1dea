"""Why an eye network fails on a clip: the blink detector's eye crops of labelled clips, cut as the
engine cuts them (the face finder's points on the mirrored frames, the full frame, the blink boxes),
described by group (clip kind x labelled state) next to the groups the networks were trained on:

  - the eye box in frame pixels before the 24 x 24 resize, the face's width, the head's roll;
  - the crop's brightness, contrast (standard deviation), sharpness (variance of the Laplacian of
    the 24 x 24 input) and the share of near-white pixels (lens reflections);
  - whether the points sit on the eyes at all (clips with marked eye corners: corners inside the box);
  - have-eye's and blink's answers at the engine's 0.8 threshold, and the blink network's answers
    on the same crops after a few changes of the image (what a change of regime would have to fix).

  /usr/bin/python3 training/action_nets/eye_regime.py [--blink ONNX] [--have-eye ONNX]
        [--clips NAME...] [--dump DIR] [--out FILE.md]

`--dump DIR` writes, per closed frame, the face with its eye boxes and the two 24 x 24 inputs
enlarged, for looking at (never into the repository: the clips are research data).
"""
import argparse
import csv
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clips  # noqa: E402
import datasets  # noqa: E402
import geometry  # noqa: E402
import nets  # noqa: E402
from face_finder import FaceFinder, detection_image  # noqa: E402

SURE = 0.8
CORNERS = ("LE_", "RE_")


def _changes():
    """Image changes tried on the 24 x 24 inputs: name -> function of a uint8 crop."""
    def stretch(c):
        lo, hi = np.percentile(c, 2), np.percentile(c, 98)
        return np.clip((c.astype(np.float32) - lo) * 255.0 / max(hi - lo, 1.0), 0, 255).astype(np.uint8)

    def brighter(c):
        return np.clip(c.astype(np.float32) * 1.6 + 10, 0, 255).astype(np.uint8)

    def sharper(c):
        blur = cv2.GaussianBlur(c, (0, 0), 1.0)
        return cv2.addWeighted(c, 2.0, blur, -1.0, 0)

    def equalized(c):
        return cv2.equalizeHist(c)

    return {"contrast stretched": stretch, "brighter x1.6": brighter, "sharpened": sharper,
            "equalized": equalized}


def _corner_points(clip):
    """Per source frame, the marked corners of both eyes ((x, y) of two corners, two eyes) as in the
    unmirrored frame, or None for clips without them."""
    if clip.states is None:
        return None
    path = os.path.splitext(clip.path)[0] + ".csv"
    out = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            try:
                out[int(row["frame"])] = [[(float(row[p + k + "X"]), float(row[p + k + "Y"]))
                                           for k in ("L", "R")] for p in CORNERS]
            except (KeyError, ValueError):
                return None
    return out


def clip_crops(clip, dump=None):
    """Per source frame: None without usable boxes, else a dict of the two 24 x 24 inputs, the boxes,
    the face's width, the head's roll and how far the boxes sit off the marked eyes."""
    finder = FaceFinder()
    corners = _corner_points(clip)
    rows = []
    cap = cv2.VideoCapture(clip.path)
    i = -1
    while True:
        got, frame = cap.read()
        if not got:
            break
        i += 1
        mirrored = cv2.flip(frame, 1)
        small, scale = detection_image(mirrored)
        pts = finder.update(small)
        if pts is None:
            rows.append(None)
            continue
        full = np.trunc(pts * scale)
        gray = cv2.cvtColor(mirrored, cv2.COLOR_BGR2GRAY)
        boxes = geometry.blink_boxes(full, gray.shape[1], gray.shape[0])
        if boxes is None:
            rows.append(None)
            continue
        inputs = [cv2.resize(geometry.crop(gray, b), (24, 24), interpolation=cv2.INTER_LINEAR) for b in boxes]
        l_eye, r_eye = full[geometry.LEFT_EYE_POINTS].mean(0), full[geometry.RIGHT_EYE_POINTS].mean(0)
        roll = np.degrees(np.arctan2(r_eye[1] - l_eye[1], r_eye[0] - l_eye[0]))
        face_w = full[:, 0].max() - full[:, 0].min()
        on_eye = None
        if corners is not None and i in corners:
            # offset of the nearer marked eye's centre from each box's centre, in box widths
            w = gray.shape[1]
            centres = [((w - 1 - (a[0] + b[0]) / 2), (a[1] + b[1]) / 2) for a, b in corners[i]]
            on_eye = max(min(np.hypot(cx - (b[0] + b[2] / 2), cy - (b[1] + b[3] / 2)) / b[2] for cx, cy in centres)
                         for b in boxes)
        rows.append(dict(inputs=inputs, boxes=boxes, face_w=face_w, roll=roll, on_eye=on_eye))
        if dump is not None and i < clip.frames and clip.closed()[i]:
            _dump(dump, clip.name, i, mirrored, boxes, inputs)
    cap.release()
    return rows


def _dump(folder, name, i, frame, boxes, inputs):
    os.makedirs(folder, exist_ok=True)
    view = frame.copy()
    for x, y, w, h in boxes:
        cv2.rectangle(view, (x, y), (x + w, y + h), (0, 255, 0), 1)
    xs = [b[0] for b in boxes] + [b[0] + b[2] for b in boxes]
    ys = [b[1] for b in boxes] + [b[1] + b[3] for b in boxes]
    cx, cy = (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2
    half = max(max(xs) - min(xs), 40)
    face = view[max(cy - half, 0):cy + half, max(cx - half, 0):cx + half]
    face = cv2.resize(face, (192, 192), interpolation=cv2.INTER_NEAREST)
    big = [cv2.cvtColor(cv2.resize(c, (96, 96), interpolation=cv2.INTER_NEAREST), cv2.COLOR_GRAY2BGR)
           for c in inputs]
    panel = np.vstack([np.hstack(big), np.zeros((96, 192, 3), np.uint8)])
    cv2.imwrite(os.path.join(folder, "%s_%04d.png" % (name.replace(" ", "_"), i)), np.hstack([face, panel]))


def describe(rows, blink, have, changes):
    """Figures of one group of frames (a list of clip_crops rows)."""
    flat = np.array([c for r in rows for c in r["inputs"]], np.uint8)
    x = flat[:, None].astype(np.float32) * geometry.EYE_SCALE
    h0 = nets.run_opencv(have, x, "8")[:, 0]
    p1 = 1 - nets.run_opencv(blink, x, "8")[:, 0]
    raw_w = np.array([b[2] for r in rows for b in r["boxes"]])
    raw_h = np.array([b[3] for r in rows for b in r["boxes"]])
    lap = np.array([cv2.Laplacian(c, cv2.CV_32F).var() for c in flat])
    on_eye = [r["on_eye"] for r in rows if r["on_eye"] is not None]
    out = {
        "eyes": len(flat),
        "box w x h (px)": "%d x %d" % (np.median(raw_w), np.median(raw_h)),
        "face width (px)": "%d" % np.median([r["face_w"] for r in rows]),
        "head roll (degrees, either way)": "%.1f" % np.median(np.abs([r["roll"] for r in rows])),
        "brightness": "%.0f" % np.median(flat.reshape(len(flat), -1).mean(1)),
        "contrast (sd)": "%.1f" % np.median(flat.reshape(len(flat), -1).std(1)),
        "sharpness (Laplacian var)": "%.0f" % np.median(lap),
        "near-white pixels": "%.1f %%" % (100 * np.mean(flat >= 235)),
        "marked eye off the box centre (box widths, worse eye)": ("%.2f" % np.median(on_eye) if on_eye else "-"),
        "have-eye accepts": "%.0f %%" % (100 * np.mean(h0 > SURE)),
        "blink p(closed), median": "%.2f" % np.median(p1),
        "blink calls closed": "%.0f %%" % (100 * np.mean(p1 > SURE)),
    }
    for name, f in changes.items():
        y = np.array([f(c) for c in flat])[:, None].astype(np.float32) * geometry.EYE_SCALE
        q1 = 1 - nets.run_opencv(blink, y, "8")[:, 0]
        out["closed, " + name] = "%.0f %%" % (100 * np.mean(q1 > SURE))
    return out


def closure_rows(clip, rows, blink, have, before=1, after=2):
    """Per marked closure, the frames from `before` ahead of it to `after` past it: the mark, and
    have-eye's p(eye) and blink's p(closed) for both eyes (where the labels and the pictures disagree
    on which frame is shut, this shows it)."""
    marked = clips.marked_states(clip)
    lines = ["| closure | frame | marked | have-eye p(eye) | blink p(closed) | both closed |",
             "|---|---|---|---|---|---|"]
    for a, b in clip.closures:
        for i in range(max(a - before, 0), min(b + after + 1, len(rows))):
            r = rows[i]
            if r is None:
                mark = "closed" if marked[i] == 1 else ""
                lines.append("| %d-%d | %d | %s | no usable boxes | | |" % (a, b, i, mark))
                continue
            x = np.array(r["inputs"])[:, None].astype(np.float32) * geometry.EYE_SCALE
            h0 = nets.run_opencv(have, x, "8")[:, 0]
            p1 = 1 - nets.run_opencv(blink, x, "8")[:, 0]
            both = (h0 > SURE).all() and (p1 > SURE).all()
            lines.append("| %d-%d | %d | %s | %.2f / %.2f | %.2f / %.2f | %s |" % (
                a, b, i, "closed" if marked[i] == 1 else "", h0[0], h0[1], p1[0], p1[1], "yes" if both else ""))
    return "\n".join(lines) + "\n"


def group_of(clip):
    if clip.name == clips.DEV_CLIP[0]:
        return "FOCUS"
    if clip.states is not None:
        return "glasses clips" + ("" if clip.trained_on else " (test person)")
    return "no glasses, fetched"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--blink", default=os.path.join(datasets.models_dir(), "ncnn_blink_proto.onnx"))
    ap.add_argument("--have-eye", default=os.path.join(datasets.models_dir(), "ncnn_havEye_proto.onnx"))
    ap.add_argument("--clips", nargs="*", help="clip names (default: all found)")
    ap.add_argument("--dump", help="folder for pictures of the closed frames' crops (outside the repository)")
    ap.add_argument("--out", help="markdown file for the table (default: print)")
    ap.add_argument("--closures", action="store_true", help="also list each marked closure's frames, per clip")
    args = ap.parse_args()
    cv2.setNumThreads(1)
    blink, have = nets.opencv_net(args.blink), nets.opencv_net(args.have_eye)
    groups, listings = {}, []
    for clip in clips.all_clips():
        if args.clips and clip.name not in args.clips:
            continue
        rows = clip_crops(clip, args.dump)
        if args.closures:
            listings.append("\n%s\n\n%s" % (clip.name, closure_rows(clip, rows, blink, have)))
        marked = clips.marked_states(clip)
        for i, r in enumerate(rows):
            if r is None or i >= len(marked) or clip.doubtful(i):
                continue
            state = {0: "open", 1: "closed"}.get(int(marked[i]))
            if state is None or (state == "open" and not clip.open_frame(i)):
                continue
            groups.setdefault((group_of(clip), state), []).append(r)
    changes = _changes()
    cols = sorted(groups)
    table = {k: describe(groups[k], blink, have, changes) for k in cols}
    keys = list(next(iter(table.values())))
    lines = ["| | " + " | ".join("%s, %s" % k for k in cols) + " |", "|---" * (len(cols) + 1) + "|"]
    lines += ["| %s | " % key + " | ".join(str(table[k][key]) for k in cols) + " |" for key in keys]
    text = "\n".join(lines) + "\n" + "".join(listings)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    print(text)


if __name__ == "__main__":
    main()
