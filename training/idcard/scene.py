"""Camera scenes: a document placed with perspective on a background, then lighting, shadow, glare,
fingers, blur, noise and JPEG compression, applied alike to every class so that none of them is a
cue for the label. Returns the scene (the frame region the engine crops) and the card's corner
quad in scene pixels.
"""
import math

import cv2
import numpy as np

# Frame-region shapes a caller may hand the road (landscape, portrait, square).
ASPECTS = [4 / 3, 16 / 9, 3 / 2, 1.0, 3 / 4, 9 / 16, 1.6]
PORTRAIT_ASPECTS = [3 / 4, 9 / 16]


def background(rng, photos, w, h):
    kind = rng.random()
    if kind < 0.45 and photos:
        src = photos[rng.integers(len(photos))]
        sh, sw = src.shape[:2]
        s = rng.uniform(0.3, 1.0)
        cw, ch = max(16, int(sw * s)), max(16, int(sw * s * h / w))
        ch = min(ch, sh)
        x0, y0 = int(rng.uniform(0, sw - cw + 1)), int(rng.uniform(0, sh - ch + 1))
        img = cv2.resize(src[y0:y0 + ch, x0:x0 + cw], (w, h), interpolation=cv2.INTER_AREA)
    elif kind < 0.7:  # wood-like or fabric-like stripes
        base = rng.integers(30, 230, 3).astype(np.float32)
        xs = np.linspace(0, rng.uniform(5, 40), w)[None, :]
        ys = np.linspace(0, rng.uniform(0, 8), h)[:, None]
        waves = np.sin(xs + 2 * np.sin(ys * rng.uniform(0.5, 3)) + rng.uniform(0, 6))
        img = base[None, None, :] * (0.8 + 0.2 * waves[..., None])
        if rng.random() < 0.5:
            img = np.transpose(cv2.resize(img.astype(np.float32), (h, w)), (1, 0, 2))
        img = np.clip(img, 0, 255).astype(np.uint8)
    else:  # plain surface with a gradient and texture
        c1, c2 = rng.integers(0, 256, 3), rng.integers(0, 256, 3)
        t = np.linspace(0, 1, w)[None, :, None]
        img = (c1 * (1 - t) + c2 * t).repeat(h, 0).astype(np.float32)
        img += rng.normal(0, rng.uniform(1, 12), (h, w, 1))
        img = np.clip(img, 0, 255).astype(np.uint8)
    img = np.ascontiguousarray(img)
    for _ in range(int(rng.integers(0, 4))):  # clutter
        col = tuple(int(v) for v in rng.integers(0, 256, 3))
        x, y = int(rng.uniform(0, w)), int(rng.uniform(0, h))
        if rng.random() < 0.5:
            cv2.ellipse(img, (x, y), (int(rng.uniform(5, w / 4)), int(rng.uniform(5, h / 4))), rng.uniform(0, 180),
                        0, 360, col, -1, cv2.LINE_AA)
        else:
            cv2.line(img, (x, y), (int(rng.uniform(0, w)), int(rng.uniform(0, h))), col, int(rng.integers(1, 8)))
    return img


def shapes(rng, w, h):
    """Large high-contrast shapes (silhouettes, dark furniture against a bright wall): edges as strong
    as a card's own, so the card must be told by more than its outline."""
    light, dark = rng.integers(150, 256, 3), rng.integers(0, 90, 3)
    if rng.random() < 0.5:
        light, dark = dark, light
    img = np.empty((h, w, 3), np.uint8)
    img[:] = light
    for _ in range(int(rng.integers(1, 4))):
        n = int(rng.integers(5, 12))
        c = rng.uniform([0, 0], [w, h])
        r = rng.uniform(0.15, 0.6) * min(w, h) * rng.uniform(0.5, 1.5, n)
        a = np.sort(rng.uniform(0, 2 * math.pi, n))
        pts = np.stack([c[0] + r * np.cos(a) * rng.uniform(0.6, 1.8), c[1] + r * np.sin(a)], 1)
        cv2.fillPoly(img, [pts.astype(np.int32)], dark.tolist(), cv2.LINE_AA)
        for _ in range(int(rng.integers(0, 4))):  # limbs: long thin bars off the shape
            p = pts[int(rng.integers(n))]
            q = p + rng.normal(0, 0.3 * min(w, h), 2)
            cv2.line(img, tuple(int(v) for v in p), tuple(int(v) for v in q), dark.tolist(),
                     int(rng.uniform(0.02, 0.06) * min(w, h)) + 1, cv2.LINE_AA)
    return img


