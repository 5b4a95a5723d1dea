"""Training samples cut from real pictures of one fold's training designs (real.py): the real card's
front with the regions a caller may set (an ID-1 guide around it with any margin, the whole upright
frame, a looser crop), the real card straightened out and placed on other backgrounds (so that the
label cannot follow a frame's surroundings), the frames with a rendered card of another layout laid
over the real card or page (real backgrounds and lighting for fronts and backs alike), and "none"
samples: guides holding only part of a card, passport data pages however framed or placed, other
documents over the real card, the frames' backgrounds, and close-up face photos filling the region
or a face-sized region of a larger frame.
"""
import cv2
import numpy as np

import cards
import real
import scene
import templates as real_templates

NONE, FRONT, BACK = 0, 1, 2
INPUT = 112
WHOLE_CARD, PART_OF_CARD = 0.985, 0.7  # visible share of a card: a card above, "none" below


class RealPool:
    def __init__(self, fold):
        spec = real.FOLDS[fold]
        self.cards, self.pages = [], []
        card_design, page_design = [], []
        for name in spec["train"]:
            for f in real.design(name):
                img = cv2.imread(f["path"], cv2.IMREAD_COLOR)
                if real.is_card(name):
                    if not f["in_frame"]:
                        continue  # neither a whole card nor clearly part of one
                    self.cards.append((img, f["quad"]))
                    card_design.append(name)
                else:
                    self.pages.append((img, f["quad"]))
                    page_design.append(name)
        # Every design is drawn as often, however many frames it has (75 of a grey copy, 6 of a card).
        self.card_weights = _design_weights(card_design)
        self.page_weights = _design_weights(page_design)
        self.card_design, self.page_design = card_design, page_design
        all_faces = real.face_crops()
        self.faces = [cv2.imread(p, cv2.IMREAD_COLOR) for p in real.fold_faces(fold, training=True)]
        self.face_half = [all_faces.index(p) % 2 for p in real.fold_faces(fold, training=True)]
        # The documents straightened out of their frames, to be placed on other backgrounds.
        self.flat_cards = [rectified(img, quad, CARD_SIZE) for img, quad in self.cards]
        self.flat_pages = [rectified(img, quad, PAGE_SIZE) for img, quad in self.pages]

    def _card_index(self, rng):
        k = rng.choice(len(self.cards), p=self.card_weights)
        real.note(self.card_design[k])
        return k

    def _page_index(self, rng):
        k = rng.choice(len(self.pages), p=self.page_weights)
        real.note(self.page_design[k])
        return k

    def card(self, rng):
        return self.cards[self._card_index(rng)]

    def page(self, rng):
        return self.pages[self._page_index(rng)]

    def flat_card(self, rng):
        return self.flat_cards[self._card_index(rng)]

    def flat_page(self, rng):
        return self.flat_pages[self._page_index(rng)]

    def face(self, rng):
        k = rng.integers(len(self.faces))
        real.note(real.face_tag(self.face_half[k]))
        return self.faces[k]


def _design_weights(designs):
    counts = {d: designs.count(d) for d in set(designs)}
    w = np.array([1.0 / counts[d] for d in designs])
    return w / w.sum()


CARD_SIZE, PAGE_SIZE = (428, 270), (500, 352)


def rectified(img, quad, size):
    """The document straightened out of the frame, its own top-left corner first."""
    w, h = size
    m = cv2.getPerspectiveTransform(quad, np.float32([[0, 0], [w, 0], [w, h], [0, h]]))
    return cv2.warpPerspective(img, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)


def _move(img, quad, rng):
    """A slightly different shot of the same frame: small turn, zoom and shift; now and then turned
    by a quarter (the card then stands upright) or upside down."""
    h, w = img.shape[:2]
    if rng.random() < 0.6:
        a = rng.normal(0, 4)
        s = rng.uniform(0.85, 1.15)
        m = cv2.getRotationMatrix2D((w / 2 + rng.normal(0, 0.05 * w), h / 2 + rng.normal(0, 0.05 * h)), a, s)
        img = cv2.warpAffine(img, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT101)
        quad = (np.hstack([quad, np.ones((4, 1), np.float32)]) @ m.T).astype(np.float32)
    r = rng.random()
    if r < 0.12:
        img, quad = turn(img, quad, 1 if rng.random() < 0.5 else 3)
    elif r < 0.17:
        img, quad = turn(img, quad, 2)
    return img, quad


