"""Real screen replays (`replay_dev` of the shared datasets): each source is one person, live and
replayed on a screen, so that holding a source out holds out its person, its room, its camera and
its screen together.

  laptop    a phone filming the man live, and filming a laptop screen that plays him (upright video)
  phone     a webcam in a back-lit room: the man live, and a phone held up to it showing him
  crops_a   tight face crops of another man, live and replayed on a phone screen
  crops_b   the same for a third man

Video frames are taken every VIDEO_STEP-th frame; their face rectangle is the one the kit's own
silent road keeps (OpenCV's cascade misses half of the faces on the laptop's screen), found once and
cached by sources.all_entries. A crop is the face itself, so its rectangle is the whole crop and it
is framed on black, as a crop shows nothing around the face.
"""
import glob
import os

import cv2

import common

VIDEOS = {"laptop": ("laptop_live.mp4", "laptop_replay.mp4"), "phone": ("phone_live.webm", "phone_replay.webm")}
CROPS = ("crops_a", "crops_b")
GROUPS = tuple(VIDEOS) + CROPS
VIDEO_STEP = 3


def root():
    return os.path.join(common.datasets_dir(), "replay_dev")


def is_replay_group(group):
    return group in GROUPS


_frames = {}


def _video_frame(path, index):
    """Frame `index` of a clip; a clip is read once per process and its sampled frames kept."""
    if path not in _frames:
        _frames[path] = common.sampled_frames(path, VIDEO_STEP)
    return _frames[path][index]


_road = None


def kit_face(bgr):
    """The face box the kit's silent road keeps for a picture, in its pixels, or None."""
    global _road
    if _road is None:
        import kit_road
        _road = kit_road.KitRoad()
    rect = _road.face_in(bgr)
    return None if rect is None else [float(v) for v in rect]


def close_road():
    """Releases the engine kit_face opened, so that no forked worker inherits it."""
    if _road is not None:
        _road.close()


def _video_count(path):
    cap = cv2.VideoCapture(path)
    n = 0
    while cap.grab():
        n += 1
    return n


def entries(make_entry):
    """Entries of every replay source present (none when the folder is absent); `make_entry(key,
    group, label, loader, rect, finder=...)` builds one (sources.Entry). Video frames carry no
    rectangle yet, only how to find it."""
    out = []
    base = root()
    if not os.path.isdir(base):
        return out
    for group, names in VIDEOS.items():
        for label, name in zip((1, 0), names):
            path = os.path.join(base, name)
            if not os.path.exists(path):
                continue
            for i in range(0, _video_count(path), VIDEO_STEP):
                key = "replay_dev/%s/%05d" % (name, i)
                out.append(make_entry(key, group, label, lambda p=path, i=i: _video_frame(p, i), None,
                                      finder=("kit:" + key, kit_face)))
    for group in CROPS:
        for label, kind in ((1, "live"), (0, "replay")):
            files = glob.glob(os.path.join(base, group, kind, "*.jpg"))
            for path in sorted(files, key=lambda p: int(os.path.splitext(os.path.basename(p))[0])):
                picture = cv2.imread(path, cv2.IMREAD_COLOR)
                if picture is None:
                    continue
                h, w = picture.shape[:2]
                out.append(make_entry("replay_dev/%s/%s/%s" % (group, kind, os.path.basename(path)), group, label,
                                      lambda p=path: cv2.imread(p, cv2.IMREAD_COLOR), (0.0, 0.0, float(w), float(h))))
    return out
