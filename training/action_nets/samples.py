"""Training and test crops for the five networks, cut the way the engine cuts them.

A scene is a real face photo or frame with 82-point sets (from the landmark network, and from the
photo's 68-point markup when it has one). Each sample rescales the scene so that the face has a size
the engine meets, jitters the points like a tracker does, optionally covers the part, computes the
engine's box and cuts and resizes the crop as the engine does; photometric changes come last.
"""
import os
from dataclasses import dataclass, field

import cv2
import numpy as np

import clips
import covers
import datasets
import geometry
from face_finder import FaceFinder, detection_image


@dataclass
class Scene:
    image: np.ndarray       # BGR, face about SCENE_FACE pixels wide (or a frame as the engine sees it)
    point_sets: list        # 82 x 2 arrays in image pixels
    group: str              # person or photo, for the hold-out
    source: str
    mouth_open: int = -1
    extra: dict = field(default_factory=dict)


SCENE_FACE = 320


def _face_width(pts):
    return float(np.ptp(np.asarray(pts)[:, 0]))


def eye_aspect(pts68, first):
    """Eye opening from the markup: lid distances over the eye's width (about 0.3 open, under 0.12
    closed); `first` is 36 for the image-left eye, 42 for the other."""
    p = np.asarray(pts68)[first:first + 6]
    return float((np.linalg.norm(p[1] - p[5]) + np.linalg.norm(p[2] - p[4])) / (2 * np.linalg.norm(p[0] - p[3])))


def lip_gap(pts68):
    """Mouth opening from the markup: inner-lip distance over the mouth's width."""
    p = np.asarray(pts68)
    gap = np.mean([np.linalg.norm(p[a] - p[b]) for a, b in ((61, 67), (62, 66), (63, 65))])
    return float(gap / max(np.linalg.norm(p[48] - p[54]), 1e-6))


def _load_markup_scenes(faces, tag, finder):
    """Scenes of marked-up photos: network points (cached) and the mapped markup."""
    os.makedirs(datasets.CACHE, exist_ok=True)
    cache = os.path.join(datasets.CACHE, "net_points_%s_%s.npz" % (tag, datasets._cache_key(tag, len(faces))))
    net_pts = datasets.portable_points(np.load(cache, allow_pickle=True)["points"].item()) if os.path.exists(cache) else None
    first_cache = os.path.join(datasets.CACHE, "first_points_%s_%s.npz" % (tag, datasets._cache_key(tag, len(faces))))
    first_pts = (datasets.portable_points(np.load(first_cache, allow_pickle=True)["points"].item())
                 if os.path.exists(first_cache) else None)
    fresh, fresh_first = {}, {}
    scenes = []
    for i, face in enumerate(faces):
        key = datasets.portable_key("%s#%d" % (face.file, i))
        img = datasets.image(face)
        if net_pts is None or first_pts is None:
            frame, p68 = datasets.padded(face)
            pad = (frame.shape[0] - img.shape[0]) // 2
            if net_pts is None:
                p = datasets.network_points(finder, frame, p68)
                fresh[key] = None if p is None else p - pad
            if first_pts is None:
                p = datasets.first_pass_points(finder, frame, p68)
                fresh_first[key] = None if p is None else p - pad
        net = (net_pts or fresh).get(key)
        first = (first_pts or fresh_first).get(key)
        mapped = geometry.from_68(face.pts68)
        s = min(1.0, SCENE_FACE / max(_face_width(mapped), 1.0))
        if s < 1.0:
            img = cv2.resize(img, (max(1, int(img.shape[1] * s)), max(1, int(img.shape[0] * s))),
                             interpolation=cv2.INTER_AREA)
        # the markup, the network's points once tracking has settled, and those of a detected frame
        sets = [mapped * s] + ([net * s] if net is not None else []) + ([first * s] if first is not None else [])
        scenes.append(Scene(img, sets, face.group, tag, face.mouth_open,
                            {"net": net is not None, "ear": (eye_aspect(face.pts68, 36), eye_aspect(face.pts68, 42)),
                             "gap": lip_gap(face.pts68)}))
    if net_pts is None:
        np.savez(cache, points=np.array(fresh, dtype=object))
    if first_pts is None:
        np.savez(first_cache, points=np.array(fresh_first, dtype=object))
    return scenes


def helen_scenes(finder=None):
    return _load_markup_scenes(datasets.helen_faces(), "helen", finder or FaceFinder())


def dlib_scenes(finder=None):
    return _load_markup_scenes(datasets.dlib_faces(), "dlib", finder or FaceFinder())


