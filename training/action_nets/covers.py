"""Synthetic covers drawn over an eye or the mouth of a real face photo, for the presence networks.

A "missing" example hides at least 80 % of the part's outline under something opaque: a hand with
fingers, another skin-coloured shape, dark glasses (eyes), a face mask with pleats (mouth), paper,
a phone, or a patch of some other picture; each gets shading, soft edges and the face's own
brightness. A "present" example may carry things that leave the part visible: clear glasses, a
finger or a strand beside the part, a closed eye drawn over the real one.

Every function takes a numpy random Generator so that a seed reproduces the picture.
"""
import cv2
import numpy as np

MIN_COVERED = 0.8


def _hull_mask(shape, pts, grow):
    mask = np.zeros(shape[:2], np.uint8)
    hull = cv2.convexHull(np.round(pts).astype(np.int32))
    cv2.fillConvexPoly(mask, hull, 255)
    if grow > 0:
        k = 2 * int(grow) + 1
        mask = cv2.dilate(mask, cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (k, k)))
    return mask > 0


def skin_colour(img, face_pts, rng):
    """Colour of the cheeks below the eyes, varied a little (another person's hand differs)."""
    pts = np.asarray(face_pts)
    samples = []
    for a, b in ((34, 44), (42, 49)):  # between nose side and mouth corner, each side
        c = (pts[a] + pts[b]) * 0.5
        r = max(2, int(0.04 * np.ptp(pts[:, 0])))
        x, y = int(c[0]), int(c[1])
        patch = img[max(y - r, 0):y + r + 1, max(x - r, 0):x + r + 1]
        if patch.size:
            samples.append(np.median(patch.reshape(-1, 3), axis=0))
    base = np.mean(samples, axis=0) if samples else np.array([120.0, 140.0, 180.0])
    base = base * rng.uniform(0.75, 1.25) + rng.normal(0, 8, 3)
    return np.clip(base, 15, 250)


def _shading(h, w, rng, strength):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    a = rng.uniform(0, 2 * np.pi)
    g = (np.cos(a) * xx / max(w, 1) + np.sin(a) * yy / max(h, 1))
    g = (g - g.min()) / max(float(np.ptp(g)), 1e-6)
    return 1.0 - strength + 2 * strength * g


def _capsule(mask, p0, p1, radius):
    cv2.line(mask, tuple(int(v) for v in p0), tuple(int(v) for v in p1), 255, max(1, int(2 * radius)), cv2.LINE_AA)


def _hand(shape, centre, size, rng):
    """Mask (uint8) and edge map of a palm with four or five fingers around `centre`."""
    h, w = shape[:2]
    mask = np.zeros((h, w), np.uint8)
    ang = rng.uniform(0, 2 * np.pi)
    d = np.array([np.cos(ang), np.sin(ang)])
    n = np.array([-d[1], d[0]])
    palm_c = centre - d * size * rng.uniform(0.3, 0.8)
    cv2.ellipse(mask, tuple(int(v) for v in palm_c), (int(size * 0.55), int(size * 0.45)),
                np.degrees(ang), 0, 360, 255, -1, cv2.LINE_AA)
    fingers = int(rng.integers(3, 5))
    fw = size * rng.uniform(0.13, 0.18)
    edges = np.zeros((h, w), np.uint8)
    for k in range(fingers):
        off = (k - (fingers - 1) / 2) * fw * rng.uniform(1.9, 2.3)
        base = palm_c + n * off + d * size * 0.2
        length = size * rng.uniform(0.8, 1.3) * (0.85 if k in (0, fingers - 1) else 1.0)
        tip = base + d * length + n * rng.normal(0, 0.05) * length
        _capsule(mask, base, tip, fw)
        # the dark seam between two fingers
        if k:
            _capsule(edges, base - n * fw * 1.0, tip - n * fw * 1.0 - d * fw, max(0.6, fw * 0.12))
    if rng.random() < 0.6:  # thumb
        base = palm_c - n * size * 0.45
        tip = base + (d * 0.5 - n * 0.8) * size * 0.7
        _capsule(mask, base, tip, fw * 1.1)
    return mask, edges


