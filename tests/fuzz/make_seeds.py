#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/ (all but
crypto_parsers, whose seeds are made by hand). Every picture is synthetic. Run with Debian's
/usr/bin/python3 (python3-opencv, python3-numpy, python3-pil); the output is committed."""
import base64
import io
import json
import os
import struct

import cv2
import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def gradient(rows, cols):
    y, x = np.mgrid[0:rows, 0:cols]
    return np.dstack([(x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256]).astype(np.uint8)


def cv_encode(ext, picture, params=()):
    ok, data = cv2.imencode(ext, picture, list(params))
    assert ok, ext
    return data.tobytes()


def pil_jpeg(picture, mode="RGB", **options):
    out = io.BytesIO()
    Image.fromarray(picture).convert(mode).save(out, "JPEG", **options)
    return out.getvalue()


def with_sides(jpeg, width, height):
    data = bytearray(jpeg)
    at = 2
    while at + 9 < len(data):
        marker = data[at + 1]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            data[at + 5:at + 9] = struct.pack(">HH", height, width)
            return bytes(data)
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    raise ValueError("no frame header")


def with_orientation(jpeg, orientation):
    tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<HHHIHH", 1, 0x0112, 3, 1, orientation, 0) + b"\x00" * 4
    payload = b"Exif\x00\x00" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload + jpeg[2:]


def jpeg_seeds():
    colour = gradient(24, 32)
    baseline = cv_encode(".jpg", colour, (cv2.IMWRITE_JPEG_QUALITY, 95))
    write("jpeg_decode", "baseline_420.jpg", baseline)
    write("jpeg_decode", "progressive.jpg", cv_encode(".jpg", colour, (cv2.IMWRITE_JPEG_PROGRESSIVE, 1)))
    write("jpeg_decode", "restart_markers.jpg", cv_encode(".jpg", colour, (cv2.IMWRITE_JPEG_RST_INTERVAL, 1)))
    write("jpeg_decode", "optimised.jpg", cv_encode(".jpg", gradient(17, 9), (cv2.IMWRITE_JPEG_OPTIMIZE, 1)))
    write("jpeg_decode", "grey.jpg", cv_encode(".jpg", cv2.cvtColor(colour, cv2.COLOR_BGR2GRAY)))
    write("jpeg_decode", "subsampling_444.jpg", pil_jpeg(colour, subsampling=0, quality=90))
    write("jpeg_decode", "subsampling_422.jpg", pil_jpeg(colour, subsampling=1, quality=90))
    write("jpeg_decode", "cmyk.jpg", pil_jpeg(colour, mode="CMYK", quality=90))
    write("jpeg_decode", "exif_orientation_6.jpg", with_orientation(baseline, 6))
    write("jpeg_decode", "cut_in_scan.jpg", baseline[: len(baseline) * 2 // 3])
    write("jpeg_decode", "claims_32000x32000.jpg", with_sides(cv_encode(".jpg", gradient(16, 16)), 32000, 32000))
    write("jpeg_decode", "claims_4096x16.jpg", with_sides(cv_encode(".jpg", gradient(16, 16)), 4096, 16))
    write("jpeg_decode", "png.png", cv_encode(".png", gradient(8, 8)))
    write("jpeg_decode", "bmp.bmp", cv_encode(".bmp", gradient(4, 4)))
    write("jpeg_decode", "soi_eoi", b"\xff\xd8\xff\xd9")


def frame(width, height, size, rotation, flags, pixels):
    return struct.pack("<iiiiB", width, height, size, rotation, flags) + pixels


def frame_seeds():
    def bgra(rows, cols):
        return cv2.cvtColor(gradient(rows, cols), cv2.COLOR_BGR2BGRA).tobytes()

    write("frame_input", "8x6_turn90_mirror_encode", frame(8, 6, 8 * 6 * 4, 90, 7, bgra(6, 8)))
    write("frame_input", "16x12_turn270_encode", frame(16, 12, 16 * 12 * 4, 270, 5, bgra(12, 16)))
    write("frame_input", "5x3_mirror", frame(5, 3, 5 * 3 * 4, 0, 2, bgra(3, 5)))
    write("frame_input", "1x1_turn180", frame(1, 1, 4, 180, 7, bgra(1, 1)))
    write("frame_input", "one_byte_short", frame(4, 4, 63, 0, 7, bgra(4, 4)[:63]))
    write("frame_input", "int_max_sides", frame(2**31 - 1, 2**31 - 1, 2**31 - 1, 0, 7, bgra(2, 2)))
    write("frame_input", "negative_width", frame(-4, 4, 64, 0, 7, bgra(4, 4)))
    write("frame_input", "zero_height", frame(4, 0, 64, 0, 7, bgra(4, 4)))
    write("frame_input", "rotation_int_min", frame(3, 2, 24, -2**31, 7, bgra(2, 3)))


def property_seeds():
    set_property, other = "\x01", "\x00"
    write("property", "credentials", set_property + '{"appKey":"k","appSecret":"c2VjcmV0c2VjcmV0c2VjcmV0","requestId":"r1"}')
    write("property", "retry_true", set_property + '{"retry":true}')
    write("property", "retry_number", set_property + '{"retry":-0.5,"appKey":5}')
    write("property", "array", set_property + "[1,2,{\"a\":null}]")
    write("property", "other_key_array", other + "[[[[]]]]")
    write("property", "nested_at_limit", set_property + '{"a":' + "[" * 63 + "]" * 63 + "}")
    write("property", "nested_over_limit", other + "[" * 65 + "]" * 65)
    write("property", "escapes", set_property + '{"requestId":"a\\"[{\\u00e9\\ud83d\\ude00","appKey":"\\/"}')
    write("property", "repeated_names", set_property + '{"appKey":"a","appKey":"b"}')
    write("property", "not_json", set_property + "appKey=k")
    write("property", "bare_number", other + "42")


def answer_seeds():
    answers = {
        "live": '{"success":true,"data":{"code":0}}',
        "dark": '{"success":true,"data":{"code":500212}}',
        "refused": '{"success":false,"errorMsg":"x"}',
        "no_success": '{"errorMsg":"no success member"}',
        "code_text": '{"success":true,"data":{"code":"0"}}',
        "code_fraction": '{"success":true,"data":{"code":0.5}}',
        "code_too_large": '{"success":true,"data":{"code":4294967296}}',
        "error_not_text": '{"success":false,"errorMsg":5}',
        "array": '[{"success":true,"data":{"code":0}}]',
        "repeated_success": '{"success":false,"success":true,"data":{"code":0}}',
        "repeated_code": '{"success":true,"data":{"code":7,"code":0}}',
        "nested": '{"success":false,"errorMsg":null,"extra":[[[{"a":[1,2,{"b":{}}]}]]]}',
        "unicode": '{"success":false,"errorMsg":"\\u56fe\\u50cf\\ud83d\\ude00"}',
    }
    for name, body in answers.items():
        write("http_answer", name, body)


def accelerometer_seeds():
    write("accelerometer_replay", "upright", "# x y z\n0 -1 0\n0.02,-0.98,0.1\n\n")
    write("accelerometer_replay", "error_then_tilted", "error: sensor unavailable\r\n0.9 0.1 -0.3\r\n")
    write("accelerometer_replay", "unreadable", "1 2\n1 2 3 4\nnan 0 0\n1e999 0 0\n  \t# indented comment\n")
    write("accelerometer_replay", "no_final_newline", "-0.1 -0.9 0.2")


def http_seeds():
    requests = {
        "post": "POST /antispoofingApi/face/v8/faceVerify HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"app_key\":\"k\"}x",
        "get": "GET /health HTTP/1.0\r\nAccept: */*\r\n\r\n",
        "chunked": "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "two_lengths": "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
        "no_length": "POST / HTTP/1.1\r\nHost: a\r\n\r\n",
        "over_cap": "POST / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n",
        "bad_version": "GET / HTTP/2.0\r\n\r\n",
        "folded_header": "GET / HTTP/1.1\r\nX-A: 1\r\n continued\r\n\r\n",
        "unfinished": "POST / HTTP/1.1\r\nContent-Length: 5\r\n",
    }
    for name, text in requests.items():
        write("verify_server_http", name, text)
    # Whole requests: the check also sends each body, encrypted for its app "fuzz", as the content of
    # a request, so a body that is such content reaches the date, replay and photo checks.
    photo = base64.b64encode(cv_encode(".jpg", gradient(16, 16))).decode("ascii")
    photo = "\r\n".join(photo[i:i + 64] for i in range(0, len(photo), 64))
    bodies = {
        "content_with_photo": {"photo": photo, "trade_date": "20260101120000", "trans_id": "fuzz_r1"},
        "content_stale": {"photo": "AAAA", "trade_date": "20250101120000", "trans_id": "fuzz_r1"},
        "content_other_app": {"photo": "AAAA", "trade_date": "20260101120000", "trans_id": "other_r1"},
        "body": {"app_key": "fuzz", "data_content": "AAAAAAAAAAAAAAAAAAAAAA=="},
    }
    texts = {name: json.dumps(body, separators=(",", ":")) for name, body in bodies.items()}
    texts["content_repeated_member"] = ('{"photo":"AAAA","trade_date":"20260101120000","trans_id":"fuzz_r1",'
                                        '"trans_id":"fuzz_r2"}')
    texts["body_repeated_member"] = '{"app_key":"fuzz","app_key":"other","data_content":"AAAA"}'
    for name, text in texts.items():
        data = text.encode("utf-8")
        head = ("POST /antispoofingApi/face/v8/faceVerify HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(data))
        write("verify_server_http", name, head.encode("ascii") + data)


if __name__ == "__main__":
    jpeg_seeds()
    frame_seeds()
    property_seeds()
    answer_seeds()
    accelerometer_seeds()
    http_seeds()