def nuaa_scenes(kind="ClientRaw", step=3):
    """NUAA frames as the engine's detection image, with the network's points (faces found by the
    engine's own detector; frames without exactly one face are left out)."""
    items = []
    groups = {}
    for person, path in datasets.nuaa_frames(kind, step):
        small, _ = detection_image(cv2.flip(cv2.imread(path), 1))
        items.append((path, small))
        groups[path] = person
    pts = datasets.photo_landmarks("nuaa_%s_%d" % (kind, step), items, first_pass=True)
    out = []
    for k, img in items:
        first, settled = pts.get(k, (None, None))
        if settled is not None:
            sets = [settled] + ([first] if first is not None else [])
            out.append(Scene(img, sets, "nuaa" + groups[k], "nuaa_" + kind))
    return out


def _face_window(pts, shape, margin=0.45):
    """A window around the face's points, `margin` face widths wider on every side, inside the image."""
    mn, mx = pts.min(0), pts.max(0)
    m = margin * max(mx[0] - mn[0], 1.0)
    x0, y0 = int(max(0, mn[0] - m)), int(max(0, mn[1] - m))
    x1, y1 = int(min(shape[1], mx[0] + m)), int(min(shape[0], mx[1] + m))
    return x0, y0, x1, y1


def video_eye_scenes(clip, open_step=4):
    """Scenes of a labelled clip (clips.py) for the eye networks: every frame marked closed and every
    `open_step`-th open frame, each cut to a window around the face of the mirrored frame, with the
    engine's face finder's points (tracked at the clip's own rate). Open frames are those labelled
    open where the clip has a state a frame (lowered lids included), else those at least two frames
    away from a marked closure (the frames next to a closure are neither open nor shut). A closed
    frame also carries its two neighbours in the same window: blends of them stand for a longer
    exposure that caught part of the lid's movement."""
    pts, scale = datasets.video_landmarks(clip.name, video=clip.path)
    closed = clip.closed()
    if clip.states is not None:
        open_ok = clip.states == clips.OPEN
    else:
        open_ok = ~(np.convolve(closed, np.ones(5), mode="same") > 0)
    wanted = {i for i in range(clip.frames)
              if (closed[i] or (open_ok[i] and i % open_step == 0)) and not clip.doubtful(i)}
    wanted = {i for i in wanted if i < len(pts) and pts[i] is not None}
    neighbours = {j for i in wanted if closed[i] for j in (i - 1, i + 1)}
    frames = {}
    for i, frame in enumerate(datasets.video_frames(clip.name, clip.path)):
        if i in wanted or i in neighbours:
            frames[i] = cv2.flip(frame, 1)
    out = []
    for i in sorted(wanted):
        p = np.trunc(pts[i] * scale)
        x0, y0, x1, y1 = _face_window(p, frames[i].shape)
        extra = {"closed": int(closed[i]), "frame": i}
        if closed[i]:
            extra["neighbours"] = [frames[j][y0:y1, x0:x1].copy() for j in (i - 1, i + 1) if j in frames]
        out.append(Scene(frames[i][y0:y1, x0:x1].copy(), [p - (x0, y0)], clip.person or clip.name, "video",
                         extra=extra))
    return out


def nuaa_eye_scenes(kind="ClientRaw", step=1):
    """NUAA frames at their own size (the eye networks cut from the full frame), mirrored, cut to a
    window around the face, with the points the engine's face finder gives on the detection image."""
    items, paths = [], []
    for person, path in datasets.nuaa_frames(kind, step):
        full = cv2.flip(cv2.imread(path), 1)
        small, scale = detection_image(full)
        items.append((path, small))
        paths.append((person, path, full, scale))
    pts = datasets.photo_landmarks("nuaa_%s_%d" % (kind, step), items)
    out = []
    for person, path, full, scale in paths:
        p = pts.get(path)
        if p is None:
            continue
        p = np.trunc(p * scale)
        x0, y0, x1, y1 = _face_window(p, full.shape)
        glasses = os.path.basename(path).split("_")[1] == "01"
        out.append(Scene(full[y0:y1, x0:x1].copy(), [p - (x0, y0)], "nuaa" + person, "nuaa_" + kind,
                         extra={"glasses": glasses, "path": path}))
    return out


def background_pictures(scenes, rng, count=200, size=96):
    """Patches of the photos away from the faces: the 'other things' of the covers."""
    out = []
    for _ in range(count * 4):
        if len(out) >= count:
            break
        sc = scenes[int(rng.integers(len(scenes)))]
        img = sc.image
        h, w = img.shape[:2]
        if h <= size or w <= size:
            continue
        x, y = int(rng.integers(0, w - size)), int(rng.integers(0, h - size))
        pts = sc.point_sets[0]
        mn, mx = pts.min(0), pts.max(0)
        if x + size > mn[0] and x < mx[0] and y + size > mn[1] and y < mx[1]:
            continue
        out.append(img[y:y + size, x:x + size].copy())
    return out


