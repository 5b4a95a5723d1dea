"""More things that are not an identity card, drawn for the "none" class: passport data pages after
the layout real TD3 pages share (header in several languages, a large portrait, fields, a two-line
machine-readable zone of 44 characters; aspect 125 x 88), playing cards, licence plates and newspaper
pages. Made-up countries and data; BGR uint8 pictures with a mask.
"""
import cv2
import numpy as np
from PIL import ImageFont

import cards
import layouts
from cards import Pen

PAGE_W, PAGE_H = 500, 352  # TD3 at 4 px/mm


def passport_data_page(rng, fonts, faces):
    w, h = PAGE_W, PAGE_H
    img = cards._guilloche(rng, w, h, layouts._pastel(rng))
    if rng.random() < 0.5:
        img = layouts._watermark(img, rng)
    mrz_h = int(h * rng.uniform(0.2, 0.25))
    pen = Pen(img, fonts, rng)
    col = cards._color(rng, 0, 70)
    country, second = layouts.COUNTRIES[rng.integers(len(layouts.COUNTRIES))]
    size = rng.uniform(13, 18)
    pen.text((w * rng.uniform(0.02, 0.3), 8), country, size, col, "latin")
    if rng.random() < 0.6:
        pen.text((w * rng.uniform(0.5, 0.7), 8), second, size * 0.8, col, "latin")
    pen.text((14, 8 + size * 1.5), ["PASSPORT", "PASS / PASSPORT", "PASSEPORT", "护照 PASSPORT"][rng.integers(4)],
             size * 0.7, col, "cjk")
    img = pen.image()
    pw = int(w * rng.uniform(0.26, 0.32))
    ph = int(min(pw * 1.3, h - mrz_h - 70))
    px, py = int(rng.uniform(10, 24)), int(h - mrz_h - ph - rng.uniform(6, 20))
    portrait = cards._portrait(rng, faces, pw, ph)
    if rng.random() < 0.6:
        portrait = cv2.cvtColor(cv2.cvtColor(portrait, cv2.COLOR_BGR2GRAY), cv2.COLOR_GRAY2BGR)
    cards._paste(img, portrait, px, py)
    if rng.random() < 0.5:
        gw = int(rng.uniform(36, 56))
        cards._paste(img, layouts._ghost(rng, faces, gw, int(gw * 1.3)), int(w * rng.uniform(0.65, 0.85)),
                     int(h * rng.uniform(0.35, 0.5)))
    if rng.random() < 0.4:
        img = layouts._hologram(img, rng)
    pen = Pen(img, fonts, rng)
    label_col = np.clip(np.array(col) + rng.integers(30, 110, 3), 0, 255)
    tx = px + pw + 14
    y = py
    fsize = rng.uniform(11, 14)
    two = rng.random() < 0.7
    for k in rng.permutation(len(layouts.LABELS))[:int(rng.integers(6, 10))]:
        if y > h - mrz_h - 2 * fsize:
            break
        for c in range(2 if two else 1):
            en, fr = layouts.LABELS[(k + c * 3) % len(layouts.LABELS)]
            x = tx + c * (w - tx) * 0.5
            pen.text((x, y), en + " / " + fr, fsize * 0.55, label_col, "latin")
            pen.text((x, y + fsize * 0.7), layouts._value(rng, en), fsize, col, "latin")
        y += fsize * rng.uniform(1.9, 2.3)
    pen.text((w * rng.uniform(0.3, 0.7), h * rng.uniform(0.1, 0.6)), "SPECIMEN", rng.uniform(9, 14), (60, 60, 190),
             "latin")
    img = pen.image()
    layouts._signature(img, rng, int(w * rng.uniform(0.45, 0.7)), int(h - mrz_h - 34), 80, 24)
    if rng.random() < 0.5:
        cv2.rectangle(img, (0, h - mrz_h), (w, h), cards._color(rng, 225, 255), -1)
    pen = Pen(img, fonts, rng)
    mono = [f for f in fonts.latin if "Mono" in f] or fonts.latin
    font = ImageFont.truetype(mono[rng.integers(len(mono))], int(w / 44 * 1.6))
    country = "".join(layouts.MRZ_CHARS[i] for i in rng.integers(0, 26, 3))
    name = layouts.SURNAMES[rng.integers(len(layouts.SURNAMES))] + "<<" + layouts.GIVEN[rng.integers(len(layouts.GIVEN))]
    line1 = ("P<" + country + name).ljust(44, "<")[:44]
    line2 = "".join(layouts.MRZ_CHARS[i] for i in rng.integers(0, 36, 28)).ljust(44, "<")[:44]
    for k, line in enumerate((line1, line2)):
        pen.draw.text((8, h - mrz_h + 6 + k * mrz_h * 0.45), line, font=font, fill=(20, 20, 20))
    page = pen.image()
    if rng.random() < 0.4:
        page = layouts._grey_copy(page, rng)
    if rng.random() < 0.4:  # the facing page of the booklet, or a laminate edge above
        other = cards._guilloche(rng, w, int(h * rng.uniform(0.2, 1.0)), layouts._pastel(rng))
        page = np.vstack([other, page])
    return page, np.full(page.shape[:2], 255, np.uint8)


