"""Rendered documents: generic identity cards (portrait side = front, emblem side = back) and other
documents that must count as "no card". Every identity card carries a visible SPECIMEN / 样本 mark;
emblems are abstract shapes, never a real national emblem. Pictures are BGR uint8, card size
428 x 270 (ID-1 at 5 px/mm).
"""
import math

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont

CARD_W, CARD_H = 428, 270

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"
GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍鹏辉建国红梅春燕立新宇浩然子轩欣怡晨阳佳琪思远文博雨萱嘉俊志强海波丹宁晓东"
PLACES = "北京 上海 天津 江南 河西 山东 湖北 云州 青州 平安 长宁 新城 东湖 西山 南江 安远 白云 清河 兴华 永和".split()
STREETS = "人民路 解放路 中山路 建设街 和平里 花园路 朝阳街 光明路 幸福里 文化路 滨江路 胜利街".split()
ETHNIC = "汉 回 满 壮 苗 彝 藏 蒙古 维吾尔 朝鲜".split()
LATIN_NAMES = "ANNA LI WEI ZHANG MARIA GARCIA CHEN JING ALEX MORGAN SAM TAYLOR LIU YANG NINA KOVAC OMAR HASSAN".split()
TITLES_CN = ["身份证明卡", "居民证样本", "公民卡", "证件样本", "个人身份卡", "居住登记卡"]
TITLES_EN = ["IDENTITY CARD", "SPECIMEN ID CARD", "RESIDENT CARD", "IDENTIFICATION", "NATIONAL ID SAMPLE", "CITIZEN CARD"]
AUTHORITIES = ["市公安局示例分局", "样本签发机关", "民政服务中心", "示范市政务局", "户籍管理处(样)"]


class Fonts:
    """Fonts of one split, cached by size."""

    def __init__(self, cjk, latin):
        self.cjk, self.latin = cjk, latin
        self._cache = {}

    def get(self, kind, rng, size):
        if kind == "cjk":
            path, index = self.cjk[rng.integers(len(self.cjk))]
        else:
            path, index = self.latin[rng.integers(len(self.latin))], 0
        key = (path, index, size)
        if key not in self._cache:
            self._cache[key] = ImageFont.truetype(path, size, index=index)
        return self._cache[key]


def _color(rng, lo, hi):
    return tuple(int(v) for v in rng.integers(lo, hi, 3))


def _guilloche(rng, w, h, base):
    """Light background: a soft gradient with fine wavy line patterns."""
    img = np.zeros((h, w, 3), np.float32)
    top = np.array(base, np.float32)
    bottom = np.clip(top + rng.normal(0, 18, 3), 150, 255)
    t = np.linspace(0, 1, h)[:, None, None]
    img[:] = top * (1 - t) + bottom * t
    xs = np.arange(w)
    line_col = np.clip(top - rng.uniform(25, 70, 3), 0, 255)
    for _ in range(rng.integers(6, 18)):
        amp, period, phase = rng.uniform(4, 30), rng.uniform(30, 160), rng.uniform(0, 6.3)
        y0 = rng.uniform(0, h)
        ys = (y0 + amp * np.sin(xs / period * 2 * math.pi + phase)).astype(np.int32)
        pts = np.stack([xs, ys], 1).reshape(-1, 1, 2)
        cv2.polylines(img, [pts], False, line_col.tolist(), 1, cv2.LINE_AA)
    if rng.random() < 0.5:  # faint rosette
        cx, cy, r = rng.uniform(0, w), rng.uniform(0, h), rng.uniform(40, 120)
        for k in range(24):
            a = k * math.pi / 12
            cv2.ellipse(img, (int(cx), int(cy)), (int(r), int(r * 0.35)), math.degrees(a), 0, 360,
                        line_col.tolist(), 1, cv2.LINE_AA)
    return np.clip(img, 0, 255).astype(np.uint8)