# ---------------------------------------------------------------- shared steps

EYE_REGION = list(range(0, 32)) + [34, 35, 41, 42]
MOUTH_REGION = list(range(43, 61)) + [32, 64, 70, 75]


def rescale(scene, pts, face_width, rng, margin=0.9, region=None):
    """The scene scaled so the face is `face_width` pixels wide, cut to a window around the face
    (or around the points `region`), padded by replicating the border where the window leaves the
    photo; returns image, points."""
    s = face_width / max(_face_width(pts), 1.0)
    m = margin * face_width / s
    sel = pts if region is None else pts[region]
    mn, mx = sel.min(0), sel.max(0)
    # the window in the scene's pixels, one pixel wider for the interpolation at its edges
    x0, y0 = int(np.floor(mn[0] - m)) - 1, int(np.floor(mn[1] - m)) - 1
    x1, y1 = int(np.ceil(mx[0] + m)) + 1, int(np.ceil(mx[1] + m)) + 1
    img = scene.image
    h, w = img.shape[:2]
    pad = max(0, -x0, -y0, x1 - w, y1 - h)
    if pad:
        img = cv2.copyMakeBorder(img, pad, pad, pad, pad, cv2.BORDER_REPLICATE)
    win = img[y0 + pad:y1 + pad, x0 + pad:x1 + pad]
    size = (max(1, int(round(win.shape[1] * s))), max(1, int(round(win.shape[0] * s))))
    out = cv2.resize(win, size, interpolation=cv2.INTER_AREA if s < 1 else cv2.INTER_LINEAR)
    sx, sy = size[0] / float(win.shape[1]), size[1] / float(win.shape[0])
    return np.ascontiguousarray(out), (pts - (x0, y0)) * (sx, sy)


def tilt(img, pts, rng, max_degrees=10.0):
    """The head rolled a little: image and points turned about the points' centre."""
    a = rng.uniform(-max_degrees, max_degrees)
    c = pts.mean(0)
    m = cv2.getRotationMatrix2D((float(c[0]), float(c[1])), a, 1.0)
    out = cv2.warpAffine(img, m, (img.shape[1], img.shape[0]), flags=cv2.INTER_LINEAR,
                         borderMode=cv2.BORDER_REPLICATE)
    return out, pts @ m[:, :2].T + m[:, 2]


def jitter_points(pts, rng, amount=0.012, shift=0.02):
    """Tracker-like noise: a small shift of the whole set and a little per point; now and then a
    larger error of place and size, as on a frame where tracking starts."""
    iod = max(np.linalg.norm(pts[80] - pts[81]), 1.0)
    if rng.random() < 0.3:
        c = pts.mean(0)
        pts = c + (pts - c) * rng.uniform(0.9, 1.1) + rng.normal(0, 0.05 * iod, 2)
    return pts + rng.normal(0, shift * iod, 2) + rng.normal(0, amount * iod, pts.shape)


def photometric(crop, rng, gray_chance=0.15):
    """Light, colour, blur, noise and compression changes on a crop (BGR or gray uint8)."""
    x = crop.astype(np.float32)
    if x.ndim == 3 and rng.random() < gray_chance:
        g = cv2.cvtColor(crop, cv2.COLOR_BGR2GRAY).astype(np.float32)
        x = np.repeat(g[..., None], 3, 2)
    if x.ndim == 3:
        x *= rng.uniform(0.85, 1.15, 3)
    gain = rng.uniform(0.7, 1.3)
    x = (x - x.mean()) * rng.uniform(0.7, 1.3) + x.mean() * gain
    x = np.clip(x, 0, 255)
    if rng.random() < 0.2:  # light from one side: part of the crop in shadow
        h, w = x.shape[:2]
        a = rng.uniform(0, 2 * np.pi)
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        g = np.cos(a) * (xx / max(w - 1, 1) - 0.5) + np.sin(a) * (yy / max(h - 1, 1) - 0.5)
        g = np.clip(0.5 + g * rng.uniform(1.0, 2.5), 0, 1)
        shade = 1.0 - rng.uniform(0.3, 0.75) * g
        x = x * (shade[..., None] if x.ndim == 3 else shade)
    if rng.random() < 0.5:
        x = 255.0 * (x / 255.0) ** rng.uniform(0.7, 1.4)
    if rng.random() < 0.3:
        x = cv2.GaussianBlur(x, (0, 0), rng.uniform(0.3, 1.2))
    if rng.random() < 0.5:
        x += rng.normal(0, rng.uniform(1, 7), x.shape)
    out = np.clip(x, 0, 255).astype(np.uint8)
    if rng.random() < 0.3:
        q = int(rng.integers(35, 90))
        out = cv2.imdecode(cv2.imencode(".jpg", out, [cv2.IMWRITE_JPEG_QUALITY, q])[1],
                           cv2.IMREAD_UNCHANGED if out.ndim == 2 else cv2.IMREAD_COLOR)
    return out


