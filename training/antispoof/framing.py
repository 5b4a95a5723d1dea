"""Camera frames as the kit receives them, made from a picture and its face rectangle: the phone
held upright (mostly 3:4, some 9:16, a few landscape frames), the face at a chosen share of the
frame width, and what lies outside the picture either black (letterboxing, padding) or a blurred
copy of the picture (the fill video apps put around a picture of another shape).

`phone` is the camera's own noise, smoothing and stream compression. Like `recapture.camera`, it
is applied to every frame of every class alike.
"""
import cv2
import numpy as np

# (width, height) of the frames, with how often each is drawn.
SHAPES = (((480, 640), 0.35), ((360, 480), 0.2), ((720, 960), 0.15), ((720, 1280), 0.15), ((640, 480), 0.15))
BORDERS = ("none", "black", "blur")
SHARE_RANGE = (0.2, 0.9)


def draw_shape(rng):
    shapes, weights = zip(*SHAPES)
    return shapes[rng.choice(len(shapes), p=np.array(weights) / sum(weights))]


def _blurred_fill(picture, size, rng):
    """The picture stretched over the whole frame and blurred hard, as a fill around it."""
    W, H = size
    h, w = picture.shape[:2]
    k = max(W / w, H / h)
    big = cv2.resize(picture, (max(W, int(np.ceil(w * k))), max(H, int(np.ceil(h * k)))), interpolation=cv2.INTER_AREA)
    x0 = (big.shape[1] - W) // 2
    y0 = (big.shape[0] - H) // 2
    fill = big[y0:y0 + H, x0:x0 + W]
    fill = cv2.GaussianBlur(fill, (0, 0), rng.uniform(0.03, 0.08) * max(W, H))
    return (fill.astype(np.float32) * rng.uniform(0.5, 1.0)).astype(np.uint8)


def compose(picture, rect, rng, share=None, border=None, size=None):
    """A frame of `size` (width, height) in which the face `rect` (x, y, w, h in picture pixels) is
    `share` of the frame width wide. `border` "none" keeps the picture over the whole frame where it
    can (else black), "black" and "blur" place it freely and fill the rest. Returns the frame and
    the face rectangle in it."""
    W, H = size or draw_shape(rng)
    share = share if share is not None else rng.uniform(*SHARE_RANGE)
    border = border or BORDERS[rng.integers(len(BORDERS))]
    x, y, w, h = rect
    k = share * W / w
    # Where the face centre lands: near the middle, a little low (the kit wants room above it).
    fw, fh = w * k, h * k
    cx = np.clip(rng.uniform(0.4, 0.6) * W, fw / 2 + 0.03 * W, W - fw / 2 - 0.03 * W) if fw < 0.94 * W else W / 2
    cy = np.clip(rng.uniform(0.42, 0.6) * H, fh / 2 + 0.05 * H, H - fh / 2 - 0.05 * H) if fh < 0.9 * H else H / 2
    tx = cx - k * (x + w / 2)
    ty = cy - k * (y + h / 2)
    ph, pw = picture.shape[:2]
    if border == "none":
        # Slide the picture so that it covers the frame along each axis where it is large enough.
        if pw * k >= W:
            tx = np.clip(tx, W - pw * k, 0)
        if ph * k >= H:
            ty = np.clip(ty, H - ph * k, 0)
    M = np.float32([[k, 0, tx], [0, k, ty]])
    interp = cv2.INTER_AREA if k < 1 else (cv2.INTER_CUBIC if rng.random() < 0.5 else cv2.INTER_LINEAR)
    frame = cv2.warpAffine(picture, M, (W, H), flags=interp, borderMode=cv2.BORDER_CONSTANT, borderValue=0)
    if border == "blur":
        mask = cv2.warpAffine(np.full((ph, pw), 255, np.uint8), M, (W, H), flags=cv2.INTER_LINEAR)
        if mask.min() < 255:
            fill = _blurred_fill(picture, (W, H), rng)
            a = (mask.astype(np.float32) / 255.0)[..., None]
            frame = (frame.astype(np.float32) * a + fill.astype(np.float32) * (1 - a)).astype(np.uint8)
    return frame, (x * k + tx, y * k + ty, w * k, h * k)


def phone(frame, rng, strength=1.0):
    """A phone camera's own marks on a frame: sensor noise (more in the dark, coloured), the
    smoothing that removes some of it, sharpening, and the stream's compression."""
    f = frame.astype(np.float32)
    if rng.random() < 0.6 * strength:
        luma = rng.uniform(1, 6)
        f += rng.normal(0, luma, size=f.shape[:2])[..., None].astype(np.float32)
        f += rng.normal(0, luma * rng.uniform(0.2, 0.8), size=f.shape).astype(np.float32)
    if rng.random() < 0.3 * strength:
        f = cv2.bilateralFilter(np.clip(f, 0, 255).astype(np.float32), 5, rng.uniform(10, 30), 3)
    if rng.random() < 0.25 * strength:
        f = cv2.addWeighted(f, 1.5, cv2.GaussianBlur(f, (0, 0), 1.0), -0.5, 0)
    out = np.clip(f, 0, 255).astype(np.uint8)
    if rng.random() < 0.7 * strength:
        ok, data = cv2.imencode(".jpg", out, [cv2.IMWRITE_JPEG_QUALITY, int(rng.uniform(35, 92))])
        out = cv2.imdecode(data, cv2.IMREAD_COLOR)
    return out


def portrait_frame(bgr, size=(360, 480)):
    """A landscape video frame as the demo turns it into an upright phone frame: the centre cut to
    3:4 and scaled to 360 x 480."""
    h, w = bgr.shape[:2]
    if w * 4 > h * 3:
        cut = h * 3 // 4
        bgr = bgr[:, (w - cut) // 2:(w - cut) // 2 + cut]
    k = min(size[0] / bgr.shape[1], size[1] / bgr.shape[0])
    return cv2.resize(bgr, None, fx=k, fy=k, interpolation=cv2.INTER_CUBIC if k > 1 else cv2.INTER_AREA)
