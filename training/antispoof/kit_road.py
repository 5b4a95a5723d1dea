"""The kit's own road, called in the built library: a camera frame goes through the silent road
(ZEVORAN_Face_SilentDetect) a few times, and the kept frame comes back as the server receives it,
a JPEG 400 pixels wide with the face box in its pixels. Whatever the check is given in the field
is made here by the same code, so the samples carry the engine's mirroring, downscale, detector
and landmark box, and its JPEG.

Needs a build (`cmake --build build`); the library is build/libzevoran.so unless $ZEV_LIBRARY
names another. The engine writes a diagnostic line per step to standard error: while a frame goes
through, that descriptor is pointed at /dev/null.
"""
import ctypes
import os

import cv2
import numpy as np

import common

LANDMARKS = 82


class Image(ctypes.Structure):
    _fields_ = [("data", ctypes.POINTER(ctypes.c_ubyte)), ("name", ctypes.c_char * 256),
                ("eye_center", ctypes.c_float * 2), ("mouth_top", ctypes.c_float * 2),
                ("face_rect", ctypes.c_float * 4), ("key_points", (ctypes.c_float * 2) * LANDMARKS),
                ("height", ctypes.c_int), ("width", ctypes.c_int), ("channels", ctypes.c_int),
                ("size", ctypes.c_int), ("type", ctypes.c_int)]


class Info(ctypes.Structure):
    _fields_ = [("face_rect", ctypes.c_float * 4), ("left_eye", ctypes.c_float * 2),
                ("right_eye", ctypes.c_float * 2), ("land_mark", ctypes.c_short * 256),
                ("land_mark_count", ctypes.c_short), ("face_status", ctypes.c_short),
                ("collected_image_count", ctypes.c_int), ("processed_image_count", ctypes.c_int),
                ("alive_action", ctypes.c_int), ("error_action", ctypes.c_int), ("multi_face", ctypes.c_int),
                ("debug", ctypes.c_float * 3)]


class Quality(ctypes.Structure):
    _fields_ = [("face_x", ctypes.c_int), ("face_y", ctypes.c_int), ("face_w", ctypes.c_int),
                ("face_h", ctypes.c_int), ("brightness", ctypes.c_float), ("bright_score", ctypes.c_float),
                ("blur", ctypes.c_int), ("face_percent", ctypes.c_float)]


def library_path():
    return os.environ.get("ZEV_LIBRARY", os.path.join(common.REPO, "build", "libzevoran.so"))


class _Quiet:
    """Standard error pointed at /dev/null for the duration."""

    def __enter__(self):
        self.saved = os.dup(2)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 2)
        os.close(null)

    def __exit__(self, *exc):
        os.dup2(self.saved, 2)
        os.close(self.saved)


class Kept:
    """What the server receives: the kept JPEG's bytes, the picture they decode to and the face
    box in its pixels; `share` is the box width over the picture width, `steps` the silent-road
    calls it took."""

    def __init__(self, jpeg, picture, rect, steps):
        self.jpeg, self.picture, self.rect, self.steps = jpeg, picture, rect, steps
        self.share = rect[2] / picture.shape[1]