def lower_resolution(crop, rng, chance=0.3, lo=0.3, hi=0.8):
    """A camera with fewer pixels on the part: shrink and grow back."""
    if rng.random() >= chance:
        return crop
    f = rng.uniform(lo, hi)
    h, w = crop.shape[:2]
    small = cv2.resize(crop, (max(2, int(w * f)), max(2, int(h * f))), interpolation=cv2.INTER_AREA)
    return cv2.resize(small, (w, h), interpolation=cv2.INTER_LINEAR)


def to64(crop):
    return cv2.resize(crop, (64, 64), interpolation=cv2.INTER_LINEAR)


def to24(crop):
    return cv2.resize(crop, (24, 24), interpolation=cv2.INTER_LINEAR)


def clamp_edge(img, box, rng, chance):
    """Sometimes the frame ends inside the box (face at the right or bottom edge): cut the image
    there so that the engine's box gets clamped."""
    if box is None or rng.random() >= chance:
        return img
    x, y, w, h = box
    if rng.random() < 0.5:
        cut = x + w - int(rng.uniform(0.05, 0.3) * w)
        return img[:, :max(cut, x + 2)]
    cut = y + h - int(rng.uniform(0.05, 0.3) * h)
    return img[:max(cut, y + 2)]


# ---------------------------------------------------------------- presence (eye_exist, mouth_exist)

EYE_SIDES = ("left_eye", "right_eye")


def part_points(pts, part):
    idx = geometry.MOUTH_POINTS if part == "mouth" else (
        geometry.LEFT_EYE_POINTS if part == "left_eye" else geometry.RIGHT_EYE_POINTS)
    return pts[idx]


def presence_sample(scene, part, covered, rng, pictures, closed_patches):
    """One 64 x 64 BGR crop of `part` ('mouth' or an eye side), covered or visible, or None."""
    pts = scene.point_sets[int(rng.integers(len(scene.point_sets)))]
    if scene.source.startswith("nuaa"):
        fw = _face_width(pts) * rng.uniform(0.7, 1.3)
    else:
        fw = rng.uniform(60, 220)
    # a window around the part and the cheeks (the covers take their colour there)
    region = (MOUTH_REGION if part == "mouth" else EYE_REGION) + [34, 42, 44, 48]
    img, p = rescale(scene, pts, fw, rng, margin=0.35, region=region)
    if rng.random() < 0.5:
        img, p = tilt(img, p, rng)
    if covered:
        img, _, share = covers.cover(img, part_points(p, part), p, "mouth" if part == "mouth" else "eye", rng,
                                     pictures)
        if share < covers.MIN_COVERED:
            return None
        if part != "mouth" and rng.random() < 0.3:  # the other eye too (sunglasses, a hand over both)
            other = "right_eye" if part == "left_eye" else "left_eye"
            img, _, _ = covers.cover(img, part_points(p, other), p, "eye", rng, pictures)
    else:
        r = rng.random()
        if part != "mouth" and r < 0.35 and closed_patches:
            for side in EYE_SIDES:
                patch = closed_patches[int(rng.integers(len(closed_patches)))]
                img = covers.paste_eye(img, part_points(p, side), patch, rng)
        if part != "mouth" and rng.random() < 0.3:
            img = covers.clear_glasses(img, [part_points(p, s) for s in EYE_SIDES], rng)
        if rng.random() < 0.15:
            img = covers.near_miss(img, part_points(p, part), p, rng)
    q = jitter_points(p, rng)
    box = geometry.presence_box(q, part, img.shape[1], img.shape[0])
    img = clamp_edge(img, box, rng, 0.1)
    box = geometry.presence_box(q, part, img.shape[1], img.shape[0])
    if box is None:
        return None
    crop = geometry.crop(img, box)
    crop = photometric(lower_resolution(crop, rng, 0.2), rng)
    out = to64(crop)
    return out[:, ::-1].copy() if rng.random() < 0.5 else out


# ---------------------------------------------------------------- mouth state

FRAMES = ((640, 480), (480, 640), (360, 288), (400, 300), (1280, 720), (720, 1280), (320, 240))


