"""Where the engine cuts its eye and mouth crops, done in Python exactly as the engine does it.

Two families of boxes, both read from the 82-point landmark set:
  - presence boxes (isMouthExist / isEyeExist): cut from the downscaled detection image, 64 x 64 RGB;
  - action boxes (blink detector: two eye boxes, 24 x 24 gray; mouth detector: one mouth box,
    64 x 64 RGB): cut from the full-size frame.
Every function returns a box (x, y, w, h) or None when the engine would not rate the part.
The crop is image[y:y + h, x:x + w] (a box's right and bottom edges are exclusive).

Also here: the 68-point markup (iBUG / dlib / Helen) mapped onto the 82-point set, so labelled
photos yield the same boxes as the landmark network's points.
"""
import math

import cv2
import numpy as np

# Network inputs as the engine builds them.
RGB_MEAN = np.array([123.675, 116.28, 103.53], np.float32)
RGB_NORM = np.array([0.01712475, 0.017507, 0.0174291953], np.float32)
EYE_SCALE = 0.00390625

MOUTH_POINTS = list(range(43, 61))        # presence: 18 points
MOUTH_STATE_POINTS = list(range(43, 60))  # mouth detector: 17 points
LEFT_EYE_POINTS = list(range(16, 24))
RIGHT_EYE_POINTS = list(range(24, 32))


def _trunc(v):
    return int(math.trunc(v))


# ---------------------------------------------------------------- presence boxes (detection image)

def presence_box(points, part, cols, rows):
    """Box of `part` ('mouth', 'left_eye', 'right_eye') for the presence networks, or None."""
    if len(points) < 61:
        return None
    idx = {"mouth": MOUTH_POINTS, "left_eye": LEFT_EYE_POINTS, "right_eye": RIGHT_EYE_POINTS}[part]
    xs = [_trunc(points[i][0]) for i in idx]
    ys = [_trunc(points[i][1]) for i in idx]
    minx, maxx, miny, maxy = min(xs), max(xs), min(ys), max(ys)
    if part == "mouth":
        m = 0.5 * (maxx - minx)
        left, top, right, bottom = _trunc(minx - m), _trunc(miny - m), _trunc(maxx + m), _trunc(maxy + m)
        min_side = 10
    else:
        m = maxx - minx
        left, top, right, bottom = minx - m, miny - m, maxx + m, maxy + m
        min_side = 20
    left, top = max(left, 0), max(top, 0)
    right, bottom = min(right, cols - 1), min(bottom, rows - 1)
    x, y = min(left, right), min(top, bottom)
    w, h = max(left, right) - x, max(top, bottom) - y
    if x < 1 or y < 1 or x + w >= cols or y + h >= rows or w < min_side or h < min_side:
        return None
    return (x, y, w, h)


# ---------------------------------------------------------------- action boxes (full frame)

def _short_points(points):
    """The detectors read Info.land_mark: points truncated to whole numbers."""
    return [(_trunc(p[0]), _trunc(p[1])) for p in points]


def _mid(a, b):
    return _trunc((a + b) / 2.0 + 0.5)


def blink_boxes(points, cols, rows):
    """The blink detector's two eye boxes (left, right), or None when either is unusable."""
    p = _short_points(points)
    a_top, a_bottom = _mid(p[2][1], p[22][1]), _mid(p[34][1], p[35][1])
    a_left, a_right = _mid(p[0][0], p[16][0]), _mid(p[20][0], p[34][0])
    b_top, b_bottom = _mid(p[10][1], p[30][1]), _mid(p[41][1], p[42][1])
    b_left, b_right = _mid(p[28][0], p[42][0]), _mid(p[8][0], p[24][0])
    a = (a_left, a_top, a_right - a_left, a_bottom - a_top)
    b = (b_left, b_top, b_right - b_left, b_bottom - b_top)
    if a[3] <= 0 or a[2] <= 0 or b[3] <= 0 or b[2] <= 0:
        return None

    def clip(r):
        x, y, w, h = r
        x1, y1 = max(x, 1), max(y, 1)
        x2 = x + w if x + w < cols else cols - 1
        y2 = y + h if y + h < rows else rows - 1
        return (min(x1, x2), min(y1, y2), abs(x2 - x1), abs(y2 - y1))

    out = []
    for r in (clip(a), clip(b)):
        x, y, w, h = r
        if x < 1 or y < 1 or w < 5 or h < 5 or x + w >= cols or y + h >= rows:
            return None
        out.append(r)
    return tuple(out)


def mouth_state_box(points, cols, rows):
    """The mouth detector's box, or None when unusable (margins scale with the coordinates)."""
    if len(points) <= 60:
        return None
    p = _short_points(points)
    xs = [p[i][0] for i in MOUTH_STATE_POINTS]
    ys = [p[i][1] for i in MOUTH_STATE_POINTS]
    left = _trunc(max(0.0, min(xs) * 0.9090909090909091))
    top = _trunc(max(0.0, min(ys) * 0.9523809523809523))
    right = _trunc(max(xs) * 1.1)
    if right >= cols:
        right = cols - 1
    bottom = _trunc(max(ys) * 1.05)
    if bottom >= rows:
        bottom = rows - 1
    x, y, w, h = min(left, right), min(top, bottom), abs(right - left), abs(bottom - top)
    if x < 1 or y < 1 or x + w >= cols or y + h >= rows or w < 10 or h < 10:
        return None
    return (x, y, w, h)


