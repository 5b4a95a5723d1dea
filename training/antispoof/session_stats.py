"""Per capture session and class, the photometric and framing statistics of NUAA's frames around
the face: what changes from one session to the other (light, white balance, gain, sharpness,
framing). Reads the frames in place; prints a table, stores nothing but the face cache.

  session_stats.py            all NUAA frames, by session and class
"""
import collections

import cv2
import numpy as np

import common
import sources


def face_stats(bgr, rect):
    x, y, w, h = (int(round(v)) for v in rect)
    face = bgr[max(0, y):y + h, max(0, x):x + w].astype(np.float32)
    gray = cv2.cvtColor(face.astype(np.uint8), cv2.COLOR_BGR2GRAY).astype(np.float32)
    small = cv2.resize(gray, (64, 64), interpolation=cv2.INTER_AREA)
    b, g, r = (face[..., k].mean() for k in range(3))
    full = cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY).astype(np.float32)
    # Gain noise: spread of a flat patch's residual after a 3x3 median, in the whole frame.
    resid = full - cv2.medianBlur(full.astype(np.uint8), 3).astype(np.float32)
    return dict(
        face_luma=gray.mean(), face_contrast=gray.std(), frame_luma=full.mean(),
        face_over_frame=gray.mean() / max(1.0, full.mean()),
        r_over_g=r / max(1.0, g), b_over_g=b / max(1.0, g),
        sharp_lap64=cv2.Laplacian(small, cv2.CV_32F).var(),
        noise=np.median(np.abs(resid)) * 1.4826,
        clipped_hi=(gray >= 250).mean() * 100, clipped_lo=(gray <= 5).mean() * 100,
        face_share=w / bgr.shape[1],
    )


def main():
    entries = [e for e in sources.all_entries(verbose=False) if e.group.startswith("nuaa:")]
    rows = collections.defaultdict(list)
    people = collections.defaultdict(set)
    for e in entries:
        key = (e.session, "live" if e.label == 1 else "print")
        rows[key].append(face_stats(e.picture(), e.rect))
        people[key].add(e.group)
    names = list(next(iter(rows.values()))[0].keys())
    print("| statistic | " + " | ".join("s%d %s (n=%d, %d people)" % (k[0], k[1], len(rows[k]), len(people[k]))
                                       for k in sorted(rows)) + " |")
    print("|---|" + "---|" * len(rows))
    for n in names:
        cells = []
        for k in sorted(rows):
            v = np.array([r[n] for r in rows[k]])
            cells.append("%.3g (%.3g-%.3g)" % (np.median(v), np.percentile(v, 10), np.percentile(v, 90)))
        print("| %s | %s |" % (n, " | ".join(cells)))


if __name__ == "__main__":
    main()