def _blob(shape, centre, size, rng):
    h, w = shape[:2]
    mask = np.zeros((h, w), np.uint8)
    k = int(rng.integers(5, 10))
    ang = np.sort(rng.uniform(0, 2 * np.pi, k))
    rad = size * rng.uniform(0.7, 1.3, k)
    pts = np.stack([centre[0] + rad * np.cos(ang), centre[1] + rad * np.sin(ang)], 1)
    cv2.fillPoly(mask, [np.round(pts).astype(np.int32)], 255, cv2.LINE_AA)
    return mask


def _rect(shape, centre, size, rng, aspect=None):
    h, w = shape[:2]
    mask = np.zeros((h, w), np.uint8)
    aspect = aspect or rng.uniform(0.5, 2.0)
    rr = ((float(centre[0]), float(centre[1])), (float(size * 2 * aspect ** 0.5), float(size * 2 / aspect ** 0.5)),
          float(rng.uniform(-40, 40)))
    cv2.fillConvexPoly(mask, np.round(cv2.boxPoints(rr)).astype(np.int32), 255, cv2.LINE_AA)
    return mask


def _composite(img, colour_layer, alpha):
    a = alpha[..., None]
    return np.clip(img.astype(np.float32) * (1 - a) + colour_layer * a, 0, 255).astype(np.uint8)


def _soft(mask, rng, lo=0.4, hi=1.6):
    s = rng.uniform(lo, hi)
    return cv2.GaussianBlur(mask.astype(np.float32) / 255.0, (0, 0), s)


def _face_light(img, face_pts):
    g = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)
    x0, y0 = np.maximum(np.min(face_pts, 0).astype(int), 0)
    x1, y1 = np.max(face_pts, 0).astype(int)
    region = g[y0:max(y1, y0 + 1), x0:max(x1, x0 + 1)]
    return float(np.clip((region.mean() if region.size else 128) / 128.0, 0.35, 1.5))


def cover(img, part_pts, face_pts, part, rng, pictures=None, kind=None):
    """`img` with the part hidden; returns (image, kind, covered share of the part's outline)."""
    part_pts = np.asarray(part_pts, np.float64)
    extent = np.ptp(part_pts, axis=0)
    size = max(extent[0], 6.0)
    centre = part_pts.mean(0) + rng.normal(0, 0.08, 2) * size
    kinds = ["hand", "hand", "skin", "paper", "object", "phone"]
    kinds += ["dark_glasses", "dark_glasses"] if part == "eye" else ["mask", "mask", "mask"]
    if pictures is None:
        kinds = [k for k in kinds if k != "object"]
    kind = kind or kinds[int(rng.integers(len(kinds)))]
    target = _hull_mask(img.shape, part_pts, grow=max(1, size * 0.05))
    light = _face_light(img, face_pts)
    h, w = img.shape[:2]
    best = None
    for attempt in range(6):
        grow = 1.0 + 0.25 * attempt
        mask, colour = _draw(kind, img, part_pts, face_pts, centre, size * grow, rng, light, pictures, part)
        alpha = _soft(mask, rng)
        share = float((alpha[target] > 0.5).mean()) if target.any() else 0.0
        if best is None or share > best[2]:
            best = (colour, alpha, share)
        if share >= MIN_COVERED:
            break
    colour, alpha, share = best
    return _composite(img, colour, alpha), kind, share


