"""Identity cards drawn after the layouts real ID-1 cards share, with made-up countries and data:
the front with a header (country name, card title in two or three languages, flag stripes or a
seal), a large portrait on the left or right, bilingual labelled fields, a card number, a signature,
often a ghost portrait, a chip, hologram-like patches and a number along the edge; the back with
further fields, a seal or chip and a TD1 machine-readable zone (three lines of 30 characters).
Latin or CJK text; colour or grey copies (cards are often photocopied or printed in grey). Every
card carries a small SPECIMEN mark. Pictures are BGR uint8 of 428 x 270 (ID-1 at 5 px/mm).
"""
import math

import cv2
import numpy as np
from PIL import ImageFont

import cards
from cards import CARD_H, CARD_W, Pen

COUNTRIES = [("REPUBLIC OF ZEVORIA", "ZEVORIJAS REPUBLIKA"), ("KINGDOM OF ALDERA", "KONINKRIJK ALDERA"),
             ("REPUBLIKA MORAVENA", "REPUBLIC OF MORAVENA"), ("ESTALIA", "ESTALIAN REPUBLIC"),
             ("REPÚBLICA DE SALVERA", "REPUBLIC OF SALVERA"), ("VALDÖRN TASAVALTA", "REPUBLIC OF VALDORN"),
             ("RÉPUBLIQUE DE LORANE", "REPUBLIC OF LORANE"), ("BUNDESREPUBLIK KESTAL", "FEDERAL REPUBLIC KESTAL"),
             ("REPUBBLICA DI TIRENA", "REPUBLIC OF TIRENA"), ("OSTRAVSKÁ REPUBLIKA", "OSTRAVIAN REPUBLIC")]
TITLES = ["IDENTITY CARD", "IDENTITEITSKAART", "CARTE D'IDENTITÉ", "OBČIANSKY PREUKAZ", "HENKILÖKORTTI",
          "DOCUMENTO DE IDENTIDAD", "CARTA D'IDENTITÀ", "PERSONALAUSWEIS", "ISIKUTUNNISTUS", "ID-CARD"]
LABELS = [("Surname", "Nom"), ("Given names", "Prénoms"), ("Sex", "Sexe"), ("Nationality", "Nationalité"),
          ("Date of birth", "Date de naissance"), ("Personal code", "Code personnel"),
          ("Date of expiry", "Date d'expiration"), ("Card number", "N° du document"),
          ("Place of birth", "Lieu de naissance"), ("Date of issue", "Date de délivrance")]
BACK_LABELS = [("Residence", "Domicile"), ("Place of birth", "Lieu de naissance"), ("Issued by", "Autorité"),
               ("Date of issue", "Date de délivrance"), ("Height", "Taille"), ("Eye colour", "Yeux"),
               ("Special remarks", "Mentions"), ("Permanent address", "Adresse")]
CJK_TITLES = ["居民身份证明", "在留卡片", "身份识别卡", "国民身份卡", "住民票卡", "公民身份卡"]
CJK_LABELS = ["姓名", "性别", "国籍", "出生日期", "有效期至", "证件号码", "签发日期", "住址", "签发机关"]
SURNAMES = "NOVAK TAMM KASK HORVAT SILVA ROSSI MEIER LAAR MAJKO VIRTANEN KOVAC BERG LINDQVIST DUBOIS MORENO " \
           "PETROV JANSEN OLSEN WEBER KRAUS SAAR LEHTO NAGY POPESCU ".split()
GIVEN = "ANNA MARI JAN PEETER EVA LUKAS SOFIA MATEJ AINO MIKKO ELENA MARCO LAURA TOMAS JONAS IDA " \
        "KARIN OSKAR NINA PAUL".split()
MRZ_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def _pastel(rng):
    if rng.random() < 0.5:
        return cards._color(rng, 205, 250)
    hue = rng.uniform(0, 180)
    hsv = np.uint8([[[hue, rng.uniform(20, 80), rng.uniform(215, 250)]]])
    return tuple(int(v) for v in cv2.cvtColor(hsv, cv2.COLOR_HSV2BGR)[0, 0])