def mouth_state_sample(scene, rng, flip=True):
    """64 x 64 BGR crop of the mouth as the mouth detector cuts it from a full frame: the face is
    placed somewhere in a virtual frame, since the box's margins grow with the coordinates."""
    pts = scene.point_sets[int(rng.integers(len(scene.point_sets)))]
    fw_, fh_ = FRAMES[int(rng.integers(len(FRAMES)))]
    fw = rng.uniform(0.23, 0.69) * min(fw_, fh_)
    img, p = rescale(scene, pts, fw, rng, margin=0.4)
    if rng.random() < 0.5:
        img, p = tilt(img, p, rng)
    mn, mx = p.min(0), p.max(0)
    size = mx - mn
    if size[0] >= fw_ or size[1] >= fh_:
        return None
    ox = rng.uniform(-mn[0], fw_ - mx[0])
    oy = rng.uniform(-mn[1], fh_ - mx[1])
    q = jitter_points(p + (ox, oy), rng, 0.008, 0.01)
    box = geometry.mouth_state_box(q, fw_, fh_)
    if box is None:
        return None
    x, y, w, h = box
    # the box in the window's pixels (the window stands for the frame around the face)
    lx, ly = int(round(x - ox)), int(round(y - oy))
    padded = cv2.copyMakeBorder(img, h + 2, h + 2, w + 2, w + 2, cv2.BORDER_REPLICATE)
    crop = padded[ly + h + 2:ly + 2 * h + 2, lx + w + 2:lx + 2 * w + 2]
    if crop.shape[:2] != (h, w):
        return None
    crop = photometric(lower_resolution(crop, rng, 0.2), rng)
    out = to64(crop)
    return out[:, ::-1].copy() if flip and rng.random() < 0.5 else out


# ---------------------------------------------------------------- eye crops (have-eye, blink)

# Where the engine's eye box sits around an eye: the eye's centre at 0.50, 0.45 of the box, its width
# 0.77 of the box's, the box about 1.4 times wider than high (medians on Helen photos with the
# landmark network's points). CEW's eyes are centred near (11.5, 10.5) of the 24 x 24 patch and about
# 16 pixels wide, so the same framing is about x 1-22, y 4-19 of a patch.
CEW_BOX = (1.0, 4.0, 22.0, 19.0)


def cew_subbox(gray24, rng, spread=1.0):
    """A CEW patch framed like the engine's eye box, jittered in place and size."""
    x0, y0, x1, y1 = CEW_BOX
    x0 = int(np.clip(round(x0 + rng.normal(0, 1.0 * spread)), 0, 5))
    x1 = int(np.clip(round(x1 + rng.normal(0, 1.2 * spread)), 18, 24))
    y0 = int(np.clip(round(y0 + rng.normal(0, 1.2 * spread)), 0, 8))
    y1 = int(np.clip(round(y1 + rng.normal(0, 1.2 * spread)), 15, 24))
    return gray24[y0:y1, x0:x1]


def cew_engine_box(gray24):
    x0, y0, x1, y1 = (int(v) for v in CEW_BOX)
    return gray24[y0:y1, x0:x1]


def exposure_blend(scene, rng, most=0.45):
    """A closed video frame mixed with up to `most` of a neighbouring frame (see video_eye_scenes)."""
    other = scene.extra["neighbours"][int(rng.integers(len(scene.extra["neighbours"])))]
    w = rng.uniform(0.1, most)
    img = cv2.addWeighted(scene.image, 1 - w, other, w, 0)
    return Scene(img, scene.point_sets, scene.group, scene.source, scene.mouth_open, scene.extra)


def eye_box_crop(scene, rng, covered=False, pictures=None, frame_face=None, pasted=None, point_set=None,
                 glasses=0.2, blend=0.0):
    """Gray crops of both eyes cut by the blink detector's boxes from a frame-sized face; `pasted`
    (two CEW patches) are drawn over the eyes first; with chance `glasses` clear glasses are drawn
    over them, and with chance `blend` a closed video frame is mixed with a neighbouring one."""
    if scene.extra.get("neighbours") and rng.random() < blend:
        scene = exposure_blend(scene, rng)
    pts = scene.point_sets[int(rng.integers(len(scene.point_sets))) if point_set is None else point_set]
    fw = frame_face or rng.uniform(90, 400)
    img, p = rescale(scene, pts, fw, rng, margin=0.15, region=EYE_REGION + [44, 48] if covered else EYE_REGION)
    if rng.random() < 0.5:
        img, p = tilt(img, p, rng, 8.0)
    if pasted is not None:
        for side, patch in zip(EYE_SIDES, pasted):
            img = covers.paste_eye(img, part_points(p, side), patch, rng)
    if not covered and rng.random() < glasses:
        img = covers.clear_glasses(img, [part_points(p, s) for s in EYE_SIDES], rng)
    if covered:
        for side in EYE_SIDES:
            img, _, share = covers.cover(img, part_points(p, side), p, "eye", rng, pictures)
    q = jitter_points(p, rng, 0.01, 0.015)
    gray = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)
    boxes = geometry.blink_boxes(q, gray.shape[1], gray.shape[0])
    if boxes is None:
        return []
    return [geometry.crop(gray, b) for b in boxes]


