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
    if shadow and rng.random() < 0.5:
        off = rng.normal(0, 0.015 * w, 2).astype(np.float32)
        k = int(rng.integers(1, 8)) * 2 + 1
        strength = rng.uniform(0.2, 0.6)
        box = _box(quad + off, w, h, k)
        if box is not None:
            x0, y0, x1, y1 = box
            sm = cv2.warpPerspective(mask, cv2.getPerspectiveTransform(src, (quad + off - [x0, y0]).astype(np.float32)), (x1 - x0, y1 - y0))
            sm = cv2.GaussianBlur(sm, (k, k), 0).astype(np.float32)[..., None] * np.float32(strength / 255.0)
            scene[y0:y1, x0:x1] = (scene[y0:y1, x0:x1] * (1 - sm)).astype(np.uint8)
    # Only the document's bounding box is warped and blended: the rest of the scene stays as it was.
    box = _box(quad, w, h, 2)
    if box is None:
        return
    x0, y0, x1, y1 = box
    m = cv2.getPerspectiveTransform(src, (quad - [x0, y0]).astype(np.float32))
    warped = cv2.warpPerspective(doc, m, (x1 - x0, y1 - y0), flags=cv2.INTER_LINEAR)
    wm = cv2.warpPerspective(mask, m, (x1 - x0, y1 - y0)).astype(np.float32)[..., None] * np.float32(1 / 255.0)
    part = scene[y0:y1, x0:x1]
    scene[y0:y1, x0:x1] = (warped * wm + part * (1 - wm)).astype(np.uint8)


def _box(quad, w, h, pad):
    """The quad's bounding box with `pad` pixels, inside the scene; None when it misses the scene."""
    x0, y0 = np.maximum(np.floor(quad.min(0)).astype(int) - pad, 0)
    x1, y1 = np.minimum(np.ceil(quad.max(0)).astype(int) + pad + 1, [w, h])
    return None if x1 <= x0 or y1 <= y0 else (int(x0), int(y0), int(x1), int(y1))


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
    # uneven light (a plane over the frame) and a colour cast, as one multiplier per channel
    ax, ay = rng.uniform(-0.35, 0.35), rng.uniform(-0.35, 0.35)
    gain = rng.uniform(0.55, 1.25)
    cast = rng.uniform(0.85, 1.15, 3)
    xs = np.linspace(-1, 1, w, dtype=np.float32)[None, :]
    ys = np.linspace(-1, 1, h, dtype=np.float32)[:, None]
    light = np.float32(ax * gain) * xs + (np.float32(ay * gain) * ys + np.float32(gain))  # h x w
    img = cv2.multiply(scene, cv2.merge([light * np.float32(c) for c in cast]), dtype=cv2.CV_32F)
    if rng.random() < (0.7 if hard else 0.35):  # glare spot, worked out where it is not negligible
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(0.05, 0.3) * w
        peak = rng.uniform(80, 255)
        x0, x1 = int(max(0, cx - 4 * r)), int(min(w, cx + 4 * r + 1))
        y0, y1 = int(max(0, cy - 4 * r)), int(min(h, cy + 4 * r + 1))
        if x1 > x0 and y1 > y0:
            d2 = (np.arange(x0, x1, dtype=np.float32)[None, :] - np.float32(cx)) ** 2 + \
                 (np.arange(y0, y1, dtype=np.float32)[:, None] - np.float32(cy)) ** 2
            spot = np.float32(peak) * np.exp(-d2 / np.float32(2 * r * r))
            img[y0:y1, x0:x1] += spot[..., None]
    img = cv2.convertScaleAbs(img)  # saturates to 0..255 (nothing is negative)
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
        noise = np.empty(img.shape, np.int16)
        cv2.setRNGSeed(int(rng.integers(2 ** 31)))
        cv2.randn(noise, 0, rng.uniform(1, 8))
        img = cv2.add(img, noise, dtype=cv2.CV_8U)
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