def _rounded_mask(w, h, r):
    mask = np.zeros((h, w), np.uint8)
    cv2.rectangle(mask, (r, 0), (w - r - 1, h - 1), 255, -1)
    cv2.rectangle(mask, (0, r), (w - 1, h - r - 1), 255, -1)
    for cx, cy in ((r, r), (w - r - 1, r), (r, h - r - 1), (w - r - 1, h - r - 1)):
        cv2.circle(mask, (cx, cy), r, 255, -1, cv2.LINE_AA)
    return mask


def emblem(rng, size):
    """An abstract seal: rings, a star polygon, rays and dots in one or two colours (no real emblem)."""
    img = np.full((size, size, 3), 255, np.uint8)
    mask = np.zeros((size, size), np.uint8)
    c = size // 2
    col1 = [(30, 30, 200), (0, 140, 220), (150, 60, 20), (40, 110, 40), (120, 40, 120)][rng.integers(5)]
    col2 = (0, 190, 240) if rng.random() < 0.6 else col1
    r = int(size * 0.46)
    for target in (img, mask):
        val = col1 if target is img else 255
        cv2.circle(target, (c, c), r, val, max(2, size // 30), cv2.LINE_AA)
    n = int(rng.integers(5, 13))
    outer, inner = r * rng.uniform(0.55, 0.8), r * rng.uniform(0.2, 0.4)
    pts = []
    rot = rng.uniform(0, math.pi)
    for k in range(2 * n):
        rad = outer if k % 2 == 0 else inner
        a = rot + k * math.pi / n
        pts.append((c + rad * math.cos(a), c + rad * math.sin(a)))
    pts = np.array(pts, np.int32)
    cv2.fillPoly(img, [pts], col2, cv2.LINE_AA)
    cv2.fillPoly(mask, [pts], 255, cv2.LINE_AA)
    if rng.random() < 0.7:
        for k in range(int(rng.integers(12, 36))):
            a = k * 2 * math.pi / 36
            p = (int(c + r * 0.85 * math.cos(a)), int(c + r * 0.85 * math.sin(a)))
            cv2.circle(img, p, max(1, size // 40), col1, -1, cv2.LINE_AA)
            cv2.circle(mask, p, max(1, size // 40), 255, -1, cv2.LINE_AA)
    if rng.random() < 0.5:
        cv2.circle(img, (c, c), int(inner * 0.8), col1, -1, cv2.LINE_AA)
    return img, mask


def _paste(dst, src, x, y, mask=None):
    h, w = src.shape[:2]
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(dst.shape[1], x + w), min(dst.shape[0], y + h)
    if x1 <= x0 or y1 <= y0:
        return
    s = src[y0 - y:y1 - y, x0 - x:x1 - x]
    if mask is None:
        dst[y0:y1, x0:x1] = s
    else:
        m = (mask[y0 - y:y1 - y, x0 - x:x1 - x].astype(np.float32) / 255.0)[..., None]
        dst[y0:y1, x0:x1] = (s * m + dst[y0:y1, x0:x1] * (1 - m)).astype(np.uint8)


def _portrait(rng, faces, w, h):
    face = faces[rng.integers(len(faces))]
    fh, fw = face.shape[:2]
    # random crop jitter keeps the head roughly centred
    s = rng.uniform(0.85, 1.0)
    cw, ch = int(fw * s), int(fh * s)
    x0 = int(rng.uniform(0, fw - cw + 1)); y0 = int(rng.uniform(0, fh - ch + 1))
    crop = face[y0:y0 + ch, x0:x0 + cw]
    if rng.random() < 0.5:
        crop = crop[:, ::-1]
    img = cv2.resize(crop, (w, h), interpolation=cv2.INTER_AREA).astype(np.float32)
    if rng.random() < 0.3:
        g = cv2.cvtColor(img.astype(np.uint8), cv2.COLOR_BGR2GRAY).astype(np.float32)
        img = np.repeat(g[..., None], 3, 2)
    img = img * rng.uniform(0.85, 1.15) + rng.normal(0, 8, 3)
    return np.clip(img, 0, 255).astype(np.uint8)


def _random_name(rng):
    return SURNAMES[rng.integers(len(SURNAMES))] + "".join(
        GIVEN[rng.integers(len(GIVEN))] for _ in range(rng.integers(1, 3)))


def _random_digits(rng, n):
    return "".join(str(d) for d in rng.integers(0, 10, n))


def _date(rng, sep="."):
    return "%04d%s%02d%s%02d" % (rng.integers(1950, 2035), sep, rng.integers(1, 13), sep, rng.integers(1, 29))


class Pen:
    """Text drawing on a PIL canvas with the split's fonts."""

    def __init__(self, img, fonts, rng):
        self.pil = Image.fromarray(cv2.cvtColor(img, cv2.COLOR_BGR2RGB))
        self.draw = ImageDraw.Draw(self.pil)
        self.fonts, self.rng = fonts, rng

    def text(self, xy, s, size, color=(20, 20, 20), kind="cjk"):
        font = self.fonts.get(kind, self.rng, int(size))
        self.draw.text(xy, s, font=font, fill=tuple(int(c) for c in color[::-1]))

    def image(self):
        return cv2.cvtColor(np.array(self.pil), cv2.COLOR_RGB2BGR)


def _specimen_mark(pen, rng, w, h):
    """The visible SPECIMEN / 样本 mark, in a corner or across the card."""
    col = (40, 40, 200) if rng.random() < 0.7 else (60, 60, 60)
    if rng.random() < 0.5:
        pen.text((rng.uniform(0.05, 0.5) * w, rng.uniform(0.05, 0.8) * h), "SPECIMEN", rng.uniform(16, 30), col, "latin")
        pen.text((rng.uniform(0.05, 0.6) * w, rng.uniform(0.05, 0.8) * h), "样本", rng.uniform(16, 30), col)
    else:
        pen.text((rng.uniform(0.55, 0.75) * w, rng.uniform(0.02, 0.1) * h), "样本 SPECIMEN", rng.uniform(12, 18), col)


def _overlay_diagonal_mark(img, rng):
    if rng.random() < 0.5:
        return img
    layer = np.zeros_like(img)
    cv2.putText(layer, "SPECIMEN", (int(CARD_W * 0.12), int(CARD_H * 0.62)), cv2.FONT_HERSHEY_DUPLEX,
                rng.uniform(1.6, 2.2), (255, 255, 255), 3, cv2.LINE_AA)
    m = cv2.getRotationMatrix2D((CARD_W / 2, CARD_H / 2), rng.uniform(10, 30), 1.0)
    layer = cv2.warpAffine(layer, m, (CARD_W, CARD_H))
    alpha = layer[..., :1].astype(np.float32) / 255.0 * rng.uniform(0.15, 0.35)
    tint = np.array([60, 60, 200], np.float32)
    return np.clip(img * (1 - alpha) + tint * alpha, 0, 255).astype(np.uint8)


def _finish(img, rng):
    img = _overlay_diagonal_mark(img, rng)
    return img, _rounded_mask(CARD_W, CARD_H, int(rng.integers(10, 22)))


def card_front(rng, fonts, faces, layout):
    """Portrait side. Layouts: 0 portrait right, 1 portrait left, 2 portrait right under a title band."""
    w, h = CARD_W, CARD_H
    base = _color(rng, 200, 250)
    img = _guilloche(rng, w, h, base)
    text_col = _color(rng, 0, 70)
    label_col = np.clip(np.array(text_col) + rng.integers(20, 90, 3), 0, 255)
    top = 14
    if layout == 2:
        band = _color(rng, 60, 200)
        cv2.rectangle(img, (0, 0), (w, 46), band, -1)
        top = 56
    pw, ph = int(w * rng.uniform(0.25, 0.31)), 0
    ph = int(pw * rng.uniform(1.2, 1.35))
    px = w - pw - int(rng.uniform(14, 30)) if layout != 1 else int(rng.uniform(14, 30))
    py = min(h - ph - 50, top + int(rng.uniform(0, 20)))
    portrait = _portrait(rng, faces, pw, ph)
    if rng.random() < 0.6:  # photo-background tint like an ID photo
        portrait = cv2.addWeighted(portrait, 0.9, np.full_like(portrait, _color(rng, 180, 255)), 0.1, 0)
    _paste(img, portrait, px, py)
    pen = Pen(img, fonts, rng)
    tx = 22 if layout != 1 else px + pw + 18
    if layout == 2:
        pen.text((14, 8), TITLES_CN[rng.integers(len(TITLES_CN))], 24, (255, 255, 255))
        pen.text((w * 0.5, 14), TITLES_EN[rng.integers(len(TITLES_EN))], 15, (255, 255, 255), "latin")
    fields = [("姓名", "NAME", _random_name(rng)),
              ("性别", "SEX", ["男", "女"][rng.integers(2)] + "  民族 " + ETHNIC[rng.integers(len(ETHNIC))]),
              ("出生", "BIRTH", _date(rng, ".")),
              ("住址", "ADDRESS", PLACES[rng.integers(len(PLACES))] + "市" + STREETS[rng.integers(len(STREETS))]
               + str(rng.integers(1, 300)) + "号")]
    y = top + 6
    size = rng.uniform(13, 17)
    for label, en, value in fields:
        pen.text((tx, y), label, size * 0.85, label_col)
        if rng.random() < 0.5:
            pen.text((tx, y + size * 0.95), en, size * 0.5, label_col, "latin")
        pen.text((tx + size * 2.8, y), value, size, text_col)
        y += size * (2.0 if label != "住址" else 2.6)
    if rng.random() < 0.5:
        pen.text((tx + size * 2.8, y - size * 1.3), PLACES[rng.integers(len(PLACES))] + "区示例小区", size, text_col)
    pen.text((22, h - 42), "公民身份号码" if rng.random() < 0.6 else "ID NO.", 14, label_col,
             "cjk")
    pen.text((22 + 110, h - 44), _random_digits(rng, 17) + str(rng.integers(0, 10)), rng.uniform(17, 21), text_col,
             "latin")
    _specimen_mark(pen, rng, w, h)
    return _finish(pen.image(), rng)


def card_back(rng, fonts, layout):
    """Emblem-and-validity side. Layouts: 0 emblem top-left, 1 emblem top-centre, 2 emblem left with a
    machine-readable zone."""
    w, h = CARD_W, CARD_H
    base = _color(rng, 200, 250)
    img = _guilloche(rng, w, h, base)
    text_col = _color(rng, 0, 70)
    size = int(rng.uniform(70, 100))
    em, em_mask = emblem(rng, size)
    ex, ey = (int(rng.uniform(16, 40)), int(rng.uniform(12, 30))) if layout != 1 else ((w - size) // 2, 10)
    _paste(img, em, ex, ey, em_mask)
    pen = Pen(img, fonts, rng)
    title_cn = TITLES_CN[rng.integers(len(TITLES_CN))]
    title_en = TITLES_EN[rng.integers(len(TITLES_EN))]
    if layout == 1:
        pen.text((w * 0.5 - 80, size + 16), title_cn, 30, text_col)
        pen.text((w * 0.5 - 80, size + 50), title_en, 13, text_col, "latin")
        y = size + 80
    else:
        pen.text((ex + size + 20, ey + 8), title_cn, rng.uniform(28, 38), text_col)
        pen.text((ex + size + 20, ey + 50), title_en, 14, text_col, "latin")
        y = h * 0.52 if layout == 0 else h * 0.42
    label = _color(rng, 20, 110)
    pen.text((w * 0.12, y), "签发机关", 14, label)
    pen.text((w * 0.12 + 72, y), AUTHORITIES[rng.integers(len(AUTHORITIES))], 15, text_col)
    y += 28
    pen.text((w * 0.12, y), "有效期限", 14, label)
    start = _date(rng, ".")
    pen.text((w * 0.12 + 72, y), start + "-" + str(int(start[:4]) + 10) + start[4:], 15, text_col, "latin")
    if layout == 2:
        mono = [f for f in fonts.latin if "Mono" in f] or fonts.latin
        font = ImageFont.truetype(mono[rng.integers(len(mono))], 15)
        for k in range(3):
            line = "".join("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<"[i] for i in rng.integers(0, 37, 30))
            pen.draw.text((20, h - 70 + k * 20), line, font=font, fill=(20, 20, 20))
    _specimen_mark(pen, rng, w, h)
    return _finish(pen.image(), rng)


# ----- documents that are not an identity card ---------------------------------------------------

def bank_card(rng, fonts, back=False):
    w, h = CARD_W, CARD_H
    c1, c2 = np.array(_color(rng, 0, 255), np.float32), np.array(_color(rng, 0, 255), np.float32)
    t = np.linspace(0, 1, w)[None, :, None]
    img = (c1 * (1 - t) + c2 * t).repeat(h, 0).astype(np.uint8)
    pen = Pen(img, fonts, rng)
    light = (240, 240, 240)
    if back:
        img = pen.image()
        cv2.rectangle(img, (0, 30), (w, 85), (20, 20, 20), -1)
        cv2.rectangle(img, (30, 110), (280, 150), (235, 235, 225), -1)
        pen = Pen(img, fonts, rng)
        pen.text((290, 118), _random_digits(rng, 3), 18, (20, 20, 20), "latin")
        pen.text((30, 200), "客户服务热线 " + _random_digits(rng, 8), 14, light)
    else:
        img = pen.image()
        cv2.rectangle(img, (40, 95), (100, 140), (80, 190, 230), -1)
        cv2.rectangle(img, (40, 95), (100, 140), (40, 120, 160), 2)
        for k in range(int(rng.integers(1, 3))):
            cv2.circle(img, (int(w - 70 + 30 * k), h - 50), 26, _color(rng, 0, 255), -1, cv2.LINE_AA)
        pen = Pen(img, fonts, rng)
        pen.text((30, 20), ["示例银行", "样本信用卡", "DEMO BANK", "会员卡"][rng.integers(4)], 24, light)
        digits = " ".join(_random_digits(rng, 4) for _ in range(4))
        pen.text((36, 160), digits, 26, light, "latin")
        pen.text((36, 205), LATIN_NAMES[rng.integers(len(LATIN_NAMES))] + " " + LATIN_NAMES[rng.integers(len(LATIN_NAMES))],
                 16, light, "latin")
    return pen.image(), _rounded_mask(w, h, 16)


def business_card(rng, fonts):
    w, h = 450, 270
    img = np.full((h, w, 3), _color(rng, 215, 255), np.uint8)
    pen = Pen(img, fonts, rng)
    col = _color(rng, 0, 90)
    pen.text((30, 40), _random_name(rng), 32, col)
    pen.text((30, 90), ["经理", "工程师", "设计师", "顾问"][rng.integers(4)] + "  " + LATIN_NAMES[rng.integers(len(LATIN_NAMES))],
             16, col)
    for k in range(3):
        pen.text((30, 150 + 26 * k), ["电话 ", "邮箱 ", "地址 "][k] + _random_digits(rng, 11), 14, col, "cjk")
    img = pen.image()
    cv2.circle(img, (w - 70, 70), 34, _color(rng, 0, 255), -1, cv2.LINE_AA)
    return img, np.full((h, w), 255, np.uint8)


def passport_page(rng, fonts, faces):
    """A passport-style data page: portrait, fields and a two-line machine-readable zone (aspect 1.42)."""
    w, h = 440, 310
    img = _guilloche(rng, w, h, _color(rng, 190, 245))
    pw, ph = 110, 140
    _paste(img, _portrait(rng, faces, pw, ph), 20, 50)
    pen = Pen(img, fonts, rng)
    col = _color(rng, 0, 60)
    pen.text((20, 10), "PASSPORT  护照", 20, col)
    for k, (lab, val) in enumerate([("Surname", LATIN_NAMES[rng.integers(len(LATIN_NAMES))]),
                                     ("Given names", LATIN_NAMES[rng.integers(len(LATIN_NAMES))]),
                                     ("Date of birth", _date(rng, " ")), ("Date of expiry", _date(rng, " "))]):
        pen.text((150, 50 + 36 * k), lab, 10, col, "latin")
        pen.text((150, 62 + 36 * k), val, 15, col, "latin")
    mono = [f for f in fonts.latin if "Mono" in f] or fonts.latin
    font = ImageFont.truetype(mono[rng.integers(len(mono))], 15)
    for k in range(2):
        line = "P<" + "".join("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<"[i] for i in rng.integers(0, 37, 40))
        pen.draw.text((12, h - 56 + 24 * k), line, font=font, fill=(20, 20, 20))
    page = pen.image()
    if rng.random() < 0.6:  # the facing page of the booklet
        other = _guilloche(rng, w, h, _color(rng, 190, 245))
        page = np.vstack([other, page]) if rng.random() < 0.5 else np.hstack([other, page])
    return page, np.full(page.shape[:2], 255, np.uint8)


def text_page(rng, fonts, pages):
    if rng.random() < 0.4:
        src = pages[rng.integers(len(pages))]
        img = cv2.resize(src, (300, int(300 * src.shape[0] / src.shape[1])))
    else:
        w, h = 300, int(300 * rng.choice([1.414, 0.7, 2.5]))
        img = np.full((h, w, 3), _color(rng, 225, 255), np.uint8)
        pen = Pen(img, fonts, rng)
        y = 20
        while y < h - 20:
            n = int(rng.integers(6, 16))
            pen.text((16, y), "".join(GIVEN[rng.integers(len(GIVEN))] for _ in range(n)), 13, (30, 30, 30))
            y += int(rng.uniform(18, 26))
        img = pen.image()
    return img, np.full(img.shape[:2], 255, np.uint8)


def photo_print(rng, faces):
    face = faces[rng.integers(len(faces))]
    w = 240
    h = int(w * face.shape[0] / face.shape[1])
    img = cv2.copyMakeBorder(cv2.resize(face, (w, h)), 12, 12, 12, 12, cv2.BORDER_CONSTANT, value=(245, 245, 245))
    return img, np.full(img.shape[:2], 255, np.uint8)


def plain_card(rng):
    img = np.full((CARD_H, CARD_W, 3), _color(rng, 0, 255), np.uint8)
    return img, _rounded_mask(CARD_W, CARD_H, 16)


def _mrz_lines(rng, n_lines, n_chars, first):
    chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<"
    lines = [first + "".join(chars[i] for i in rng.integers(0, 37, n_chars - len(first)))]
    lines += ["".join(chars[i] for i in rng.integers(0, 37, n_chars)) for _ in range(n_lines - 1)]
    return lines


def visa_page(rng, fonts, faces):
    """A visa-sticker or permit-like page, never an ID-1 card: a portrait beside printed fields on a
    patterned page and a machine-readable zone along the bottom (aspects 1.2-1.6, larger than a card),
    often stuck on the booklet page around it."""
    w = int(rng.choice([480, 520, 560]))
    h = int(w / rng.uniform(1.2, 1.6))
    img = _guilloche(rng, w, h, _color(rng, 185, 245))
    col = _color(rng, 0, 70)
    band = rng.random() < 0.5
    if band:
        cv2.rectangle(img, (0, 0), (w, int(h * 0.12)), _color(rng, 60, 200), -1)
    pw = int(w * rng.uniform(0.2, 0.27))
    ph = int(pw * rng.uniform(1.2, 1.35))
    mrz_h = int(h * 0.2)
    left = rng.random() < 0.75
    px = int(rng.uniform(12, 28)) if left else w - pw - int(rng.uniform(12, 28))
    py = int(h * 0.14) + int(rng.uniform(0, 10))
    py = min(py, h - mrz_h - ph - 4)
    _paste(img, _portrait(rng, faces, pw, ph), px, py)
    pen = Pen(img, fonts, rng)
    title = ["VISA", "VISA  签证", "RESIDENCE PERMIT", "居留许可", "TRAVEL DOCUMENT", "PERMIT  许可证",
             "ENTRY PERMIT", "停留证件"][rng.integers(8)]
    pen.text((w * rng.uniform(0.05, 0.45), h * 0.02), title, h * rng.uniform(0.045, 0.07),
             (255, 255, 255) if band else col, "cjk")
    tx = px + pw + 16 if left else 16
    span = (w - pw - 40) / 2
    labels = ["Surname", "Given names", "Valid from", "Until", "Type", "Entries", "Number", "Date of birth",
              "Nationality", "Remarks", "Place of issue", "Duration"]
    rng.shuffle(labels)
    size = h * rng.uniform(0.03, 0.04)
    rows = int((h - mrz_h - py) / (size * 3.2))
    k = 0
    for r in range(max(2, rows)):
        for c in range(2 if rng.random() < 0.8 else 1):
            if k >= len(labels):
                break
            x, y = tx + c * span, py + r * size * 3.2
            pen.text((x, y), labels[k], size * 0.7, col, "latin")
            value = [LATIN_NAMES[rng.integers(len(LATIN_NAMES))], _date(rng, " "), _random_digits(rng, 8),
                     _random_name(rng)][rng.integers(4)]
            pen.text((x, y + size * 1.0), value, size * 1.1, col, "cjk" if value[0] >= "\u4e00" else "latin")
            k += 1
    mono = [f for f in fonts.latin if "Mono" in f] or fonts.latin
    n_chars = 44 if rng.random() < 0.6 else 36
    font = ImageFont.truetype(mono[rng.integers(len(mono))], max(10, int(w / n_chars * 1.55)))
    first = ["V<", "VD", "IR", "AR", "P<", "C<"][rng.integers(6)]
    lines = _mrz_lines(rng, 2 if rng.random() < 0.8 else 3, n_chars, first)
    y0 = h - mrz_h + int(mrz_h * 0.1)
    if rng.random() < 0.5:  # the zone's pale strip
        img2 = pen.image()
        cv2.rectangle(img2, (0, h - mrz_h), (w, h), _color(rng, 225, 255), -1)
        pen = Pen(img2, fonts, rng)
    for k, line in enumerate(lines):
        pen.draw.text((10, y0 + k * mrz_h * 0.85 / len(lines)), line, font=font, fill=(20, 20, 20))
    _specimen_mark(pen, rng, w, h)
    page = pen.image()
    if rng.random() < 0.5:  # the booklet page around the sticker
        m = [int(v) for v in rng.uniform(0.04, 0.18, 4) * [h, h, w, w]]
        page = cv2.copyMakeBorder(page, m[0], m[1], m[2], m[3], cv2.BORDER_CONSTANT, value=_color(rng, 200, 250))
        page = np.ascontiguousarray(page)
        sheet = _guilloche(rng, page.shape[1], page.shape[0], _color(rng, 190, 245))
        inner = np.zeros(page.shape[:2], np.uint8)
        inner[m[0]:m[0] + h, m[2]:m[2] + w] = 255
        page = np.where(inner[..., None] > 0, page, sheet)
    return page, np.full(page.shape[:2], 255, np.uint8)
