"""Developer check of the converted models on real photos, done the way the
engine uses them (not run by the build): detector recall, the 82 points
against dlib's 68-point ground truth, and the drift of repeated tracking.

  /usr/bin/python3 training/evaluate.py [--datasets DIR]
"""
import argparse
import os
import sys
import xml.etree.ElementTree as ET

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import face_detect  # noqa: E402
from face_track import blob, detect, landmark_pass, square_from_box  # noqa: E402


def load_faces(ds):
    faces = {}
    for x in ("training_with_face_landmarks.xml", "testing_with_face_landmarks.xml"):
        for im in ET.parse(os.path.join(ds, x)).getroot().iter("image"):
            lst = []
            for b in im.findall("box"):
                pts = np.zeros((68, 2))
                for p in b.findall("part"):
                    pts[int(p.get("name"))] = (float(p.get("x")), float(p.get("y")))
                lst.append(((int(b.get("left")), int(b.get("top")), int(b.get("width")), int(b.get("height"))), pts))
            faces[im.get("file")] = lst
    return faces


class Tracker:
    """The tracker's landmark pass (crop geometry, truncation, next square)."""

    def __init__(self, net):
        self.net = net
        self.last_rect = None

    def pass_on(self, frame, box=None):
        H, W = frame.shape[:2]
        R = square_from_box(box, W, H) if box is not None else self.last_rect
        p, pts, self.border, self.last_rect = landmark_pass(self.net, frame, R)
        return p, pts


def framed(img, box, frac, height=300):
    """A portrait 3:4 frame around a face so that the face is frac of its width,
    scaled to the engine's analysis size."""
    cw = int(box[2] / frac)
    ch = cw * 4 // 3
    cx, cy = box[0] + box[2] // 2, box[1] + box[3] // 2
    x0, y0 = cx - cw // 2, cy - ch // 2
    P = max(cw, ch)
    fr = cv2.copyMakeBorder(img, P, P, P, P, cv2.BORDER_REPLICATE)[y0 + P:y0 + P + ch, x0 + P:x0 + P + cw]
    k = height / ch
    return cv2.resize(fr, (int(round(cw * k)), height), interpolation=cv2.INTER_AREA), (x0, y0, k)


def gt_points(pts68):
    """Eye centres (image-left first), nose tip, mouth corners (image-left first)."""
    return np.array([pts68[36:42].mean(0), pts68[42:48].mean(0), pts68[30], pts68[48], pts68[54]])


def our_points(pts82):
    return np.array([pts82[80], pts82[81], pts82[32], pts82[43], pts82[49]])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--datasets", default=os.environ.get("ZEV_DATASETS", "/work/shared/datasets"))
    ap.add_argument("--models", default=os.path.join(HERE, "..", "engine", "models"))
    ap.add_argument("--frac", type=float, default=0.45)
    args = ap.parse_args()
    cv2.setNumThreads(1)
    ds = os.path.join(args.datasets, "dlib_examples_faces")
    det = cv2.dnn.readNetFromONNX(os.path.join(args.models, "face_detect.onnx"))
    lmk = cv2.dnn.readNetFromONNX(os.path.join(args.models, "landmarks_qzn.onnx"))
    faces = load_faces(ds)
    errs, drift, ratio, found, n, fps, det_errs, lost = [], [], [], 0, 0, 0, [], 0
    per_point = []
    for f, lst in sorted(faces.items()):
        img = cv2.imread(os.path.join(ds, f))
        for box, pts68 in lst:
            frame, (x0, y0, k) = framed(img, box, args.frac)
            gt = (gt_points(pts68) - (x0, y0)) * k
            dets = [d for d in detect(det, frame) if d[4] > 0.6]
            n += 1
            hit = [d for d in dets if d[0] <= gt[2][0] <= d[0] + d[2] and d[1] <= gt[2][1] <= d[1] + d[3]]
            fps += len(dets) - len(hit)
            if len(hit) != 1:
                print("missed", f, box, [d[4] for d in dets])
                continue
            found += 1
            tr = Tracker(lmk)
            p, pts = tr.pass_on(frame, hit[0])
            iod = np.linalg.norm(gt[0] - gt[1])
            det_errs.append((np.linalg.norm(our_points(pts) - gt, axis=1) / iod).mean())
            ssd_side = hit[0][2]
            sizes = []
            for _ in range(20):
                p, pts = tr.pass_on(frame)
                sizes.append(tr.border[2])
            if p < 0.6:
                lost += 1
                print("track lost", f, box)
                continue
            e = np.linalg.norm(our_points(pts) - gt, axis=1) / iod
            per_point.append(e)
            errs.append(e.mean())
            if os.environ.get("VERBOSE"): print(f, box, "p=%.3f err=%.3f sizes %s" % (p, e.mean(), sizes[::4]))
            drift.append((max(sizes[5:]) - min(sizes[5:])) / sizes[-1])
            ratio.append(ssd_side / sizes[-1])
    pp = np.array(per_point)
    print("detector: %d/%d faces found at > 0.6, %d other boxes" % (found, n, fps))
    print("detected frames: mean error / inter-ocular %.4f (median %.4f, max %.4f)"
          % (np.mean(det_errs), np.median(det_errs), np.max(det_errs)))
    print("tracked frames (%d tracks lost): mean error / inter-ocular: %.4f (max face %.4f); per point (eyes, nose tip, mouth corners): %s"
          % (lost, np.mean(errs), np.max(errs), " ".join("%.3f" % v for v in pp.mean(0))))
    print("tracked size drift over frames 5-20: max %.4f; detected/tracked size ratio: mean %.3f sd %.3f"
          % (np.max(drift), np.mean(ratio), np.std(ratio)))