# ---------------------------------------------------------------- network inputs

def crop(image, box):
    x, y, w, h = box
    return image[y:y + h, x:x + w].copy()


def rgb_input(bgr_crop):
    """64 x 64 RGB blob with the ImageNet normalisation (presence and mouth state networks)."""
    r = cv2.resize(bgr_crop, (64, 64), interpolation=cv2.INTER_LINEAR)[:, :, ::-1].astype(np.float32)
    return ((r - RGB_MEAN) * RGB_NORM).transpose(2, 0, 1)[None].copy()


def gray_input(gray_crop):
    """24 x 24 gray blob scaled by 1/256 (have-eye and blink networks)."""
    if gray_crop.ndim == 3:
        gray_crop = cv2.cvtColor(gray_crop, cv2.COLOR_BGR2GRAY)
    r = cv2.resize(gray_crop, (24, 24), interpolation=cv2.INTER_LINEAR).astype(np.float32)
    return (r * EYE_SCALE)[None, None].copy()


# ---------------------------------------------------------------- 68-point markup -> 82-point set

def _mapping():
    """Rows of a 82 x 68 matrix: each 82-point landmark as a mix of 68-point markup points.

    The markup's brows trace their middle line and it has no lower brow edge, no nose-side points
    at the inner eye corner and no eye centres; those are placed between markup points where the
    landmark network puts them (LOWER_BROW and NOSE_SIDE fitted on the Helen photos, see
    fit_mapping.py).
    """
    W = np.zeros((82, 68))

    def put(i, *pairs):
        for j, w in pairs:
            W[i, j] += w

    # brows: 0 outer end, 1-3 lower edge outer->inner, 4 inner end, 5-7 upper edge inner->outer
    for base, brow, eye_top in ((0, (17, 18, 19, 20, 21), (37, 38)), (8, (26, 25, 24, 23, 22), (44, 43))):
        outer, b1, mid, b3, inner = brow
        put(base + 0, (outer, 1.0))
        put(base + 4, (inner, 1.0))
        lower = ((outer, b1), (mid,), (b3, inner))
        for k, group in enumerate(lower):
            for j in group:
                put(base + 1 + k, (j, (1.0 - LOWER_BROW) / len(group)))
            for j in eye_top:
                put(base + 1 + k, (j, LOWER_BROW / 2))
        put(base + 5, (b3, 1.0))
        put(base + 6, (mid, 1.0))
        put(base + 7, (b1, 1.0))
    # eyes: outer corner, lower lid outer->inner, inner corner, upper lid inner->outer
    for base, (outer, up1, up2, inner, lo2, lo1) in ((16, (36, 37, 38, 39, 40, 41)), (24, (45, 44, 43, 42, 47, 46))):
        put(base + 0, (outer, 1.0))
        put(base + 1, (lo1, 1.0))
        put(base + 2, (lo1, 0.5), (lo2, 0.5))
        put(base + 3, (lo2, 1.0))
        put(base + 4, (inner, 1.0))
        put(base + 5, (up2, 1.0))
        put(base + 6, (up1, 0.5), (up2, 0.5))
        put(base + 7, (up1, 1.0))
    # nose: tip, bridge top, then the image-left side top->bottom, below the tip, right side bottom->top
    put(32, (30, 1.0))
    put(33, (27, 1.0))
    side = NOSE_SIDE
    # 34 / 42: nose side beside the inner eye corners; 35 / 41: one step further down
    put(34, (39, side[0]), (28, 1.0 - side[0]))
    put(42, (42, side[0]), (28, 1.0 - side[0]))
    put(35, (39, side[1]), (29, 1.0 - side[1]))
    put(41, (42, side[1]), (29, 1.0 - side[1]))
    put(36, (31, 0.5), (30, 0.5))
    put(37, (31, 1.0))
    put(38, (33, 1.0))
    put(39, (35, 1.0))
    put(40, (35, 0.5), (30, 0.5))
    # mouth: left corner, lower outer left->right, right corner, upper outer right->left,
    # lower inner left->right, upper inner right->left
    for i, j in zip(range(43, 61), (48, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 67, 66, 65, 63, 62, 61)):
        put(i, (j, 1.0))
    # contour: 61-63 top of the image-left side, down to 69 beside the chin, 70 the chin, up to 77-79 on the right
    for i, j in zip(range(61, 80), (0, 0, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 16, 16)):
        put(i, (j, 1.0))
    for j in range(36, 42):
        put(80, (j, 1.0 / 6))
    for j in range(42, 48):
        put(81, (j, 1.0 / 6))
    # the network's eye outline runs wider than the markup's: spread the eye points about the centre
    for base, centre in ((16, 80), (24, 81)):
        for i in range(base, base + 8):
            W[i] = W[centre] + EYE_SPREAD * (W[i] - W[centre])
    return W


# Share of the way from the markup's brow line down to the upper lid at which the landmark
# network puts the brow's lower edge, and the weight of the inner eye corner in the two nose-side
# points (the rest on the nose bridge), and the eye outline's spread; fitted by fit_mapping.py on Helen photos.
LOWER_BROW = 0.20
NOSE_SIDE = (0.60, 0.00)
EYE_SPREAD = 1.12
MAP_68_TO_82 = _mapping()


def from_68(points68):
    """82-point set (float array 82 x 2) from the 68-point markup."""
    return MAP_68_TO_82 @ np.asarray(points68, np.float64)