def road_rect_sides(p):
    """Width and height of the rectangle the road reads from the eight points (the mean of each edge's
    two ends), in the points' own units; p is (..., 16): one point set or a batch, numpy or torch."""
    left, right = (p[..., 12] + p[..., 14]) / 2, (p[..., 4] + p[..., 6]) / 2
    top, bottom = (p[..., 1] + p[..., 3]) / 2, (p[..., 9] + p[..., 11]) / 2
    return right - left, bottom - top


def visible_fraction(quad, w, h):
    inter, _ = cv2.intersectConvexConvex(quad.astype(np.float32),
                                         np.array([[0, 0], [w, 0], [w, h], [0, h]], np.float32))
    area = cv2.contourArea(quad.astype(np.float32))
    return inter / area if area > 0 else 0.0


def hand(scene, quad, rng):
    """A hand under the card: a palm reaching from beyond one of the card's edges and fingers along
    it, skin-coloured with soft shading (drawn before the card is placed)."""
    h, w = scene.shape[:2]
    skin = np.array([rng.uniform(60, 180), rng.uniform(95, 200), rng.uniform(140, 240)], np.float32)
    layer = np.zeros((h, w), np.uint8)
    i = int(rng.integers(4))
    p, q = quad[i], quad[(i + 1) % 4]
    c = quad.mean(0)
    out = (p + q) / 2 - c  # from the card's centre through that edge
    side = np.linalg.norm(q - p)
    centre = (p + q) / 2 + out * rng.uniform(0.3, 0.9)
    axes = (int(side * rng.uniform(0.3, 0.55)), int(side * rng.uniform(0.35, 0.7)))
    angle = math.degrees(math.atan2(out[1], out[0]))
    cv2.ellipse(layer, (int(centre[0]), int(centre[1])), axes, angle, 0, 360, 255, -1, cv2.LINE_AA)
    # the forearm, out to the frame's border
    far = centre + out * 4
    cv2.line(layer, (int(centre[0]), int(centre[1])), (int(far[0]), int(far[1])), 255, max(2, int(axes[0] * 1.2)))
    for _ in range(int(rng.integers(2, 5))):  # fingers reaching under the card
        t = rng.uniform(0.1, 0.9)
        a = p + t * (q - p)
        b = a - out * rng.uniform(0.1, 0.4)
        cv2.line(layer, (int(a[0]), int(a[1])), (int(b[0]), int(b[1])), 255, max(2, int(side * rng.uniform(0.05, 0.09))),
                 cv2.LINE_AA)
    k = int(max(3, side * 0.02)) | 1
    alpha = cv2.GaussianBlur(layer, (k, k), 0).astype(np.float32)[..., None] / 255.0
    gx = np.linspace(rng.uniform(0.7, 1.0), rng.uniform(0.9, 1.2), w, dtype=np.float32)[None, :, None]
    skin_img = skin[None, None, :] * gx * rng.uniform(0.92, 1.08, (h, 1, 1)).astype(np.float32)
    scene[:] = np.clip(skin_img * alpha + scene * (1 - alpha), 0, 255).astype(np.uint8)