class KitRoad:
    def __init__(self, path=None):
        path = path or library_path()
        if not os.path.exists(path):
            raise SystemExit("missing %s: build the kit first (cmake --build build)" % path)
        lib = ctypes.CDLL(path)
        lib.ZEVORAN_Face_Initialize.restype = ctypes.c_void_p
        lib.ZEVORAN_Face_Initialize.argtypes = [ctypes.c_uint, ctypes.c_char_p]
        lib.ZEVORAN_Face_Release.argtypes = [ctypes.c_void_p]
        lib.ZEVORAN_Face_SetFacePercent.argtypes = [ctypes.c_void_p, ctypes.c_float, ctypes.c_float]
        lib.ZEVORAN_Face_SilentDetect.argtypes = [ctypes.c_void_p, ctypes.POINTER(Image), ctypes.c_int,
                                                  ctypes.POINTER(Info), ctypes.POINTER(Quality), ctypes.c_int]
        lib.ZEVORAN_Face_SilentGetImage.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(Image)]
        lib.ZEVORAN_Face_SilentReleaseImage.argtypes = [ctypes.c_void_p, ctypes.POINTER(Image)]
        lib.ZEVORAN_Silence_Edge.argtypes = [ctypes.c_void_p, ctypes.POINTER(Image)]
        self.lib = lib
        self.handle, self.percent = None, None
        self._black = np.zeros((120, 160, 3), np.uint8)

    def close(self):
        """Releases the engine (before a fork, so that no child inherits an open one)."""
        if self.handle is not None:
            with _Quiet():
                self.lib.ZEVORAN_Face_Release(self.handle)
            self.handle, self.percent = None, None

    def face_in(self, bgr, steps=3):
        """The face box the silent road keeps for a picture, in the picture's own pixels (the road
        mirrors and scales it), or None when no step is accepted."""
        kept = self.kept([bgr] * steps)
        if kept is None:
            return None
        s = bgr.shape[1] / kept.picture.shape[1]
        x, y, w, h = kept.rect
        return (bgr.shape[1] - (x + w) * s, y * s, w * s, h * s)

    def _open(self, min_percent, max_percent):
        handle = self.lib.ZEVORAN_Face_Initialize(0, None)
        if not handle:
            raise RuntimeError("the engine did not open")
        self.lib.ZEVORAN_Face_SetFacePercent(handle, min_percent, max_percent)
        return handle

    def _detect(self, handle, bgr):
        bgra = np.ascontiguousarray(cv2.cvtColor(bgr, cv2.COLOR_BGR2BGRA))
        record = Image()
        record.data = bgra.ctypes.data_as(ctypes.POINTER(ctypes.c_ubyte))
        record.height, record.width, record.channels = bgra.shape[0], bgra.shape[1], 4
        record.size = bgra.size
        info, quality = Info(), Quality()
        return self.lib.ZEVORAN_Face_SilentDetect(handle, ctypes.byref(record), 0, ctypes.byref(info),
                                                  ctypes.byref(quality), 0)

    def kept(self, frames, min_percent=0.45, max_percent=0.9):
        """Runs the engine, as the SDK opens it, over `frames` (BGR pictures) and returns the kept
        frame of the last accepted step as a `Kept`, or None when no step was accepted. One engine
        serves every call: two black frames first make its tracker lose any earlier face, so each
        call starts as a fresh engine does, with the detector."""
        lib = self.lib
        with _Quiet():
            key = (min_percent, max_percent)
            if self.handle is None or self.percent != key:
                if self.handle is not None:
                    lib.ZEVORAN_Face_Release(self.handle)
                self.handle, self.percent = self._open(*key), key
            else:
                for _ in range(2):
                    self._detect(self.handle, self._black)
            accepted = sum(self._detect(self.handle, bgr) == 0 for bgr in frames)
            if accepted == 0:
                return None
            out = Image()
            if lib.ZEVORAN_Face_SilentGetImage(self.handle, 400, 1, ctypes.byref(out)) != 0:
                return None
            jpeg = bytes(ctypes.cast(out.data, ctypes.POINTER(ctypes.c_ubyte * out.size)).contents)
            rect = tuple(float(v) for v in out.face_rect)
            lib.ZEVORAN_Face_SilentReleaseImage(self.handle, ctypes.byref(out))
        picture = cv2.imdecode(np.frombuffer(jpeg, np.uint8), cv2.IMREAD_COLOR)
        return Kept(jpeg, picture, rect, len(frames))

    def check(self, jpeg, rect):
        """The built library's own single-image check on JPEG bytes and a face rectangle:
        (result code, type written)."""
        lib = self.lib
        buf = (ctypes.c_ubyte * len(jpeg)).from_buffer_copy(jpeg)
        record = Image()
        record.data = ctypes.cast(buf, ctypes.POINTER(ctypes.c_ubyte))
        record.size = len(jpeg)
        for i, v in enumerate(rect):
            record.face_rect[i] = v
        record.type = -1
        with _Quiet():
            if self.handle is None:
                self.handle, self.percent = self._open(0.45, 0.9), (0.45, 0.9)
            code = lib.ZEVORAN_Silence_Edge(self.handle, ctypes.byref(record))
        return code, record.type