def _date(rng):
    return "%02d.%02d.%04d" % (rng.integers(1, 29), rng.integers(1, 13), rng.integers(1950, 2035))


def _doc_number(rng):
    letters = "".join(MRZ_CHARS[i] for i in rng.integers(0, 26, int(rng.integers(1, 3))))
    return letters + "".join(str(d) for d in rng.integers(0, 10, int(rng.integers(6, 9))))


def _value(rng, label):
    if "date" in label.lower() or "expiry" in label.lower():
        return _date(rng)
    if label in ("Sex",):
        return ["M", "F", "M/M", "N/F"][rng.integers(4)]
    if label in ("Nationality",):
        return "".join(MRZ_CHARS[i] for i in rng.integers(0, 26, 3))
    if label in ("Personal code", "Card number"):
        return "".join(str(d) for d in rng.integers(0, 10, int(rng.integers(8, 12))))
    if label == "Height":
        return "%d cm" % rng.integers(150, 200)
    if label in ("Surname",):
        return SURNAMES[rng.integers(len(SURNAMES))]
    if label in ("Given names",):
        return GIVEN[rng.integers(len(GIVEN))]
    return SURNAMES[rng.integers(len(SURNAMES))].title() + ("" if rng.random() < 0.5 else " " + str(rng.integers(1, 99)))