def native_eye_crops(scene, rng, blend=0.0):
    """eye_box_crop of a video frame at about the face size its camera gave (0.7 to 1.5 times), with no
    drawn glasses."""
    size = _face_width(scene.point_sets[0]) * rng.uniform(0.7, 1.5)
    return eye_box_crop(scene, rng, frame_face=size, glasses=0.0, blend=blend)


def non_eye_crops(scene, rng, count=2):
    """Gray boxes of eye-box size elsewhere on or around the face: brows, cheeks, nose, mouth,
    forehead, hair, background."""
    pts = scene.point_sets[int(rng.integers(len(scene.point_sets)))]
    fw = rng.uniform(90, 260)
    img, p = rescale(scene, pts, fw, rng, margin=0.6)
    gray = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)
    boxes = geometry.blink_boxes(p, gray.shape[1], gray.shape[0])
    if boxes is None:
        return []
    bw, bh = boxes[0][2], boxes[0][3]
    iod = np.linalg.norm(p[80] - p[81])
    anchors = [p[2] + (0, -0.25 * iod), p[10] + (0, -0.25 * iod),       # brows and above
               (p[34] + p[44]) / 2, (p[42] + p[48]) / 2,               # cheeks
               p[32], p[36], p[40],                                   # nose
               (p[43] + p[49]) / 2, p[43], p[49],                     # mouth
               (p[80] + p[81]) / 2 + (0, -0.9 * iod),                 # forehead
               p[63], p[77], p[70],                                   # sides of the face and chin
               ]
    out = []
    h, w = gray.shape
    for _ in range(count * 3):
        if len(out) >= count:
            break
        if rng.random() < 0.2:  # anywhere (hair, background)
            c = np.array([rng.uniform(0, w), rng.uniform(0, h)])
        else:
            c = anchors[int(rng.integers(len(anchors)))] + rng.normal(0, 0.1 * iod, 2)
        sw, sh = bw * rng.uniform(0.8, 1.25), bh * rng.uniform(0.8, 1.25)
        x, y = int(c[0] - sw / 2), int(c[1] - sh / 2)
        if x < 1 or y < 1 or x + sw >= w or y + sh >= h or sw < 5 or sh < 5:
            continue
        # keep it off both eyes
        bad = False
        for e in (p[80], p[81]):
            if x - 0.1 * sw < e[0] < x + 1.1 * sw and y - 0.1 * sh < e[1] < y + 1.1 * sh:
                bad = True
        if not bad:
            out.append(gray[y:y + int(sh), x:x + int(sw)].copy())
    return out


def dim_light(crop, rng):
    """An eye in a dim room or against the light: darker and flatter, with the camera's noise, and
    often brought up again by its gain (noise and all)."""
    x = crop.astype(np.float32)
    m = x.mean()
    x = (m + (x - m) * rng.uniform(0.5, 0.9)) * rng.uniform(0.3, 0.7)
    x += rng.normal(0, rng.uniform(1.0, 4.0), x.shape)
    if rng.random() < 0.6:
        x *= rng.uniform(1.3, 2.5)
    return np.clip(x, 0, 255).astype(np.uint8)


def motion_blur(crop, rng):
    """The head or the lid moving while the shutter is open: a short line blur, mostly up and down."""
    h, w = crop.shape[:2]
    length = rng.uniform(1.5, max(2.0, 0.22 * min(w, h) * 2))
    angle = rng.normal(90, 30) if rng.random() < 0.7 else rng.uniform(0, 180)
    size = int(np.ceil(length)) | 1
    k = np.zeros((size, size), np.float32)
    c = size // 2
    d = np.array([np.cos(np.radians(angle)), np.sin(np.radians(angle))]) * (length - 1) / 2
    cv2.line(k, (int(round(c - d[0])), int(round(c - d[1]))), (int(round(c + d[0])), int(round(c + d[1]))), 1.0, 1,
             cv2.LINE_AA)
    k /= max(k.sum(), 1e-6)
    return cv2.filter2D(crop, -1, k, borderType=cv2.BORDER_REPLICATE)


def glare(crop, rng):
    """Reflections of lamps and windows on glasses: one to three soft bright spots or streaks."""
    h, w = crop.shape[:2]
    x = crop.astype(np.float32)
    for _ in range(int(rng.integers(1, 4))):
        layer = np.zeros((h, w), np.float32)
        c = (int(rng.uniform(0, w)), int(rng.uniform(0, h)))
        if rng.random() < 0.5:
            axes = (max(1, int(w * rng.uniform(0.03, 0.15))), max(1, int(h * rng.uniform(0.03, 0.12))))
            cv2.ellipse(layer, c, axes, rng.uniform(0, 180), 0, 360, 1.0, -1, cv2.LINE_AA)
        else:
            a = rng.uniform(0, np.pi)
            d = np.array([np.cos(a), np.sin(a)]) * w * rng.uniform(0.1, 0.5)
            cv2.line(layer, (int(c[0] - d[0]), int(c[1] - d[1])), (int(c[0] + d[0]), int(c[1] + d[1])), 1.0,
                     max(1, int(w * rng.uniform(0.02, 0.08))), cv2.LINE_AA)
        layer = cv2.GaussianBlur(layer, (0, 0), max(0.5, w * rng.uniform(0.01, 0.05))) * rng.uniform(0.3, 0.9)
        x = x * (1 - layer) + rng.uniform(200, 255) * layer
    return np.clip(x, 0, 255).astype(np.uint8)