if __name__ == "__main__":
    main()


def calibrate(det, lmk, faces, ds):
    """Box calibration: the detector's raw box against the square that the
    tracker settles on around the 82 points, over several framings."""
    rows = []
    for f, lst in sorted(faces.items()):
        img = cv2.imread(os.path.join(ds, f))
        for box, pts68 in lst:
            for frac, portrait in ((0.3, True), (0.45, True), (0.6, True), (0.45, False)):
                frame, (x0, y0, k) = framed(img, box, frac)
                if not portrait:
                    frame = cv2.resize(frame, (frame.shape[0], frame.shape[1]))  # 4:3, face stretched
                gt = (gt_points(pts68) - (x0, y0)) * k
                if not portrait:
                    gt = gt * (frame.shape[1] / (frame.shape[0] * 0.75), frame.shape[0] / (frame.shape[1] * 4 / 3))
                H, W = frame.shape[:2]
                det.setInput(blob(frame, 260, 260, 127.5, 1.0))
                cand = [r for r in face_detect.detection_output(det.forward("109")) if r[1] > 0.6]
                cand = [r for r in cand if r[2] * W <= gt[2][0] <= r[4] * W and r[3] * H <= gt[2][1] <= r[5] * H]
                if len(cand) != 1:
                    continue
                r = cand[0]
                x1, y1, x2, y2 = r[2] * W, r[3] * H, r[4] * W, r[5] * H
                sq = detect_square(x1, y1, x2, y2)
                tr = Tracker(lmk)
                p, _ = tr.pass_on(frame, sq)
                for _ in range(10):
                    p, _ = tr.pass_on(frame)
                if p < 0.6:
                    continue
                bx, by, S, _ = tr.border
                rows.append(((bx + S / 2 - (x1 + x2) / 2) / (x2 - x1), (by + S / 2 - (y1 + y2) / 2) / (y2 - y1),
                             S / (x2 - x1), S / (y2 - y1)))
    a = np.array(rows)
    print("n=%d  centre shift x %.4f y %.4f (box units); tracked side / box w %.4f, / box h %.4f"
          % (len(a), np.median(a[:, 0]), np.median(a[:, 1]), np.median(a[:, 2]), np.median(a[:, 3])))


def detect_square(x1, y1, x2, y2):
    cx, cy = (x1 + x2) * 0.5, (y1 + y2) * 0.5
    d = max(x2 - x1, y2 - y1) * 0.5 * 0.9
    return (int(cx - d), int(cy - d), int(2 * d), int(2 * d))
