"""Labelled samples for the card network: 112 x 112 BGR inputs as the engine builds them (the frame
region resized bilinearly, no aspect kept), a class (0 none, 1 front, 2 back) and, for cards, the
eight edge points as fractions of the region.
"""
import cv2
import numpy as np

import assets
import cards
import documents
import layouts
import real_samples
import scene
import templates as real_templates

NONE, FRONT, BACK = 0, 1, 2
INPUT = 112


class Pools:
    """Pre-rendered documents of one split (rendering text is the slow part)."""

    def __init__(self, split, n_cards, n_other, layouts, seed, n_visa=0, extra_backgrounds=False, n_real_layout=0,
                 n_documents=0, real_fold=None):
        rng = np.random.default_rng(seed)
        self.fonts = cards.Fonts(assets.CJK_FONTS[split], assets.LATIN_FONTS[split])
        self.faces = assets.portraits(split)
        self.photos = assets.backgrounds(split, extra_backgrounds)
        pages = assets.pages()
        self.front = [cards.card_front(rng, self.fonts, self.faces, layouts[i % len(layouts)]) for i in range(n_cards)]
        self.back = [cards.card_back(rng, self.fonts, layouts[i % len(layouts)]) for i in range(n_cards)]
        makers = [lambda: cards.bank_card(rng, self.fonts), lambda: cards.bank_card(rng, self.fonts, back=True),
                  lambda: cards.business_card(rng, self.fonts), lambda: cards.passport_page(rng, self.fonts, self.faces),
                  lambda: cards.text_page(rng, self.fonts, pages), lambda: cards.photo_print(rng, self.faces),
                  lambda: cards.plain_card(rng)]
        weights = np.array([3, 2, 2, 3, 2, 2, 1], np.float64)
        picks = rng.choice(len(makers), n_other, p=weights / weights.sum())
        self.other = [makers[k]() for k in picks]
        # Visa and permit pages (a portrait beside fields, a machine-readable zone) are the documents
        # most easily taken for a card front; drawn from their own stream so the rest stays as it was.
        vrng = np.random.default_rng([seed, 7])
        self.visas = [cards.visa_page(vrng, self.fonts, self.faces) for _ in range(n_visa)]
        self._add_real_material(seed, n_real_layout, n_documents, real_fold)

    def _add_real_material(self, seed, n_real_layout, n_documents, real_fold):
        """Cards after real ID-1 layouts, more "none" documents and the real pictures of a fold, each
        from its own stream so that the pools above stay as they were."""
        lrng = np.random.default_rng([seed, 11])
        self.layout_front = [layouts.id1_front(lrng, self.fonts, self.faces) for _ in range(n_real_layout)]
        self.layout_back = [layouts.id1_back(lrng, self.fonts, self.faces) for _ in range(n_real_layout)]
        makers = [lambda: documents.passport_data_page(lrng, self.fonts, self.faces),
                  lambda: documents.playing_card(lrng, self.fonts), lambda: documents.licence_plate(lrng, self.fonts),
                  lambda: documents.newspaper(lrng, self.fonts, self.photos)]
        picks = lrng.choice(len(makers), n_documents, p=[0.5, 0.2, 0.15, 0.15])
        self.documents = [makers[k]() for k in picks]
        self.real = real_samples.RealPool(real_fold) if real_fold else None
        self.templates = []  # real designs (templates.py) of the fold, set by the trainer


class Mix:
    """Shares of the later recipe's extra scene kinds; all 0 is the first recipe (no rng draws)."""

    def __init__(self, hard=0.0, visa_share=0.0, large=0.0, shapes=0.0, portrait=0.0, real=0.0, layouts=0.0,
                 documents=0.0, partial=0.0, turn90=0.0, grey=0.0, cast=0.0, templates=0.0, hands=0.0,
                 glare=0.0, desk=0.0):
        self.hard, self.visa_share, self.large, self.shapes = hard, visa_share, large, shapes
        self.portrait = portrait
        # Shares of the real-card recipe: real pictures, cards after real layouts among the card
        # samples, the newer documents among the other documents, cards cut by the region among the
        # partly visible ones, scenes turned by a quarter, grey scenes, strong colour casts.
        self.real, self.layouts, self.documents, self.partial = real, layouts, documents, partial
        self.turn90, self.grey, self.cast = turn90, grey, cast
        # Shares of the real-design recipe: real templates among the fronts and the other documents,
        # documents held in a hand, glare on their laminate, desk clutter on the background.
        self.templates, self.hands, self.glare, self.desk = templates, hands, glare, desk