def rim_across(crop, rng):
    """A glasses rim running through the eye box: an arc of the lens's edge, from nearly straight to
    curved across a corner, dark plastic, a grey frame or a bright metal edge, one to a few pixels wide."""
    h, w = crop.shape[:2]
    x = crop.astype(np.float32)
    layer = np.zeros((h, w), np.float32)
    # a point the rim passes through, near the box's edges (a dark line through the middle would look
    # like the lid line of a closed eye), and the lens's centre one radius away from it
    px = rng.uniform(0, w)
    py = h * (rng.uniform(0.0, 0.3) if rng.random() < 0.4 else rng.uniform(0.7, 1.0))
    if rng.random() < 0.3:
        px, py = w * (rng.uniform(0.0, 0.25) if rng.random() < 0.5 else rng.uniform(0.75, 1.0)), rng.uniform(0, h)
    r = rng.uniform(0.6, 4.0) * max(w, h)
    t = rng.uniform(0, 2 * np.pi)
    c = (px - r * np.cos(t), py - r * np.sin(t))
    axes = (int(r * rng.uniform(1.0, 1.4)), int(r))
    thick = max(1, int(round(min(w, h) * rng.uniform(0.04, 0.14))))
    cv2.ellipse(layer, (int(c[0]), int(c[1])), axes, 0, 0, 360, 1.0, thick, cv2.LINE_AA)
    layer = cv2.GaussianBlur(layer, (0, 0), rng.uniform(0.3, 1.2))
    u = rng.random()
    colour = rng.uniform(0, 70) if u < 0.5 else rng.uniform(110, 200) if u < 0.8 else rng.uniform(200, 255)
    x = x * (1 - layer) + colour * layer
    return np.clip(x, 0, 255).astype(np.uint8)