def _flag(img, rng, x, y, w, h):
    n = int(rng.integers(2, 4))
    vertical = rng.random() < 0.4
    for k in range(n):
        col = cards._color(rng, 0, 255)
        if vertical:
            cv2.rectangle(img, (x + k * w // n, y), (x + (k + 1) * w // n, y + h), col, -1)
        else:
            cv2.rectangle(img, (x, y + k * h // n), (x + w, y + (k + 1) * h // n), col, -1)


def _signature(img, rng, x, y, w, h):
    """A scribbled signature: a few smooth strokes."""
    col = tuple(int(v) for v in rng.integers(0, 80, 3))
    pts = []
    n = int(rng.integers(12, 30))
    for k in range(n):
        t = k / (n - 1)
        pts.append((x + t * w + rng.normal(0, w * 0.03),
                    y + h / 2 + math.sin(t * rng.uniform(6, 20)) * h * rng.uniform(0.2, 0.5)))
    cv2.polylines(img, [np.array(pts, np.int32)], False, col, int(rng.integers(1, 3)), cv2.LINE_AA)


def _chip(img, rng, x, y):
    w, h = int(rng.uniform(40, 52)), int(rng.uniform(32, 40))
    gold = (int(rng.uniform(60, 110)), int(rng.uniform(160, 200)), int(rng.uniform(200, 235)))
    cv2.rectangle(img, (x, y), (x + w, y + h), gold, -1)
    dark = tuple(max(0, c - 70) for c in gold)
    cv2.rectangle(img, (x, y), (x + w, y + h), dark, 1)
    for k in (1, 2):
        cv2.line(img, (x, y + k * h // 3), (x + w, y + k * h // 3), dark, 1)
    cv2.line(img, (x + w // 2, y), (x + w // 2, y + h), dark, 1)


def _hologram(img, rng):
    """A translucent rainbow or silvery patch (kinegram-like) somewhere on the card."""
    h, w = img.shape[:2]
    cx, cy = rng.uniform(0.3, 0.95) * w, rng.uniform(0.2, 0.9) * h
    rx, ry = rng.uniform(25, 70), rng.uniform(20, 60)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    d = ((xx - cx) / rx) ** 2 + ((yy - cy) / ry) ** 2
    mask = np.clip(1.2 - d, 0, 1) * rng.uniform(0.2, 0.45)
    phase = (xx * rng.uniform(0.05, 0.2) + yy * rng.uniform(0.05, 0.2))
    rainbow = np.stack([127 + 127 * np.sin(phase + k * 2.1) for k in range(3)], -1)
    if rng.random() < 0.4:
        rainbow = np.repeat(rainbow.mean(-1, keepdims=True), 3, -1) * 0.4 + 150
    out = img.astype(np.float32) * (1 - mask[..., None]) + rainbow * mask[..., None]
    return np.clip(out, 0, 255).astype(np.uint8)


def _watermark(img, rng):
    """A faint large seal or wave pattern printed into the background."""
    size = int(rng.uniform(120, 240))
    em, m = cards.emblem(rng, size)
    x, y = int(rng.uniform(-40, CARD_W - size + 40)), int(rng.uniform(-40, CARD_H - size + 40))
    layer = img.copy()
    cards._paste(layer, em, x, y, m)
    return cv2.addWeighted(img, 0.85, layer, 0.15, 0)


def _ghost(rng, faces, w, h):
    g = cv2.cvtColor(cards._portrait(rng, faces, w, h), cv2.COLOR_BGR2GRAY)
    g = (g.astype(np.float32) * 0.45 + 140).clip(0, 255).astype(np.uint8)
    return cv2.cvtColor(g, cv2.COLOR_GRAY2BGR)


def _grey_copy(img, rng):
    """A photocopy or grey print of the card: grey levels, lower contrast, sometimes a tint."""
    g = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY).astype(np.float32)
    g = g * rng.uniform(0.7, 1.0) + rng.uniform(10, 60)
    out = np.repeat(g[..., None], 3, 2) * rng.uniform(0.92, 1.05, 3)
    return np.clip(out, 0, 255).astype(np.uint8)


def _finish(img, rng):
    mask = cards._rounded_mask(CARD_W, CARD_H, int(rng.integers(0, 20)) + 1)
    if rng.random() < 0.4:
        img = _grey_copy(img, rng)
        if rng.random() < 0.5:
            mask = np.full((CARD_H, CARD_W), 255, np.uint8)  # cut out of a printout: square corners
    return img, mask


def _header(pen, img, rng, cjk, left, right, top):
    """Country name and card title across the top; returns the header's bottom."""
    country, second = COUNTRIES[rng.integers(len(COUNTRIES))]
    title = TITLES[rng.integers(len(TITLES))]
    col = cards._color(rng, 0, 90)
    size = rng.uniform(17, 24)
    if cjk:
        pen.text((left, top), CJK_TITLES[rng.integers(len(CJK_TITLES))], size + 2, col, "cjk")
        pen.text((left, top + size + 6), country + "  " + title, size * 0.5, col, "latin")
        return top + size * 1.6 + 10
    pen.text((left, top), country, size, col, "latin")
    pen.text((left + (right - left) * rng.uniform(0, 0.1), top + size + 3),
             (second + " " if rng.random() < 0.5 else "") + title, size * 0.48, col, "latin")
    return top + size * 1.55 + 8


def _blank(rng):
    """A card's printed background, and whether its text is CJK."""
    img = cards._guilloche(rng, CARD_W, CARD_H, _pastel(rng))
    if rng.random() < 0.5:
        img = _watermark(img, rng)
    return img, rng.random() < 0.25


def id1_front(rng, fonts, faces):
    w, h = CARD_W, CARD_H
    img, cjk = _blank(rng)
    portrait_left = rng.random() < (0.5 if cjk else 0.8)
    band = rng.random() < 0.3
    if band:
        cv2.rectangle(img, (0, 0), (w, int(h * rng.uniform(0.13, 0.2))), cards._color(rng, 60, 220), -1)
    # flag or seal beside the header
    mark_x = 12 if rng.random() < 0.5 else w - 70
    if rng.random() < 0.5:
        _flag(img, rng, mark_x, 10, int(rng.uniform(36, 54)), int(rng.uniform(22, 32)))
    elif rng.random() < 0.8:
        em, m = cards.emblem(rng, int(rng.uniform(36, 56)))
        cards._paste(img, em, mark_x, 6, m)
    pen = Pen(img, fonts, rng)
    head_left = 70 if mark_x == 12 else 14
    bottom = _header(pen, img, rng, cjk, head_left, w - 70, int(rng.uniform(6, 14)))
    img = pen.image()

    pw = int(w * rng.uniform(0.25, 0.4))
    ph = int(min(pw * rng.uniform(1.2, 1.35), h - bottom - 26))
    px = int(rng.uniform(10, 22)) if portrait_left else w - pw - int(rng.uniform(10, 22))
    py = int(bottom + rng.uniform(0, 10))
    portrait = cards._portrait(rng, faces, pw, ph)
    if rng.random() < 0.6:
        portrait = cv2.cvtColor(cv2.cvtColor(portrait, cv2.COLOR_BGR2GRAY), cv2.COLOR_GRAY2BGR)
    cards._paste(img, portrait, px, py)
    if rng.random() < 0.5:  # ghost portrait on the other side
        gw = int(rng.uniform(34, 56))
        gx = w - gw - int(rng.uniform(12, 40)) if portrait_left else int(rng.uniform(12, 40))
        cards._paste(img, _ghost(rng, faces, gw, int(gw * 1.3)), gx, int(rng.uniform(0.45, 0.65) * h))
    if rng.random() < 0.2:
        _chip(img, rng, px + pw + 10 if portrait_left else 14, int(h * 0.62))
    if rng.random() < 0.5:
        img = _hologram(img, rng)

    pen = Pen(img, fonts, rng)
    col = cards._color(rng, 0, 60)
    label_col = np.clip(np.array(col) + rng.integers(30, 110, 3), 0, 255)
    tx = px + pw + int(rng.uniform(10, 20)) if portrait_left else int(rng.uniform(12, 20))
    right = w - 12 if portrait_left else px - 8
    y = py
    size = rng.uniform(11, 15)
    order = rng.permutation(len(LABELS))[:int(rng.integers(5, 8))]
    two_cols = rng.random() < 0.4
    col_x = [tx, tx + (right - tx) * 0.52]
    k = 0
    while k < len(order) and y < h - 2 * size:
        for c in range(2 if two_cols else 1):
            if k >= len(order):
                break
            en, fr = LABELS[order[k]]
            x = col_x[c]
            label = CJK_LABELS[order[k] % len(CJK_LABELS)] + " " + en if cjk else (
                en + " / " + fr if rng.random() < 0.7 else en)
            pen.text((x, y), label, size * 0.55, label_col, "cjk" if cjk else "latin")
            pen.text((x, y + size * 0.7), _value(rng, en), size, col, "latin")
            k += 1
        y += size * rng.uniform(1.9, 2.3)
    number = _doc_number(rng)
    if rng.random() < 0.6:  # the card number large under the portrait or the fields
        nx = px if rng.random() < 0.5 else tx
        pen.text((nx, min(h - 28, py + ph + 4)), number, rng.uniform(14, 20), col, "latin")
    if rng.random() < 0.35:  # the number printed along the edge
        layer = np.full((30, 160, 3), 255, np.uint8)
        cv2.putText(layer, number, (4, 22), cv2.FONT_HERSHEY_SIMPLEX, 0.6, (20, 20, 20), 1, cv2.LINE_AA)
        layer = cv2.rotate(layer, cv2.ROTATE_90_CLOCKWISE)
        img2 = pen.image()
        x0 = w - 34
        y0 = int(rng.uniform(40, h - 170))
        region = img2[y0:y0 + 160, x0:x0 + 30]
        img2[y0:y0 + 160, x0:x0 + 30] = np.minimum(region, layer[:region.shape[0], :region.shape[1]])
        pen = Pen(img2, fonts, rng)
    pen.text((w * rng.uniform(0.02, 0.6), h * rng.uniform(0.05, 0.9)), "SPECIMEN", rng.uniform(8, 13),
             (60, 60, 190), "latin")
    img = pen.image()
    if rng.random() < 0.8:
        sx = int(rng.uniform(0.55, 0.7) * w) if portrait_left else int(rng.uniform(0.05, 0.2) * w)
        _signature(img, rng, sx, int(h * rng.uniform(0.78, 0.86)), int(rng.uniform(60, 110)), 26)
    return _finish(img, rng)


def mrz_td1(rng):
    """Three lines of 30 characters in the shape of a TD1 machine-readable zone."""
    country = "".join(MRZ_CHARS[i] for i in rng.integers(0, 26, 3))
    digits = lambda n: "".join(str(d) for d in rng.integers(0, 10, n))
    doc = _doc_number(rng)[:9].ljust(9, "<")
    line1 = ("ID" if rng.random() < 0.6 else "I<") + country + doc + digits(1)
    line1 = (line1 + digits(int(rng.integers(0, 12)))).ljust(30, "<")[:30]
    line2 = digits(7) + "MF"[rng.integers(2)] + digits(7) + country + "<" * 11 + digits(1)
    name = SURNAMES[rng.integers(len(SURNAMES))] + "<<" + GIVEN[rng.integers(len(GIVEN))]
    line3 = name.ljust(30, "<")[:30]
    return [line1, line2[:30], line3]


def id1_back(rng, fonts, faces):
    w, h = CARD_W, CARD_H
    img, cjk = _blank(rng)
    mrz_h = int(h * rng.uniform(0.3, 0.36))
    top_h = h - mrz_h
    # a seal, a chip or a ghost portrait beside the fields
    side = rng.random() < 0.5
    ex = w - 100 if side else 14
    r = rng.random()
    if r < 0.4:
        em, m = cards.emblem(rng, int(rng.uniform(60, 90)))
        cards._paste(img, em, ex, int(rng.uniform(10, 30)), m)
    elif r < 0.65:
        _chip(img, rng, ex + 10, int(rng.uniform(30, 60)))
    elif r < 0.85:
        gw = int(rng.uniform(40, 60))
        cards._paste(img, _ghost(rng, faces, gw, int(gw * 1.3)), ex + 10, int(rng.uniform(14, 40)))
    if rng.random() < 0.5:
        img = _hologram(img, rng)
    pen = Pen(img, fonts, rng)
    col = cards._color(rng, 0, 60)
    label_col = np.clip(np.array(col) + rng.integers(30, 110, 3), 0, 255)
    tx = 120 if not side else 16
    y = int(rng.uniform(10, 20))
    size = rng.uniform(11, 14)
    for k in rng.permutation(len(BACK_LABELS))[:int(rng.integers(3, 6))]:
        if y > top_h - 2 * size:
            break
        en, fr = BACK_LABELS[k]
        label = CJK_LABELS[k % len(CJK_LABELS)] + " " + en if cjk else en + " / " + fr
        pen.text((tx, y), label, size * 0.55, label_col, "cjk" if cjk else "latin")
        pen.text((tx, y + size * 0.7), _value(rng, en), size, col, "latin")
        y += size * rng.uniform(1.9, 2.3)
    pen.text((w * rng.uniform(0.05, 0.6), h * rng.uniform(0.05, 0.5)), "SPECIMEN", rng.uniform(8, 13),
             (60, 60, 190), "latin")
    img = pen.image()
    if rng.random() < 0.3:  # a bar code
        bx, by = int(rng.uniform(0.5, 0.7) * w), int(top_h - 40)
        for k in range(int(rng.integers(30, 60))):
            x = bx + k * 2 + int(rng.integers(0, 2))
            if x < w - 10:
                cv2.line(img, (x, by), (x, by + 28), (20, 20, 20), int(rng.integers(1, 3)))
    if rng.random() < 0.6:  # the zone's pale strip
        cv2.rectangle(img, (0, top_h), (w, h), cards._color(rng, 225, 255), -1)
    pen = Pen(img, fonts, rng)
    mono = [f for f in fonts.latin if "Mono" in f] or fonts.latin
    font = ImageFont.truetype(mono[rng.integers(len(mono))], int(rng.uniform(19, 23)))
    y0 = top_h + int(mrz_h * 0.08)
    for k, line in enumerate(mrz_td1(rng)):
        pen.draw.text((int(rng.uniform(8, 18)), y0 + k * mrz_h * 0.3), line, font=font, fill=(20, 20, 20))
    return _finish(pen.image(), rng)