def _suit(img, kind, c, s, col):
    x, y = c
    if kind == 0:  # diamond
        pts = np.array([[x, y - s], [x + s * 0.7, y], [x, y + s], [x - s * 0.7, y]], np.int32)
        cv2.fillPoly(img, [pts], col, cv2.LINE_AA)
    elif kind == 1:  # heart
        r = int(s * 0.5)
        cv2.circle(img, (int(x - r * 0.9), int(y - r * 0.4)), r, col, -1, cv2.LINE_AA)
        cv2.circle(img, (int(x + r * 0.9), int(y - r * 0.4)), r, col, -1, cv2.LINE_AA)
        pts = np.array([[x - s, y - r * 0.2], [x + s, y - r * 0.2], [x, y + s]], np.int32)
        cv2.fillPoly(img, [pts], col, cv2.LINE_AA)
    elif kind == 2:  # spade
        r = int(s * 0.5)
        cv2.circle(img, (int(x - r * 0.9), int(y + r * 0.3)), r, col, -1, cv2.LINE_AA)
        cv2.circle(img, (int(x + r * 0.9), int(y + r * 0.3)), r, col, -1, cv2.LINE_AA)
        pts = np.array([[x - s, y + r * 0.1], [x + s, y + r * 0.1], [x, y - s]], np.int32)
        cv2.fillPoly(img, [pts], col, cv2.LINE_AA)
        cv2.line(img, (int(x), int(y)), (int(x), int(y + s)), col, max(2, int(s * 0.2)))
    else:  # club
        r = int(s * 0.42)
        for dx, dy in ((0, -0.6), (-0.7, 0.2), (0.7, 0.2)):
            cv2.circle(img, (int(x + dx * s), int(y + dy * s)), r, col, -1, cv2.LINE_AA)
        cv2.line(img, (int(x), int(y)), (int(x), int(y + s)), col, max(2, int(s * 0.2)))