def _draw(kind, img, part_pts, face_pts, centre, size, rng, light, pictures, part):
    h, w = img.shape[:2]
    shade = _shading(h, w, rng, rng.uniform(0.05, 0.25))[..., None]
    if kind in ("hand", "skin"):
        base = skin_colour(img, face_pts, rng)
        if kind == "hand":
            mask, seams = _hand(img.shape, centre, size * rng.uniform(1.2, 1.8), rng)
        else:
            mask = _blob(img.shape, centre, size * rng.uniform(0.8, 1.3), rng)
            seams = np.zeros_like(mask)
        colour = np.ones((h, w, 3), np.float32) * base * shade
        # rounded fingers and palm: darker towards their edges; seams between fingers are dark
        dist = cv2.distanceTransform((mask > 127).astype(np.uint8), cv2.DIST_L2, 3)
        roundness = np.sqrt(np.clip(dist / max(1.0, size * 0.12), 0, 1))
        colour *= (0.62 + 0.38 * roundness)[..., None]
        colour *= (1 - 0.35 * cv2.GaussianBlur(seams.astype(np.float32) / 255.0, (0, 0), 0.8))[..., None]
        colour += rng.normal(0, rng.uniform(1, 5), (h, w, 1)).astype(np.float32)
        return mask, colour
    if kind == "dark_glasses":
        mask = np.zeros((h, w), np.uint8)
        axes = (int(size * rng.uniform(0.75, 1.0)), int(size * rng.uniform(0.5, 0.75)))
        cv2.ellipse(mask, tuple(int(v) for v in centre), axes, rng.uniform(-12, 12), 0, 360, 255, -1, cv2.LINE_AA)
        if rng.random() < 0.5:  # rectangular lenses
            mask = np.maximum(mask, _rect(img.shape, centre, size * 0.8, rng, aspect=rng.uniform(1.3, 2.0)))
        dark = rng.uniform(5, 45) * light
        tint = np.array([1.0, 1.0, 1.0]) + rng.normal(0, 0.15, 3)
        colour = np.ones((h, w, 3), np.float32) * np.clip(dark * tint, 0, 80) * shade
        # a specular streak and a frame
        streak = np.zeros((h, w), np.uint8)
        a = rng.uniform(0, np.pi)
        p0 = centre + size * 0.5 * np.array([np.cos(a), np.sin(a)])
        p1 = centre - size * 0.5 * np.array([np.cos(a), np.sin(a)])
        _capsule(streak, p0, p1, max(1.0, size * rng.uniform(0.04, 0.12)))
        s = cv2.GaussianBlur(streak.astype(np.float32) / 255.0, (0, 0), 1.5) * rng.uniform(0.0, 0.35)
        colour = colour * (1 - s[..., None]) + 230 * light * s[..., None]
        rim = cv2.morphologyEx(mask, cv2.MORPH_GRADIENT, np.ones((3, 3), np.uint8))
        colour *= (1 - 0.5 * (rim[..., None] / 255.0))
        return mask, colour
    if kind == "mask":
        pts = np.asarray(face_pts)
        nose_y = pts[32][1]
        chin_y = max(pts[70][1], pts[38][1] + (pts[70][1] - pts[32][1]) * 0.6)
        left = min(pts[64][0], pts[43][0] - size * 0.5)
        right = max(pts[75][0], pts[49][0] + size * 0.5)
        top = nose_y + rng.uniform(-0.25, 0.15) * (chin_y - nose_y)
        bottom = chin_y + rng.uniform(0.0, 0.2) * (chin_y - nose_y)
        poly = np.array([[left, top + 0.15 * (bottom - top)], [(left + right) / 2, top], [right, top + 0.15 * (bottom - top)],
                         [right - 0.08 * (right - left), bottom - 0.1 * (bottom - top)],
                         [(left + right) / 2, bottom], [left + 0.08 * (right - left), bottom - 0.1 * (bottom - top)]])
        mask = np.zeros((h, w), np.uint8)
        cv2.fillPoly(mask, [np.round(poly).astype(np.int32)], 255, cv2.LINE_AA)
        palette = [(215, 190, 150), (240, 240, 240), (40, 40, 40), (150, 150, 150), (200, 180, 230), (120, 90, 60)]
        base = np.array(palette[int(rng.integers(len(palette)))], np.float32) + rng.normal(0, 10, 3)
        colour = np.ones((h, w, 3), np.float32) * base * light * shade
        # pleats: soft horizontal bands across the mask
        yy = np.arange(h, dtype=np.float32)[:, None]
        period = max(3.0, (bottom - top) / rng.uniform(3, 6))
        bands = 1 - rng.uniform(0.05, 0.2) * (0.5 + 0.5 * np.sin((yy - top) / period * 2 * np.pi))
        colour *= np.broadcast_to(bands, (h, w))[..., None]
        return mask, colour
    if kind == "paper":
        mask = _rect(img.shape, centre, size * rng.uniform(1.0, 1.6), rng)
        base = np.clip(rng.uniform(170, 255) * light + rng.normal(0, 8, 3), 0, 255)
        colour = np.ones((h, w, 3), np.float32) * base * shade
        if rng.random() < 0.5:  # printed lines
            for y in np.arange(centre[1] - size, centre[1] + size, max(3.0, size * 0.25)):
                cv2.line(colour, (int(centre[0] - size), int(y)), (int(centre[0] + size * rng.uniform(0, 1)), int(y)),
                         tuple(float(v) for v in base * 0.4), 1, cv2.LINE_AA)
        return mask, colour
    if kind == "phone":
        mask = _rect(img.shape, centre, size * rng.uniform(1.0, 1.5), rng, aspect=rng.uniform(0.45, 0.6))
        base = rng.uniform(10, 90) * light
        colour = np.ones((h, w, 3), np.float32) * base * shade
        colour += rng.normal(0, 3, (h, w, 1)).astype(np.float32)
        return mask, colour
    # object: a patch of some other picture under a random shape
    pic = pictures[int(rng.integers(len(pictures)))]
    ph, pw = pic.shape[:2]
    s = size * 2.6
    scale = max(s / pw, s / ph) * rng.uniform(1.0, 2.0)
    pic = cv2.resize(pic, (max(int(pw * scale), 2), max(int(ph * scale), 2)), interpolation=cv2.INTER_AREA)
    ph, pw = pic.shape[:2]
    ox = int(rng.integers(0, max(pw - int(s), 1)))
    oy = int(rng.integers(0, max(ph - int(s), 1)))
    colour = np.zeros((h, w, 3), np.float32)
    x0, y0 = int(centre[0] - s / 2), int(centre[1] - s / 2)
    for yy in range(max(y0, 0), min(y0 + int(s), h)):
        row = pic[min(oy + yy - y0, ph - 1), ox:ox + int(s)]
        xs = slice(max(x0, 0), min(x0 + row.shape[0], w))
        colour[yy, xs] = row[xs.start - x0:xs.stop - x0]
    colour = colour * light * shade
    mask = _blob(img.shape, centre, size * rng.uniform(0.9, 1.3), rng) if rng.random() < 0.5 else \
        _rect(img.shape, centre, size * rng.uniform(0.9, 1.3), rng)
    return mask, colour


