"""Shared pieces of the anti-spoofing tool: where data lives, and the engine's own view of a face.

The network must see exactly what the single-image check feeds it: the JPEG decoded to BGR, the
face rectangle widened by get_mv_box to a 2.7 times square box, cropped with black outside the
image and resized bilinearly to 80 x 80 raw BGR values. `check_input` reproduces those steps.
"""
import math
import os

import cv2

cv2.setNumThreads(1)  # the machine is shared: one core per tool run
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
INPUT_SIDE = 80
BOX_SCALE = 2.7


def datasets_dir():
    return os.environ.get("ZEV_DATASETS", os.path.join(REPO, "..", "shared", "datasets"))


def cache_dir():
    path = os.environ.get("ZEV_ANTISPOOF_CACHE", os.path.join(HERE, "..", ".cache", "antispoof"))
    os.makedirs(path, exist_ok=True)
    return path


def media_dir():
    return os.path.join(cache_dir(), "media")


def astronaut_png():
    return "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"


def get_mv_box(width, height, rect, scale=BOX_SCALE):
    """The engine's check box, in single-precision arithmetic like the engine."""
    f = np.float32
    W, H = f(width), f(height)
    x, y, w, h = (f(v) for v in rect)
    two, half = f(2), f(0.5)
    if w >= h:
        mid = y + h * half
        top = max(mid - w * half, f(0))
        new_h = min(np.trunc(two * (mid - top)), np.trunc(two * (H - mid) - two))
        bw, bh, cx, cy = w, new_h, x + w * half, top + new_h * half
    else:
        mid = x + w * half
        left = max(mid - h * half, f(0))
        new_w = min(np.trunc(two * (mid - left)), np.trunc(two * (W - mid) - two))
        bw, bh, cx, cy = new_w, h, left + new_w * half, y + h * half
    if bw < 1 or bh < 1:
        return (0, 0, 0, 0)
    k = min(W / bw, H / bh, f(scale))
    sw, sh = k * bw, k * bh
    left, right, top, bottom = cx - sw * half, cx + sw * half, cy - sh * half, cy + sh * half
    if left < 0:
        left, right = f(0), sw
    if top < 0:
        top, bottom = f(0), sh
    if right > W - 1:
        left, right = left - (right - (W - 1)), W - 1
    if bottom > H - 1:
        top, bottom = top - (bottom - (H - 1)), H - 1
    return tuple(int(np.trunc(v)) for v in (left, top, right - left, bottom - top))


def crop_with_black(image, box):
    x, y, w, h = box
    out = np.zeros((h, w, 3), np.uint8)
    x0, y0 = max(x, 0), max(y, 0)
    x1, y1 = min(x + w, image.shape[1]), min(y + h, image.shape[0])
    if x1 > x0 and y1 > y0:
        out[y0 - y:y1 - y, x0 - x:x1 - x] = image[y0:y1, x0:x1]
    return out


def rect_accepted(width, height, rect):
    """The check's rectangle test."""
    if not all(math.isfinite(v) for v in rect):
        return False
    X, Y, Wr, Hr = (math.trunc(v) for v in rect)
    return X >= 0 and Y >= 0 and Wr >= 1 and Hr >= 1 and X + Wr < width and Y + Hr < height


def check_input(bgr, rect):
    """80 x 80 BGR uint8 network input of a decoded picture and face rectangle, or None when the
    check would refuse the rectangle."""
    height, width = bgr.shape[:2]
    if not rect_accepted(width, height, rect):
        return None
    box = get_mv_box(width, height, rect)
    if box[2] < 1 or box[3] < 1:
        return None
    crop = crop_with_black(bgr, box)
    return cv2.resize(crop, (INPUT_SIDE, INPUT_SIDE), interpolation=cv2.INTER_LINEAR)


def sampled_frames(path, step):
    """Every `step`-th frame of a clip, keyed by its index in the clip."""
    cap = cv2.VideoCapture(path)
    frames, i = {}, 0
    while True:
        ok, frame = cap.read()
        if not ok:
            break
        if i % step == 0:
            frames[i] = frame
        i += 1
    return frames


def jpeg_roundtrip(bgr, quality):
    ok, data = cv2.imencode(".jpg", bgr, [cv2.IMWRITE_JPEG_QUALITY, int(quality)])
    assert ok
    return cv2.imdecode(data, cv2.IMREAD_COLOR)


_cascade = None


def cascade():
    global _cascade
    if _cascade is None:
        # Debian's opencv-data package.
        _cascade = cv2.CascadeClassifier("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml")
        assert not _cascade.empty(), "install opencv-data"
    return _cascade


def detect_face(bgr):
    """Largest frontal face (x, y, w, h) found by OpenCV's cascade, or None. Tool-time only: it
    places the face when a picture is framed; the check's rectangle comes from the kit's road."""
    gray = cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY) if bgr.ndim == 3 else bgr
    side = min(gray.shape[:2])
    faces = cascade().detectMultiScale(gray, 1.1, 5, minSize=(max(24, side // 10),) * 2)
    if len(faces) == 0:
        return None
    x, y, w, h = max(faces, key=lambda r: r[2] * r[3])
    return (int(x), int(y), int(w), int(h))