def playing_card(rng, fonts):
    w, h = 250, 350
    img = np.full((h, w, 3), cards._color(rng, 235, 256), np.uint8)
    kind = int(rng.integers(4))
    col = (30, 30, 200) if kind < 2 else (25, 25, 25)
    pen = Pen(img, fonts, rng)
    rank = ["A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"][rng.integers(13)]
    pen.text((12, 8), rank, 34, col, "latin")
    img = pen.image()
    _suit(img, kind, (30, 72), 14, col)
    rot = cv2.rotate(img, cv2.ROTATE_180)
    img = np.where(np.arange(h)[:, None, None] < h // 2, img, rot)
    if rank in "JQK":
        cv2.rectangle(img, (50, 50), (w - 50, h - 50), cards._color(rng, 0, 255), -1)
        cv2.rectangle(img, (50, 50), (w - 50, h - 50), col, 2)
        for _ in range(8):
            _suit(img, kind, (int(rng.uniform(70, w - 70)), int(rng.uniform(70, h - 70))), 12,
                  cards._color(rng, 0, 255))
    else:
        n = 1 if rank == "A" else int(rank)
        for k in range(n):
            cx = w / 2 if n in (1, 3) else (w * 0.33 if k % 2 == 0 else w * 0.67)
            cy = h * (0.2 + 0.6 * ((k // (1 if n in (1, 3) else 2)) + 0.5) / max(1, (n + 1) // (1 if n in (1, 3) else 2)))
            _suit(img, kind, (int(cx), int(cy)), 40 if n == 1 else 20, col)
    if rng.random() < 0.5:
        img = cv2.rotate(img, cv2.ROTATE_90_CLOCKWISE)
    return img, cards._rounded_mask(img.shape[1], img.shape[0], 14)


def licence_plate(rng, fonts):
    eu = rng.random() < 0.6
    w, h = (520, 112) if eu else (300, 150)
    img = np.full((h, w, 3), (40, 210, 250) if rng.random() < 0.25 else cards._color(rng, 225, 256), np.uint8)
    cv2.rectangle(img, (2, 2), (w - 3, h - 3), (20, 20, 20), 4)
    x0 = 14
    if eu:
        cv2.rectangle(img, (4, 4), (44, h - 5), (150, 60, 0), -1)
        x0 = 60
    pen = Pen(img, fonts, rng)
    text = "".join(layouts.MRZ_CHARS[i] for i in rng.integers(0, 26, 2)) + " " + \
        "".join(str(d) for d in rng.integers(0, 10, int(rng.integers(3, 5)))) + \
        ("" if rng.random() < 0.5 else " " + layouts.MRZ_CHARS[rng.integers(26)])
    pen.text((x0, h * 0.12), text, h * 0.7, (20, 20, 20), "latin")
    img = pen.image()
    return img, cards._rounded_mask(w, h, 8)


def newspaper(rng, fonts, pictures):
    w, h = 600, int(600 * rng.uniform(0.7, 1.4))
    img = np.full((h, w, 3), cards._color(rng, 215, 245), np.uint8)
    pen = Pen(img, fonts, rng)
    col = (25, 25, 25)
    words = layouts.SURNAMES + layouts.GIVEN + ["THE", "NEWS", "CITY", "MARKET", "WORLD", "SPORT"]
    pen.text((16, 10), " ".join(words[i] for i in rng.integers(0, len(words), 3)), rng.uniform(30, 46), col, "latin")
    img = pen.image()
    columns = int(rng.integers(3, 6))
    cw = (w - 20) / columns
    boxes = []
    for _ in range(int(rng.integers(0, 3))):  # photos in the page
        c = int(rng.integers(columns))
        bw = int(cw * rng.integers(1, 3) - 8)
        bh = int(bw * rng.uniform(0.6, 1.2))
        bx, by = int(10 + c * cw), int(rng.uniform(70, max(80, h - bh - 10)))
        src = pictures[rng.integers(len(pictures))]
        pic = cv2.resize(src, (max(8, min(bw, w - bx - 4)), max(8, min(bh, h - by - 4))))
        if rng.random() < 0.6:
            pic = cv2.cvtColor(cv2.cvtColor(pic, cv2.COLOR_BGR2GRAY), cv2.COLOR_GRAY2BGR)
        img[by:by + pic.shape[0], bx:bx + pic.shape[1]] = pic
        boxes.append((bx, by, pic.shape[1], pic.shape[0]))
    pen = Pen(img, fonts, rng)
    size = rng.uniform(9, 13)
    for c in range(columns):
        y = 70
        while y < h - 12:
            x = 10 + c * cw
            if not any(bx - 4 <= x + 4 <= bx + bw and by - 4 <= y <= by + bh for bx, by, bw, bh in boxes):
                line = " ".join(words[i].lower() for i in rng.integers(0, len(words), 4))
                pen.text((x, y), line, size, col, "latin")
            y += size * 1.35
    return pen.image(), np.full((h, w), 255, np.uint8)