def laminate_glare(scene, quad, rng):
    """Light mirrored by a card's laminate: a soft bright band (or a spot) across the card, inside its
    outline only, washing the print out towards white."""
    h, w = scene.shape[:2]
    x0, y0 = np.maximum(np.floor(quad.min(0)).astype(int), 0)
    x1, y1 = np.minimum(np.ceil(quad.max(0)).astype(int) + 1, [w, h])
    if x1 - x0 < 4 or y1 - y0 < 4:
        return
    mask = np.zeros((y1 - y0, x1 - x0), np.float32)
    cv2.fillConvexPoly(mask, (quad - [x0, y0]).astype(np.int32), 1.0, cv2.LINE_AA)
    size = max(x1 - x0, y1 - y0)
    c = quad.mean(0) - [x0, y0] + rng.uniform(-0.35, 0.35, 2) * [x1 - x0, y1 - y0]
    ys, xs = np.mgrid[0:y1 - y0, 0:x1 - x0].astype(np.float32)
    if rng.random() < 0.6:  # a band along some direction
        a = rng.uniform(0, math.pi)
        d = (xs - c[0]) * math.sin(a) - (ys - c[1]) * math.cos(a)
        width = size * rng.uniform(0.03, 0.2)
        g = np.exp(-(d * d) / (2 * width * width))
    else:  # a spot
        r = size * rng.uniform(0.05, 0.3)
        g = np.exp(-((xs - c[0]) ** 2 + (ys - c[1]) ** 2) / (2 * r * r))
    g = (g * mask * rng.uniform(0.4, 1.0))[..., None]
    part = scene[y0:y1, x0:x1].astype(np.float32)
    scene[y0:y1, x0:x1] = np.clip(part + g * (255 - part), 0, 255).astype(np.uint8)


def desk_clutter(img, rng):
    """Things on a desk: sticky notes and markers (saturated blocks and bars), a keyboard's keys,
    a sheet of paper with lines of print."""
    h, w = img.shape[:2]
    for _ in range(int(rng.integers(1, 5))):
        kind = rng.random()
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        s = rng.uniform(0.08, 0.45) * min(w, h)
        ang = rng.uniform(0, 180)
        if kind < 0.35:  # a note or a marker
            col = tuple(int(v) for v in cv2.cvtColor(np.uint8([[[rng.uniform(0, 180), rng.uniform(120, 255),
                                                                    rng.uniform(120, 255)]]]), cv2.COLOR_HSV2BGR)[0, 0])
            size = (s, s * rng.uniform(0.15, 1.0))
            box = cv2.boxPoints(((cx, cy), size, ang)).astype(np.int32)
            cv2.fillConvexPoly(img, box, col, cv2.LINE_AA)
        elif kind < 0.6:  # keys
            dark = int(rng.integers(10, 70))
            box = cv2.boxPoints(((cx, cy), (s * 2, s), ang))
            cv2.fillConvexPoly(img, box.astype(np.int32), (dark, dark, dark), cv2.LINE_AA)
            key = s / rng.uniform(4, 8)
            m = cv2.getRotationMatrix2D((0, 0), -ang, 1.0)[:, :2]
            for i in range(int(2 * s / key)):
                for j in range(int(s / key)):
                    off = np.array([(i + 0.5) * key - s, (j + 0.5) * key - s / 2]) @ m.T
                    kb = cv2.boxPoints(((cx + off[0], cy + off[1]), (key * 0.8, key * 0.8), ang))
                    cv2.fillConvexPoly(img, kb.astype(np.int32), (dark + 25,) * 3)
        elif kind < 0.8:  # a sheet of paper with print
            box = cv2.boxPoints(((cx, cy), (s * 1.4, s * 2), ang)).astype(np.int32)
            paper = int(rng.integers(200, 250))
            cv2.fillConvexPoly(img, box, (paper, paper, paper - int(rng.integers(0, 15))), cv2.LINE_AA)
            a = math.radians(ang)
            u, v = np.array([math.cos(a), math.sin(a)]), np.array([-math.sin(a), math.cos(a)])
            for k in range(int(rng.integers(4, 14))):
                o = np.array([cx, cy]) + v * (k - 7) * s * 0.13
                p, q = o - u * s * 0.55, o + u * s * rng.uniform(0, 0.55)
                cv2.line(img, (int(p[0]), int(p[1])), (int(q[0]), int(q[1])), (60, 60, 60), max(1, int(s * 0.02)))
        else:  # a cable or pen
            p = np.array([cx, cy])
            q = p + rng.normal(0, s, 2)
            col = tuple(int(v) for v in rng.integers(0, 256, 3))
            cv2.line(img, (int(p[0]), int(p[1])), (int(q[0]), int(q[1])), col, max(2, int(s * 0.06)), cv2.LINE_AA)
    return img