def turn(img, quad, k):
    """The picture turned by k quarter turns counter-clockwise, with its quad."""
    h, w = img.shape[:2]
    out = np.ascontiguousarray(np.rot90(img, k))
    q = quad.copy()
    for _ in range(k % 4):
        q = np.stack([q[:, 1], w - q[:, 0]], 1)
        w, h = h, w
    return out, q.astype(np.float32)


def _guide(quad, w, h, rng):
    m = rng.uniform(0.0, 0.35)
    x0, y0 = quad.min(0)
    x1, y1 = quad.max(0)
    jitter = rng.uniform(-0.5, 0.5, 2) * m * np.array([x1 - x0, y1 - y0])
    q = quad + jitter.astype(np.float32)
    return real.guide_region(q, w, h, m, real.ID1_ASPECT * rng.uniform(0.85, 1.2))


def _loose(quad, w, h, rng):
    x0, y0 = quad.min(0)
    x1, y1 = quad.max(0)
    rw = (x1 - x0) / rng.uniform(0.35, 0.95)
    aspect = scene.ASPECTS[rng.integers(len(scene.ASPECTS))]
    rh = rw / aspect
    if rh < (y1 - y0) * 1.05:
        rh = (y1 - y0) * rng.uniform(1.05, 1.6)
    rx = rng.uniform(x1 - rw, x0) if rw > x1 - x0 else x0
    ry = rng.uniform(y1 - rh, y0) if rh > y1 - y0 else y0
    return real.fit_inside(rx, ry, rw, rh, w, h)


def _part(quad, w, h, rng):
    """A region over only part of the card's bounding box, cut on one to three sides."""
    x0, y0 = quad.min(0)
    x1, y1 = quad.max(0)
    bw, bh = x1 - x0, y1 - y0
    l, t, r, b = -rng.uniform(0, 0.2), -rng.uniform(0, 0.2), 1 + rng.uniform(0, 0.2), 1 + rng.uniform(0, 0.2)
    cuts = rng.permutation(4)[:int(rng.integers(1, 4))]
    for c in cuts:
        keep = rng.uniform(0.25, 0.7)
        if c == 0:
            l = 1 - keep
        elif c == 1:
            t = 1 - keep
        elif c == 2:
            r = keep
        else:
            b = keep
    if r - l < 0.15 or b - t < 0.15:
        l, r = -0.05, 1.05
    return real.fit_inside(x0 + l * bw, y0 + t * bh, (r - l) * bw, (b - t) * bh, w, h)


def _away(quad, w, h, rng):
    """A region of the frame's background beside the document."""
    for _ in range(12):
        rw = rng.uniform(0.2, 0.6) * w
        rh = rw / scene.ASPECTS[rng.integers(len(scene.ASPECTS))]
        reg = real.fit_inside(rng.uniform(0, w - rw), rng.uniform(0, h - rh), rw, min(rh, h - 2), w, h)
        if _visible(quad, reg) < 0.05:
            return reg
    return None


def _visible(quad, region):
    x, y, rw, rh = region
    return scene.visible_fraction(quad - np.array([x, y], np.float32), rw, rh)


def _cut(img, region):
    if region is None:
        return img, (0, 0)
    x, y, w, h = region
    return img[y:y + h, x:x + w], (x, y)


def _card_sample(img, quad, label, rng):
    """The card in a region chosen as a caller might: label and points, or None to draw again."""
    h, w = img.shape[:2]
    r = rng.random()
    region = _guide(quad, w, h, rng) if r < 0.5 else (None if r < 0.75 else _loose(quad, w, h, rng))
    full = region or (0, 0, w, h)
    vis = _visible(quad, full)
    crop, (x, y) = _cut(img, region)
    if vis >= WHOLE_CARD:
        pts = scene.edge_points(quad - np.array([x, y], np.float32)) / [crop.shape[1], crop.shape[0]]
        return crop, label, pts.reshape(-1).astype(np.float32)
    if vis < PART_OF_CARD:
        return crop, NONE, None
    return None


def _covering(quad, aspect):
    """Corners of a document of the given aspect (width / height, along the quad's own top edge) that
    covers the quad, centred on it."""
    c = quad.mean(0)
    u = (quad[1] - quad[0] + quad[2] - quad[3]) / 2  # along the top and bottom edges
    v = (quad[3] - quad[0] + quad[2] - quad[1]) / 2  # along the left and right edges
    w, h = np.linalg.norm(u), np.linalg.norm(v)
    if w / h < aspect:
        u = u * (h * aspect / w)
    else:
        v = v * (w / aspect / h)
    return np.array([c - u / 2 - v / 2, c + u / 2 - v / 2, c + u / 2 + v / 2, c - u / 2 + v / 2], np.float32)