def _scene_size(rng, large=0.0, portrait=0.0):
    aspect = scene.ASPECTS[rng.integers(len(scene.ASPECTS))]
    if portrait > 0 and rng.random() < portrait:
        # A phone held upright: the road squeezes a landscape card in a portrait region to a thin strip.
        aspect = scene.PORTRAIT_ASPECTS[rng.integers(len(scene.PORTRAIT_ASPECTS))]
    if large > 0 and rng.random() < large:
        # A whole camera frame: the engine's bilinear shrink of 640-1280 pixels to 112 aliases fine
        # print in a way smaller scenes never show.
        side = rng.uniform(640, 1280)
        return (int(side), int(side / aspect)) if aspect >= 1 else (int(side * aspect), int(side))
    w = int(rng.uniform(160, 560))
    return w, max(64, int(w / aspect))


def _put(img, doc, mask, quad, rng, mix):
    """A document placed as a user shows it: sometimes in a hand, with a finger over its edge and
    light mirrored by its surface, whatever its class."""
    if mix.hands > 0 and rng.random() < mix.hands:
        scene.hand(img, quad, rng)
    scene.place(img, doc, mask, quad, rng)
    if rng.random() < 0.3:
        scene.fingers(img, quad, rng)
    if mix.glare > 0 and rng.random() < mix.glare:
        scene.laminate_glare(img, quad, rng)


def _template(pools, rng, mix, cards_only):
    """A real design drawn anew (None when the draw says otherwise or the fold has none)."""
    if not pools.templates or mix.templates <= 0 or rng.random() >= mix.templates:
        return None
    t = real_templates.pick(pools.templates, rng, cards_only)
    return None if t is None else real_templates.render(t, rng, pools.faces)