def lens_reflection(crop, rng):
    """What a lens throws back over the eye: a bright veil that washes out part of the box (a window,
    a screen), sometimes with the blurred picture of the room in it."""
    h, w = crop.shape[:2]
    x = crop.astype(np.float32)
    mask = np.zeros((h, w), np.float32)
    kind = rng.random()
    if kind < 0.4:  # a broad soft patch
        cv2.ellipse(mask, (int(rng.uniform(0, w)), int(rng.uniform(0, h))),
                    (max(1, int(w * rng.uniform(0.2, 0.7))), max(1, int(h * rng.uniform(0.2, 0.7)))),
                    rng.uniform(0, 180), 0, 360, 1.0, -1, cv2.LINE_AA)
    elif kind < 0.75:  # a window or screen: a slanted band
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        t = rng.uniform(0, np.pi)
        d = np.cos(t) * (xx - rng.uniform(0, w)) + np.sin(t) * (yy - rng.uniform(0, h))
        mask = (np.abs(d) < max(w, h) * rng.uniform(0.1, 0.35)).astype(np.float32)
    else:  # the whole lens
        mask[:] = 1.0
    mask = cv2.GaussianBlur(mask, (0, 0), max(0.5, max(w, h) * rng.uniform(0.05, 0.2)))
    mask *= rng.uniform(0.25, 0.75)
    if rng.random() < 0.4:  # the room seen in the lens
        room = cv2.GaussianBlur(rng.uniform(80, 255, (max(2, h // 4), max(2, w // 4))).astype(np.float32), (0, 0), 0.8)
        veil = cv2.resize(room, (w, h), interpolation=cv2.INTER_LINEAR)
    else:
        veil = np.full((h, w), rng.uniform(150, 255), np.float32)
    x = x * (1 - mask) + veil * mask
    return np.clip(x, 0, 255).astype(np.uint8)


def tinted_lens(crop, rng):
    """A lightly tinted or dirty lens: less light and less contrast behind it."""
    x = crop.astype(np.float32)
    m = x.mean()
    x = (m + (x - m) * rng.uniform(0.55, 0.95)) * rng.uniform(0.5, 0.9) + rng.uniform(0, 25)
    return np.clip(x, 0, 255).astype(np.uint8)


def uneven_exposure(crop, rng):
    """Light from one side reaching the two eyes (and the two ends of one eye) differently: a gain
    that changes across the box, far brighter or darker than the other eye gets."""
    h, w = crop.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    a = rng.uniform(0, 2 * np.pi)
    g = np.cos(a) * (xx / max(w - 1, 1) - 0.5) + np.sin(a) * (yy / max(h - 1, 1) - 0.5) + 0.5
    lo, hi = sorted(rng.uniform(0.35, 1.6, 2))
    x = crop.astype(np.float32) * (lo + (hi - lo) * np.clip(g, 0, 1))
    return np.clip(x, 0, 255).astype(np.uint8)


def lit_lens(crop, rng):
    """An eye behind a lens that catches the light: the lens's glow washes the eye out (less contrast,
    lifted toward a bright grey), and often the lens's lower edge shows as a thin bright arc with a
    near-white glint where it is lit, sometimes with a streak or two across the lens."""
    h, w = crop.shape[:2]
    x = crop.astype(np.float32)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    a = rng.uniform(0, 2 * np.pi)  # the veil is rarely even: stronger toward one side
    ramp = np.cos(a) * (xx / max(w - 1, 1) - 0.5) + np.sin(a) * (yy / max(h - 1, 1) - 0.5) + 0.5
    veil = rng.uniform(0.15, 0.55) * (1.0 + rng.uniform(0.0, 0.6) * (ramp - 0.5))
    x = x * (1 - veil) + rng.uniform(140, 235) * veil
    if rng.random() < 0.75:
        # the arc's lowest point sits in the box's lower part; the lens's centre one radius above it
        r = rng.uniform(0.8, 3.0) * w
        bx, by = rng.uniform(0.2, 0.8) * w, rng.uniform(0.72, 1.0) * h
        layer = np.zeros((h, w), np.float32)
        axes = (int(r * rng.uniform(1.0, 1.5)), int(r))
        cv2.ellipse(layer, (int(bx), int(by - r)), axes, 0, 0, 180, 1.0,
                    max(1, int(round(h * rng.uniform(0.03, 0.08)))), cv2.LINE_AA)
        layer = cv2.GaussianBlur(layer, (0, 0), rng.uniform(0.3, 0.9)) * rng.uniform(0.4, 0.9)
        x = x * (1 - layer) + rng.uniform(170, 250) * layer
        if rng.random() < 0.8:  # the glint on the lit part of the edge
            gx = bx + rng.uniform(-0.3, 0.3) * w
            gy = by - r + axes[1] * np.sqrt(max(0.0, 1 - ((gx - bx) / axes[0]) ** 2))
            spot = np.zeros((h, w), np.float32)
            cv2.ellipse(spot, (int(gx), int(gy)), (max(1, int(w * rng.uniform(0.04, 0.12))),
                                                   max(1, int(h * rng.uniform(0.02, 0.05)))),
                        rng.uniform(-20, 20), 0, 360, 1.0, -1, cv2.LINE_AA)
            spot = np.clip(cv2.GaussianBlur(spot, (0, 0), rng.uniform(0.3, 0.8)) * 1.5, 0, 1)
            x = x * (1 - spot) + rng.uniform(235, 255) * spot
    if rng.random() < 0.3:
        x = glare(np.clip(x, 0, 255).astype(np.uint8), rng).astype(np.float32)
    return np.clip(x, 0, 255).astype(np.uint8)


def behind_glasses(crop, rng):
    """Some of: a rim across the box, a lens reflection, a tinted lens, uneven light."""
    applied = False
    for chance, effect in ((0.55, rim_across), (0.55, lens_reflection), (0.25, tinted_lens), (0.35, uneven_exposure)):
        if rng.random() < chance:
            crop = effect(crop, rng)
            applied = True
    return crop if applied else rim_across(crop, rng)


def hard_conditions(crop, rng):
    """Some of: light from behind or too little, reflections, movement, few pixels on the eye."""
    if rng.random() < 0.35:
        crop = glare(crop, rng)
    if rng.random() < 0.4:
        crop = motion_blur(crop, rng)
    if rng.random() < 0.6:
        crop = dim_light(crop, rng)
    return lower_resolution(crop, rng, 0.5, 0.3, 0.7)


def eye_input(crop, rng=None, hard=0.0, lens=0.0):
    """24 x 24 gray after the usual light and resolution changes; with chance `lens` the eye is seen
    through glasses (behind_glasses), and with chance `hard` the harder conditions of hard_conditions."""
    if rng is not None:
        if rng.random() < lens:
            crop = behind_glasses(crop, rng)
        if rng.random() < hard:
            crop = hard_conditions(crop, rng)
        crop = photometric(lower_resolution(crop, rng, 0.3, 0.4, 0.9), rng)
        if rng.random() < 0.5:
            crop = crop[:, ::-1]
    return to24(np.ascontiguousarray(crop))