def cast(img, rng):
    """A strong colour cast, as under coloured light or a phone's white balance gone astray."""
    gains = rng.uniform(0.65, 1.35, 3).astype(np.float32)
    return np.clip(img.astype(np.float32) * gains, 0, 255).astype(np.uint8)


def _overlay(img, quad, doc, mask, rng):
    """A rendered card laid over the real one, a little larger so that none of it shows. Only the
    card's bounding box is warped."""
    c = quad.mean(0)
    q = ((quad - c) * rng.uniform(1.02, 1.05) + c).astype(np.float32)
    out = img.copy()
    h, w = img.shape[:2]
    x0, y0 = np.maximum(np.floor(q.min(0)).astype(int) - 2, 0)
    x1, y1 = np.minimum(np.ceil(q.max(0)).astype(int) + 2, [w, h])
    if x1 - x0 < 8 or y1 - y0 < 8:
        return out, q
    scene.place(out[y0:y1, x0:x1], doc, mask, q - np.array([x0, y0], np.float32), rng, shadow=False)
    return out, q


def _face_sample(pool, rng, backgrounds):
    face = pool.face(rng)
    fh, fw = face.shape[:2]
    r = rng.random()
    if r < 0.35:
        return face
    if r < 0.6:  # a card guide across the face
        gh = fw / real.ID1_ASPECT * rng.uniform(0.8, 1.2)
        x, y, w, h = real.fit_inside(1, rng.uniform(0, max(1, fh - gh)), fw - 2, gh, fw, fh)
        return face[y:y + h, x:x + w]
    if r < 0.8:  # zoomed into the face
        s = rng.uniform(0.5, 0.9)
        cw, ch = int(fw * s), int(fh * s * rng.uniform(0.7, 1.2))
        ch = min(ch, fh)
        x, y = int(rng.uniform(0, fw - cw)), int(rng.uniform(0, fh - ch))
        return face[y:y + ch, x:x + cw]
    # the photo inside a larger frame, the region about the face's size
    bw, bh = int(fw * rng.uniform(1.5, 3)), int(fh * rng.uniform(1.5, 3))
    canvas = scene.background(rng, backgrounds, bw, bh)
    x, y = int(rng.uniform(0, bw - fw)), int(rng.uniform(0, bh - fh))
    canvas[y:y + fh, x:x + fw] = face
    m = rng.uniform(0, 0.15)
    reg = real.fit_inside(x - m * fw, y - m * fh, fw * (1 + 2 * m), fh * (1 + 2 * m), bw, bh)
    return _cut(canvas, reg)[0]


def _elsewhere(pool, pools, rng):
    """A real card (or passport page) straightened out of its frame and placed on another background:
    a rendered or photographed surface, another real frame, a document such as a newspaper, or large
    shapes; in a region shaped like a card guide or like a camera frame."""
    is_card = rng.random() < 0.65
    doc = pool.flat_card(rng) if is_card else pool.flat_page(rng)
    if rng.random() < 0.5:  # a card guide: the document fills most of it
        w = int(rng.uniform(200, 560))
        h = max(64, int(w / (real.ID1_ASPECT * rng.uniform(0.85, 1.2))))
        frac = rng.uniform(0.7, 0.95)
    else:
        aspect = scene.ASPECTS[rng.integers(len(scene.ASPECTS))]
        w = int(rng.uniform(640, 1080)) if rng.random() < 0.3 else int(rng.uniform(160, 560))
        h = max(64, int(w / aspect))
        frac = rng.uniform(0.4, 0.95)
    k = rng.random()
    if k < 0.4:
        img = scene.background(rng, pools.photos, w, h)
    elif k < 0.7:  # part of another real frame, away from its own document
        src, src_quad = pool.card(rng) if rng.random() < 0.5 else pool.page(rng)
        reg = _away(src_quad, src.shape[1], src.shape[0], rng)
        if reg is None:
            img = scene.background(rng, pools.photos, w, h)
        else:
            img = cv2.resize(_cut(src, reg)[0], (w, h), interpolation=cv2.INTER_AREA)
    elif k < 0.85 and pools.documents:  # a printed page under it
        page, _ = pools.documents[rng.integers(len(pools.documents))]
        img = cv2.resize(page, (w, h), interpolation=cv2.INTER_AREA)
    else:
        img = scene.shapes(rng, w, h)
    img = np.ascontiguousarray(img)
    mask = np.full(doc.shape[:2], 255, np.uint8)
    if is_card:
        mask = cards._rounded_mask(doc.shape[1], doc.shape[0], int(rng.integers(1, 20)))
    quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], frac, turn180=rng.random() < 0.05)
    scene.place(img, doc, mask, quad, rng)
    if rng.random() < 0.2:
        scene.fingers(img, quad, rng)
    if rng.random() < 0.1:
        img, quad = turn(img, quad, 1 if rng.random() < 0.5 else 3)
    vis = scene.visible_fraction(quad, img.shape[1], img.shape[0])
    if not is_card or vis < PART_OF_CARD:
        return img, NONE, None
    if vis < WHOLE_CARD:
        return None  # neither a whole card nor clearly part of one
    pts = scene.edge_points(quad) / [img.shape[1], img.shape[0]]
    return img, FRONT, pts.reshape(-1).astype(np.float32)