# ---------------------------------------------------------------- things that leave the part visible

def clear_glasses(img, eye_pts_pair, rng):
    """Glasses with clear lenses over both eyes: thin or heavy frames, round or rectangular, and
    sometimes glare on a lens (the eye behind stays visible)."""
    out = img.astype(np.float32)
    h, w = img.shape[:2]
    frame_colour = np.array([rng.uniform(10, 140)] * 3) + rng.normal(0, 15, 3)
    sizes = [max(np.ptp(np.asarray(e)[:, 0]), 6.0) for e in eye_pts_pair]
    thick = max(1, int(round(np.mean(sizes) * rng.uniform(0.03, 0.16))))
    square = rng.random() < 0.5
    centres = []
    for eye, size in zip(eye_pts_pair, sizes):
        c = np.asarray(eye).mean(0) + rng.normal(0, 0.05, 2) * size
        axes = (int(size * rng.uniform(0.75, 1.0)), int(size * rng.uniform(0.5, 0.75)))
        centre = tuple(int(v) for v in c)
        lens = np.zeros((h, w), np.uint8)
        if square:
            cv2.rectangle(lens, (centre[0] - axes[0], centre[1] - axes[1]), (centre[0] + axes[0], centre[1] + axes[1]),
                          255, -1, cv2.LINE_AA)
        else:
            cv2.ellipse(lens, centre, axes, 0, 0, 360, 255, -1, cv2.LINE_AA)
        tint = rng.uniform(0.0, 0.2)
        a = (lens / 255.0 * tint)[..., None]
        out = out * (1 - a) + rng.uniform(120, 230) * a
        if rng.random() < 0.4:  # glare: a bright soft patch on the lens
            g = np.zeros((h, w), np.uint8)
            gc = (int(c[0] + rng.uniform(-0.6, 0.6) * axes[0]), int(c[1] + rng.uniform(-0.6, 0.6) * axes[1]))
            cv2.ellipse(g, gc, (max(1, int(axes[0] * rng.uniform(0.2, 0.6))), max(1, int(axes[1] * rng.uniform(0.15, 0.5)))),
                        rng.uniform(0, 180), 0, 360, 255, -1, cv2.LINE_AA)
            ga = cv2.GaussianBlur(g.astype(np.float32) / 255.0, (0, 0), max(1.0, size * 0.08)) * rng.uniform(0.3, 0.8)
            ga = ga * (lens / 255.0)
            out = out * (1 - ga[..., None]) + 250 * ga[..., None]
        colour = tuple(float(v) for v in frame_colour)
        if square:
            cv2.rectangle(out, (centre[0] - axes[0], centre[1] - axes[1]), (centre[0] + axes[0], centre[1] + axes[1]),
                          colour, thick, cv2.LINE_AA)
        else:
            cv2.ellipse(out, centre, axes, 0, 0, 360, colour, thick, cv2.LINE_AA)
        centres.append((c, axes))
    if len(centres) == 2:
        (c0, a0), (c1, a1) = sorted(centres, key=lambda t: t[0][0])
        colour = tuple(float(v) for v in frame_colour)
        cv2.line(out, (int(c0[0] + a0[0]), int(c0[1] - a0[1] * 0.3)), (int(c1[0] - a1[0]), int(c1[1] - a1[1] * 0.3)),
                 colour, thick, cv2.LINE_AA)
        # temples running off to the sides
        cv2.line(out, (int(c0[0] - a0[0]), int(c0[1] - a0[1] * 0.3)), (int(c0[0] - 2.5 * a0[0]), int(c0[1] - a0[1] * 0.5)),
                 colour, thick, cv2.LINE_AA)
        cv2.line(out, (int(c1[0] + a1[0]), int(c1[1] - a1[1] * 0.3)), (int(c1[0] + 2.5 * a1[0]), int(c1[1] - a1[1] * 0.5)),
                 colour, thick, cv2.LINE_AA)
    return np.clip(out, 0, 255).astype(np.uint8)