def sample(pools, rng, mix=None):
    """One (input uint8 112x112x3, class, points[16], has_points) sample. With probability `mix.hard`
    the scene is a hard one (more tilt, blur and glare) whatever its class; `mix.visa_share` of the
    "other document" samples are visa or permit pages when the pools hold them; `mix.large` of the
    scenes are camera-frame sized; `mix.shapes` of the backgrounds are large high-contrast shapes;
    `mix.portrait` of the scenes are upright phone frames."""
    mix = mix or Mix()
    if mix.real > 0 and pools.real is not None and rng.random() < mix.real:
        return real_samples.sample(pools.real, pools, rng)
    hard, visa_share = mix.hard, mix.visa_share
    tough = hard > 0 and rng.random() < hard
    w, h = _scene_size(rng, mix.large, mix.portrait)
    if mix.shapes > 0 and rng.random() < mix.shapes:
        img = scene.shapes(rng, w, h)
    else:
        img = scene.background(rng, pools.photos, w, h)
    if mix.desk > 0 and rng.random() < mix.desk:
        scene.desk_clutter(img, rng)
    label, points = NONE, np.zeros(16, np.float32)
    r = rng.random()
    if r < 0.6:  # an identity card side, whole and large enough
        label = FRONT if r < 0.3 else BACK
        doc, mask = (pools.front if label == FRONT else pools.back)[rng.integers(len(pools.front))]
        if pools.layout_front and mix.layouts > 0 and rng.random() < mix.layouts:
            docs = pools.layout_front if label == FRONT else pools.layout_back
            doc, mask = docs[rng.integers(len(docs))]
        real_design = _template(pools, rng, mix, True) if label == FRONT else None
        if real_design is not None:
            doc, mask = real_design
        quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], rng.uniform(0.4, 0.97),
                               turn180=rng.random() < 0.1, tilt=1.8 if tough else 1.0)
        _put(img, doc, mask, quad, rng, mix)
        points = (scene.edge_points(quad) / [w, h]).reshape(-1).astype(np.float32)
    else:
        kind = rng.random()
        if kind < 0.12:
            pass  # the background alone
        elif kind < 0.22:  # faces alone: a photo of people fills the region
            face = pools.faces[rng.integers(len(pools.faces))]
            img = cv2.resize(face, (w, h))
        elif kind < 0.62:  # another document
            if pools.visas and visa_share > 0 and rng.random() < visa_share:
                doc, mask = pools.visas[rng.integers(len(pools.visas))]
            elif pools.documents and mix.documents > 0 and rng.random() < mix.documents:
                doc, mask = pools.documents[rng.integers(len(pools.documents))]
            else:
                doc, mask = pools.other[rng.integers(len(pools.other))]
            page = _template(pools, rng, mix, False)
            if page is not None:
                doc, mask = page
            quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], rng.uniform(0.3, 0.97),
                                   tilt=1.8 if tough else 1.0)
            _put(img, doc, mask, quad, rng, mix)
        elif kind < 0.85 and mix.partial > 0 and rng.random() < mix.partial:
            # a region over part of a card, as a card guide held over a card that does not fit it
            docs = pools.layout_front + pools.layout_back or pools.front + pools.back
            doc, mask = _template(pools, rng, mix, True) or docs[rng.integers(len(docs))]
            for _ in range(20):
                quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], rng.uniform(0.7, 1.8), inside=False)
                if 0.15 < scene.visible_fraction(quad, w, h) < real_samples.PART_OF_CARD:
                    break
            scene.place(img, doc, mask, quad, rng)
        elif kind < 0.85:  # an identity card mostly outside the region
            doc, mask = (pools.front if rng.random() < 0.5 else pools.back)[rng.integers(len(pools.front))]
            for _ in range(20):
                quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], rng.uniform(0.4, 1.2), inside=False)
                if scene.visible_fraction(quad, w, h) < 0.5:
                    break
            scene.place(img, doc, mask, quad, rng)
        else:  # an identity card too far away to capture
            doc, mask = (pools.front if rng.random() < 0.5 else pools.back)[rng.integers(len(pools.front))]
            quad = scene.card_quad(rng, w, h, doc.shape[1], doc.shape[0], rng.uniform(0.1, 0.2))
            scene.place(img, doc, mask, quad, rng)
    if mix.turn90 > 0 and rng.random() < mix.turn90:  # the card standing on its short side
        k = 1 if rng.random() < 0.5 else 3
        if label != NONE:
            img, quad = real_samples.turn(img, quad, k)
            points = (scene.edge_points(quad) / [img.shape[1], img.shape[0]]).reshape(-1).astype(np.float32)
        else:
            img = np.ascontiguousarray(np.rot90(img, k))
    if mix.grey > 0 and rng.random() < mix.grey:
        img = cv2.cvtColor(cv2.cvtColor(img, cv2.COLOR_BGR2GRAY), cv2.COLOR_GRAY2BGR)
    if mix.cast > 0 and rng.random() < mix.cast:
        img = real_samples.cast(img, rng)
    img = scene.photometric(img, rng, hard=tough)
    x = cv2.resize(img, (INPUT, INPUT), interpolation=cv2.INTER_LINEAR)
    return x, label, points, float(label != NONE)


def batch_arrays(pools, rng, n, mix=None):
    xs = np.zeros((n, INPUT, INPUT, 3), np.uint8)
    ys = np.zeros(n, np.int64)
    ps = np.zeros((n, 16), np.float32)
    ms = np.zeros(n, np.float32)
    for i in range(n):
        xs[i], ys[i], ps[i], ms[i] = sample(pools, rng, mix)
    return xs, ys, ps, ms
