"""The engine's face-finding steps in Python, as the converted models are used there: the
detector's face squares, the landmark pass on a black-padded square and the next tracking square.
Shared by the model tool's evaluation and the action networks' face finder."""
import cv2
import numpy as np

from face_detect import detection_output

# The landmark pass's squares: around a detector square (its larger side times DETECT_SCALE, the
# centre moved by the shifts in units of that side) and around the last points (TRACK_SCALE times
# their extent).
DETECT_SCALE = 1.1618553936902316
DETECT_SHIFT_X = 0.029
DETECT_SHIFT_Y = 0.081
TRACK_SCALE = 1.1

# landmark i of the 82-point set = raw point TABLE[i] of the network's 97
TABLE = ([16, 23, 22, 21, 20, 19, 18, 17] + [24, 31, 30, 29, 28, 27, 26, 25] +
         [32, 39, 38, 37, 36, 35, 34, 33] + [40, 47, 46, 45, 44, 43, 42, 41] +
         [63, 60, 50, 52, 53, 54, 64, 59, 58, 57, 55] +
         [96, 81, 83, 85, 86, 88, 89, 73, 71, 69, 67, 65, 95, 93, 91, 75, 77, 79] +
         [7, 7, 7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15] + [48, 49])


def blob(img, w, h, mean, norm):
    """A BGR picture resized to w x h as RGB NCHW, (v - mean) * norm."""
    r = cv2.resize(img, (w, h), interpolation=cv2.INTER_LINEAR)[:, :, ::-1].astype(np.float32)
    return np.ascontiguousarray(((r - mean) * norm).transpose(2, 0, 1)[None])


def detect(net, frame):
    """ncnnssd::detect: every detection as a square of 0.9 x the larger side, clamped to the frame
    (x, y, w, h, score); the caller applies its own score threshold."""
    net.setInput(blob(frame, 260, 260, 127.5, 1.0))
    rows, cols = frame.shape[:2]
    out = []
    for r in detection_output(net.forward("109").reshape(-1, 6)):
        x1, y1, x2, y2 = r[2] * cols, r[3] * rows, r[4] * cols, r[5] * rows
        cx, cy = (x1 + x2) * 0.5, (y1 + y2) * 0.5
        d = max(x2 - x1, y2 - y1) * 0.5 * 0.9
        left, top, right, bottom = (int(v) for v in (cx - d, cy - d, cx + d, cy + d))
        left, right = min(max(left, 0), cols), min(max(right, 0), cols)
        top, bottom = min(max(top, 0), rows), min(max(bottom, 0), rows)
        out.append((left, top, right - left, bottom - top, float(r[1])))
    return out


def strip(r, cols, rows):
    """A rectangle's corners held inside the frame (the engine's strip step)."""
    x, y, w, h = r
    x0, y0 = min(max(x, 0), cols - 1), min(max(y, 0), rows - 1)
    x1, y1 = min(max(x + w - 1, 0), cols - 1), min(max(y + h - 1, 0), rows - 1)
    return (x0, y0, x1 - x0, y1 - y0)


def crop_black(frame, r):
    """The rectangle's pixels, black where it reaches past the frame."""
    x, y, w, h = r
    out = np.zeros((h, w, 3), np.uint8)
    rows, cols = frame.shape[:2]
    ix0, iy0, ix1, iy1 = max(x, 0), max(y, 0), min(x + w, cols), min(y + h, rows)
    if ix1 > ix0 and iy1 > iy0:
        out[iy0 - y:iy1 - y, ix0 - x:ix1 - x] = frame[iy0:iy1, ix0:ix1]
    return out


def square_from_box(box, cols, rows, scale=DETECT_SCALE, shift_x=DETECT_SHIFT_X, shift_y=DETECT_SHIFT_Y):
    """The landmark square the tracker starts from for a detected face box."""
    x, y, w, h = box[:4]
    m = max(w, h)
    side = int(m * scale)
    left = int(x + 0.5 * w + shift_x * m - 0.5 * scale * m)
    top = int(y + 0.5 * h + shift_y * m - 0.5 * scale * m)
    return strip((left, top, side, side), cols, rows)


def landmark_pass(net, frame, rect, track_scale=TRACK_SCALE):
    """The landmark network on a square (it may reach past the frame). Returns the face probability,
    the 82 points in frame pixels, the face's own square (border) and the next tracking square."""
    crop = crop_black(frame, rect)
    net.setInput(blob(crop, 160, 160, 127.5, 1.0 / 255))
    prob, raw = net.forward(["128", "121"])
    raw = raw.reshape(-1, 2)[TABLE] * (crop.shape[1], crop.shape[0])
    pts = np.trunc(raw) + (rect[0], rect[1])
    mn, mx = pts.min(axis=0), pts.max(axis=0)
    cx, cy = (mn + mx) * 0.5
    side = max(mx[0] - mn[0] + 1, mx[1] - mn[1] + 1)
    border = (int(cx - 0.5 * side), int(cy - 0.5 * side), int(side), int(side))
    t = track_scale * side
    following = (int(cx - 0.5 * t), int(cy - 0.5 * t), int(t), int(t))
    return float(prob.reshape(-1)[1]), pts, border, following


def face_log_odds(net, crop):
    """log(p_face / p_not_face) of the landmark network on a crop."""
    net.setInput(blob(crop, 160, 160, 127.5, 1.0 / 255))
    prob = net.forward("128").reshape(-1).astype(np.float64)
    tiny = np.finfo(np.float32).tiny
    return float(np.log(max(prob[1], tiny)) - np.log(max(prob[0], tiny)))


TURNED_FACE_MARGIN = 1.0
# Log-odds above which a detected face needs no second look (p >= 0.999994).
SURE_FACE = 12.0


def upright(net, frame, rect):
    """The engine's check of a detected face: no quarter or half turn of its crop rates as a face
    with log-odds more than TURNED_FACE_MARGIN above the crop as it stands."""
    crop = crop_black(frame, rect)
    as_it_stands = face_log_odds(net, crop)
    turns = (cv2.ROTATE_90_CLOCKWISE, cv2.ROTATE_180, cv2.ROTATE_90_COUNTERCLOCKWISE)
    return all(face_log_odds(net, cv2.rotate(crop, t)) <= as_it_stands + TURNED_FACE_MARGIN for t in turns)