def near_miss(img, part_pts, face_pts, rng):
    """A finger, a strand of hair or a pen beside the part, hiding little of it."""
    part_pts = np.asarray(part_pts)
    size = max(np.ptp(part_pts[:, 0]), 6.0)
    c = part_pts.mean(0)
    ang = rng.uniform(0, 2 * np.pi)
    d = np.array([np.cos(ang), np.sin(ang)])
    start = c + d * size * rng.uniform(0.7, 1.2)
    end = start + np.array([-d[1], d[0]]) * size * rng.uniform(1, 2) * rng.choice([-1, 1])
    mask = np.zeros(img.shape[:2], np.uint8)
    if rng.random() < 0.5:
        colour = skin_colour(img, face_pts, rng)
        _capsule(mask, start, end, size * rng.uniform(0.1, 0.18))
    else:
        colour = np.array([rng.uniform(10, 80)] * 3)
        _capsule(mask, start, end, max(0.7, size * rng.uniform(0.02, 0.06)))
    target = _hull_mask(img.shape, part_pts, grow=0)
    alpha = _soft(mask, rng, 0.5, 1.0)
    if target.any() and (alpha[target] > 0.5).mean() > 0.25:
        return img
    layer = np.ones(img.shape, np.float32) * colour
    return _composite(img, layer, alpha)


def paste_eye(img, eye_pts, patch, rng):
    """Draws a CEW eye patch (eye centred near x 11.5, y 10.5 of 24, about 16 pixels wide) over the
    eye, matched to the surrounding brightness and colour."""
    eye_pts = np.asarray(eye_pts)
    x0, y0 = eye_pts.min(0)
    x1, y1 = eye_pts.max(0)
    ew = max(x1 - x0, 4.0)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    s = ew * rng.uniform(0.95, 1.15) / 16.0
    side = int(round(24 * s))
    if side < 6:
        return img
    p = cv2.resize(patch, (side, side), interpolation=cv2.INTER_LINEAR).astype(np.float32)
    left = int(round(cx - 11.5 * s))
    top = int(round(cy - 10.5 * s))
    h, w = img.shape[:2]
    if left < 0 or top < 0 or left + side > w or top + side > h:
        return img
    region = img[top:top + side, left:left + side].astype(np.float32)
    gray = cv2.cvtColor(region.astype(np.uint8), cv2.COLOR_BGR2GRAY).astype(np.float32)
    # match mean and spread to the region, tint with the region's colour
    p = (p - p.mean()) / (p.std() + 1e-3) * (gray.std() + 1e-3) * rng.uniform(0.7, 1.1) + gray.mean()
    tint = region.reshape(-1, 3).mean(0) / max(gray.mean(), 1.0)
    layer = p[..., None] * tint
    yy, xx = np.mgrid[0:side, 0:side].astype(np.float32)
    r = np.sqrt(((xx - 11.5 * s) / (10 * s)) ** 2 + ((yy - 10.5 * s) / (6.5 * s)) ** 2)
    a = np.clip((1.15 - r) / 0.3, 0, 1)[..., None]
    out = img.copy()
    out[top:top + side, left:left + side] = np.clip(region * (1 - a) + layer * a, 0, 255).astype(np.uint8)
    return out