def card_quad(rng, w, h, doc_w, doc_h, width_frac, inside=True, turn180=False, tilt=1.0):
    """Corners (TL, TR, BR, BL of the document) of a perspective placement in a w x h scene; `tilt`
    scales the rotation and perspective spread."""
    dw = width_frac * w
    dh = dw * doc_h / doc_w
    if dh > 0.95 * h:  # keep the document on screen in portrait frames
        dh = rng.uniform(0.6, 0.95) * h
        dw = dh * doc_w / doc_h
    angle = rng.normal(0, 8) * tilt
    angle = float(np.clip(angle, -30, 30)) + (180 if turn180 else 0)
    corners = np.array([[-dw / 2, -dh / 2], [dw / 2, -dh / 2], [dw / 2, dh / 2], [-dw / 2, dh / 2]])
    # perspective: tilt about both axes, shrinking the far edge
    tx, ty = rng.normal(0, 0.07) * tilt, rng.normal(0, 0.07) * tilt
    if tilt > 1:
        tx, ty = float(np.clip(tx, -0.25, 0.25)), float(np.clip(ty, -0.25, 0.25))
    corners[:, 0] *= 1 + ty * np.sign(corners[:, 1])
    corners[:, 1] *= 1 + tx * np.sign(corners[:, 0])
    corners += rng.normal(0, 0.012 * dw, corners.shape)
    a = math.radians(angle)
    rot = np.array([[math.cos(a), -math.sin(a)], [math.sin(a), math.cos(a)]])
    corners = corners @ rot.T
    lo, hi = corners.min(0), corners.max(0)
    span = hi - lo
    if inside:
        cx = rng.uniform(-lo[0] + 2, w - hi[0] - 2) if span[0] < w - 4 else w / 2
        cy = rng.uniform(-lo[1] + 2, h - hi[1] - 2) if span[1] < h - 4 else h / 2
    else:
        cx, cy = rng.uniform(-0.2 * w, 1.2 * w), rng.uniform(-0.2 * h, 1.2 * h)
    return (corners + [cx, cy]).astype(np.float32)


def place(scene, doc, mask, quad, rng, shadow=True):
    h, w = scene.shape[:2]
    dh, dw = doc.shape[:2]
    src = np.array([[0, 0], [dw, 0], [dw, dh], [0, dh]], np.float32)
    m = cv2.getPerspectiveTransform(src, quad)
    if shadow and rng.random() < 0.5:
        off = rng.normal(0, 0.015 * w, 2).astype(np.float32)
        sm = cv2.warpPerspective(mask, cv2.getPerspectiveTransform(src, quad + off), (w, h))
        k = int(rng.integers(1, 8)) * 2 + 1
        sm = cv2.GaussianBlur(sm, (k, k), 0).astype(np.float32)[..., None] / 255.0
        scene[:] = (scene * (1 - sm * rng.uniform(0.2, 0.6))).astype(np.uint8)
    warped = cv2.warpPerspective(doc, m, (w, h), flags=cv2.INTER_LINEAR)
    wm = cv2.warpPerspective(mask, m, (w, h)).astype(np.float32)[..., None] / 255.0
    scene[:] = (warped * wm + scene * (1 - wm)).astype(np.uint8)