def sample(pool, pools, rng):
    """One real-picture sample: (input 112x112x3, class, points[16], has_points). `pools` gives the
    rendered cards laid over the real ones (its real-layout cards when it has them)."""
    while True:
        r = rng.random()
        pts = None
        if r < 0.3:  # the real card's front
            img, quad = _move(*pool.card(rng), rng)
            got = _card_sample(img, quad, FRONT, rng)
        elif r < 0.45:  # a real document moved to another background
            got = _elsewhere(pool, pools, rng)
        elif r < 0.57:  # a rendered card over the real card or passport page
            on_card = rng.random() < 0.6
            img, quad = pool.card(rng) if on_card else pool.page(rng)
            side = FRONT if rng.random() < 0.4 else BACK
            layouts = pools.layout_front if side == FRONT else pools.layout_back
            docs = layouts if layouts and rng.random() < 0.7 else pools.front if side == FRONT else pools.back
            doc, mask = docs[rng.integers(len(docs))]
            design = real_templates.pick(pools.templates, rng, True) if side == FRONT else None
            if design is not None and rng.random() < 0.5:  # a real design in real light
                doc, mask = real_templates.render(design, rng, pools.faces)
            img, quad = _overlay(img, _covering(quad, doc.shape[1] / doc.shape[0]), doc, mask, rng)
            img, quad = _move(img, quad, rng)
            got = _card_sample(img, quad, side, rng)
        elif r < 0.62:  # another document over the real card: the same backgrounds without a card
            img, quad = pool.card(rng)
            docs = pools.documents or pools.other
            doc, mask = docs[rng.integers(len(docs))]
            img, quad = _overlay(img, _covering(quad, doc.shape[1] / doc.shape[0]), doc, mask, rng)
            img, quad = _move(img, quad, rng)
            k = rng.random()
            w, h = img.shape[1], img.shape[0]
            reg = _guide(quad, w, h, rng) if k < 0.5 else None if k < 0.75 else _loose(quad, w, h, rng)
            got = (_cut(img, reg)[0], NONE, None)
        elif r < 0.7:  # part of a card
            img, quad = _move(*pool.card(rng), rng)
            reg = _part(quad, img.shape[1], img.shape[0], rng)
            got = (_cut(img, reg)[0], NONE, None) if _visible(quad, reg) < PART_OF_CARD else None
        elif r < 0.8:  # a passport data page however framed
            img, quad = _move(*pool.page(rng), rng)
            k = rng.random()
            w, h = img.shape[1], img.shape[0]
            reg = (_guide(quad, w, h, rng) if k < 0.45 else None if k < 0.7 else
                   _loose(quad, w, h, rng) if k < 0.85 else _part(quad, w, h, rng))
            got = (_cut(img, reg)[0], NONE, None)
        elif r < 0.87:  # background beside the document
            img, quad = pool.card(rng) if rng.random() < 0.5 else pool.page(rng)
            reg = _away(quad, img.shape[1], img.shape[0], rng)
            got = None if reg is None else (_cut(img, reg)[0], NONE, None)
        else:  # a close-up face
            got = (_face_sample(pool, rng, pools.photos), NONE, None)
        if got is None:
            continue
        crop, label, pts = got
        if crop.shape[0] < 8 or crop.shape[1] < 8:
            continue
        if rng.random() < 0.25:
            g = cv2.cvtColor(crop, cv2.COLOR_BGR2GRAY)
            crop = cv2.cvtColor(g, cv2.COLOR_GRAY2BGR)
        if rng.random() < 0.4:
            crop = cast(crop, rng)
        crop = scene.photometric(np.ascontiguousarray(crop), rng)
        x = cv2.resize(crop, (INPUT, INPUT), interpolation=cv2.INTER_LINEAR)
        if pts is None:
            pts = np.zeros(16, np.float32)
        return x, label, pts, float(label != NONE)

