"""Freely licensed material for the synthetic identity cards, split into a training and a test half.

Portraits come only from public-domain or MIT photos (skimage's astronaut and camera, the face-api
demo photos fetched by fetch_faces.sh); backgrounds from skimage's CC0 / public-domain pictures,
the same demo photos and procedural textures; text from Debian's CJK and Latin fonts. Fonts,
portraits and background photos of the test half never appear in training.
"""
import os

import cv2

HERE = os.path.dirname(os.path.abspath(__file__))
CACHE = os.environ.get("ZEV_MODEL_CACHE", os.path.join(HERE, "..", ".cache"))
SKIMAGE_DATA = "/usr/lib/python3/dist-packages/skimage/data"
HAAR = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml"

# (path, index inside a .ttc collection)
CJK_FONTS = {
    "train": [("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0),
              ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2),
              ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2)],
    "test": [("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0),
             ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2),
             ("/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", 2)],
}
LATIN_FONTS = {
    "train": ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
              "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
              "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
              "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"],
    "test": ["/usr/share/fonts/truetype/lato/Lato-Regular.ttf",
             "/usr/share/fonts/truetype/lato/Lato-Bold.ttf",
             "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
             "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"],
}

# Demo photos: which ones give portraits and backgrounds to which half.
FACE_API_SPLIT = {"train": [1, 2, 3, 4, 5], "test": [6]}
SKIMAGE_PORTRAITS = {"train": ["astronaut.png"], "test": ["camera.png"]}
SKIMAGE_BACKGROUNDS = {
    "train": ["brick.png", "grass.png", "coffee.png", "rocket.jpg", "hubble_deep_field.jpg", "coins.png",
              "chelsea.png"],
    "test": ["gravel.png", "horse.png", "retina.jpg"],
}
# More training backgrounds for the later recipe (public domain / CC0 / no known restrictions).
SKIMAGE_EXTRA_BACKGROUNDS = ["clock_motion.png", "cell.png", "ihc.png"]
SKIMAGE_PAGES = ["page.png", "text.png"]


def _read(path):
    img = cv2.imread(path, cv2.IMREAD_COLOR)
    if img is None:
        raise FileNotFoundError(path)
    return img


def face_api_photos(split):
    paths = [os.path.join(CACHE, "face-api", "demo", "sample%d.jpg" % i) for i in FACE_API_SPLIT[split]]
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        raise FileNotFoundError("run training/idcard/fetch_faces.sh first (missing %s)" % missing[0])
    return [_read(p) for p in paths]


def _face_crops(img, detector, min_size=140):
    """Head-and-shoulders crops (ID-photo framing) around each detected face."""
    gray = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)
    # Large faces only: on these photos the smaller detections are mostly false (badges, glasses).
    faces = detector.detectMultiScale(gray, scaleFactor=1.1, minNeighbors=5, minSize=(min_size, min_size))
    crops = []
    for (x, y, w, h) in faces:
        cx, cy = x + w / 2.0, y + h * 0.62
        ch = h * 2.1
        cw = ch * 0.78
        x0, y0 = int(cx - cw / 2), int(cy - ch / 2)
        x1, y1 = int(cx + cw / 2), int(cy + ch / 2)
        pad = max(0, -x0, -y0, x1 - img.shape[1], y1 - img.shape[0])
        padded = cv2.copyMakeBorder(img, pad, pad, pad, pad, cv2.BORDER_REPLICATE)
        crops.append(padded[y0 + pad:y1 + pad, x0 + pad:x1 + pad].copy())
    return crops


def portraits(split):
    detector = cv2.CascadeClassifier(HAAR)
    out = []
    for img in face_api_photos(split):
        out += _face_crops(img, detector)
    for name in SKIMAGE_PORTRAITS[split]:
        img = _read(os.path.join(SKIMAGE_DATA, name))
        crops = _face_crops(img, detector, min_size=60)
        out += crops if crops else [img]
    return out


def backgrounds(split, extra=False):
    names = SKIMAGE_BACKGROUNDS[split] + (SKIMAGE_EXTRA_BACKGROUNDS if extra and split == "train" else [])
    out = [_read(os.path.join(SKIMAGE_DATA, n)) for n in names]
    out += face_api_photos(split)
    return out


def pages():
    return [_read(os.path.join(SKIMAGE_DATA, n)) for n in SKIMAGE_PAGES]


def check():
    for split in ("train", "test"):
        for path, _ in CJK_FONTS[split]:
            assert os.path.exists(path), "install fonts (training/idcard/install-tool-deps.sh): " + path
        for path in LATIN_FONTS[split]:
            assert os.path.exists(path), path


if __name__ == "__main__":
    check()
    for split in ("train", "test"):
        p = portraits(split)
        print(split, "portraits", len(p), "backgrounds", len(backgrounds(split)))
        os.makedirs(os.path.join(CACHE, "idcard-preview"), exist_ok=True)
        for i, c in enumerate(p):
            cv2.imwrite(os.path.join(CACHE, "idcard-preview", "%s_face%02d.jpg" % (split, i)), c)