def fingers(scene, quad, rng):
    """One or two skin-coloured blobs over the card's edge, as when it is held."""
    h, w = scene.shape[:2]
    skin = np.array([rng.uniform(60, 170), rng.uniform(100, 190), rng.uniform(150, 235)])
    for _ in range(int(rng.integers(1, 3))):
        i = int(rng.integers(4))
        p, q = quad[i], quad[(i + 1) % 4]
        t = rng.uniform(0.1, 0.9)
        c = p + t * (q - p)
        size = np.linalg.norm(quad[1] - quad[0]) * rng.uniform(0.05, 0.1)
        cv2.ellipse(scene, (int(c[0]), int(c[1])), (int(size), int(size * 1.8)), rng.uniform(0, 180), 0, 360,
                    skin.tolist(), -1, cv2.LINE_AA)


def photometric(scene, rng, hard=False):
    """Camera effects; `hard` makes glare likelier and blur likelier and stronger."""
    h, w = scene.shape[:2]
    img = scene.astype(np.float32)
    # uneven light
    gx, gy = np.meshgrid(np.linspace(-1, 1, w, dtype=np.float32), np.linspace(-1, 1, h, dtype=np.float32))
    light = 1 + np.float32(rng.uniform(-0.35, 0.35)) * gx + np.float32(rng.uniform(-0.35, 0.35)) * gy
    img *= light[..., None] * np.float32(rng.uniform(0.55, 1.25))
    img *= rng.uniform(0.85, 1.15, 3).astype(np.float32)  # colour cast
    if rng.random() < (0.7 if hard else 0.35):  # glare spot
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(0.05, 0.3) * w
        d2 = ((gx + 1) * w / 2 - cx) ** 2 + ((gy + 1) * h / 2 - cy) ** 2
        img += (np.float32(rng.uniform(80, 255)) * np.exp(-d2 / np.float32(2 * r * r)))[..., None]
    img = np.clip(img, 0, 255).astype(np.uint8)
    r = rng.random()
    if r < (0.45 if hard else 0.3):
        k = int(rng.integers(1, 6 if hard else 4)) * 2 + 1
        img = cv2.GaussianBlur(img, (k, k), 0)
    elif r < (0.75 if hard else 0.45):  # motion blur
        k = int(rng.integers(3, 18 if hard else 12))
        kernel = np.zeros((k, k), np.float32)
        kernel[k // 2, :] = 1.0 / k
        rot = cv2.getRotationMatrix2D((k / 2 - 0.5, k / 2 - 0.5), rng.uniform(0, 180), 1.0)
        kernel = cv2.warpAffine(kernel, rot, (k, k))
        kernel /= max(kernel.sum(), 1e-6)
        img = cv2.filter2D(img, -1, kernel)
    if rng.random() < 0.6:
        noise = rng.normal(0, rng.uniform(1, 8), img.shape).astype(np.float32)
        img = np.clip(img + noise, 0, 255).astype(np.uint8)
    if rng.random() < 0.7:
        ok, buf = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(25, 96))])
        img = cv2.imdecode(buf, cv2.IMREAD_COLOR)
    return img


def edge_points(quad):
    """The eight points of the network's target: the two ends of the top, right, bottom and left edges
    in image terms (the corner labels turn with the card so that "top" is the upper edge)."""
    mids = [(quad[i] + quad[(i + 1) % 4]) / 2 for i in range(4)]
    k = int(np.argmin([m[1] for m in mids]))  # edge with the smallest mean y is the top
    c = [quad[(k + i) % 4] for i in range(4)]  # TL, TR, BR, BL in image terms (order stays clockwise)
    return np.array([c[0], c[1], c[1], c[2], c[2], c[3], c[3], c[0]], np.float32)


def visible_fraction(quad, w, h):
    inter, _ = cv2.intersectConvexConvex(quad.astype(np.float32),
                                         np.array([[0, 0], [w, 0], [w, h], [0, h]], np.float32))
    area = cv2.contourArea(quad.astype(np.float32))
    return inter / area if area > 0 else 0.0
