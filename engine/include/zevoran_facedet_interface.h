/*
 * Zevoran face liveness engine: the flat function interface.
 *
 * One caller thread at a time: the engine keeps process-wide run state and takes no locks.
 * Buffers the engine hands out (Image.data of returned images, Text.data) are allocated by the
 * engine and must be given back through the matching release call.
 */
#ifndef ZEVORAN_FACEDET_INTERFACE_H
#define ZEVORAN_FACEDET_INTERFACE_H

/* An app that defines its own ZEV_EXPORT keeps it. */
#ifndef ZEV_EXPORT
#if defined(__GNUC__) || defined(__clang__)
#define ZEV_EXPORT __attribute__((visibility("default")))
#else
#define ZEV_EXPORT
#endif
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque engine handle (one backend object per handle). */
typedef void* FACE_ENGINE_HANDLE;

/* Return codes of the face functions (which function returns which: the table further down). */
enum {
    FACE_SUCCESS = 0,      /* success; on ZEVORAN_Face_AliveDetect: the whole action sequence is done */
    FACE_PROCESS = 1,      /* ZEVORAN_Face_AliveDetect: go on feeding frames */
    FACE_ONE_SUCCESS = 2,  /* ZEVORAN_Face_AliveDetect: one action done, the next one begins */
    FACE_NO_READY = -1,    /* ZEVORAN_Face_AliveDetect: no fitting face yet */
    FACE_ERROR_ACTION = -3,/* part of the code set; no road returns it */
    FACE_ERROR_NULL = -4   /* null handle or record, bad value, refused call, failure; on
                              ZEVORAN_Face_AliveDetect also no face (the silent road has its own) */
};

/* Further codes, each from the functions named. */
enum {
    FACE_ERROR_RELEASE = -2,       /* ZEVORAN_Face_Release: its closing log line failed (the handle is
                                      gone all the same); ZEVORAN_Face_SilentReleaseImage: null handle;
                                      ZEVORAN_ReleaseLog: no text to free */
    FACE_ERROR_NOT_JPEG = -5,      /* ZEVORAN_Silence_Edge: the picture is not a JPEG that decodes */
    FACE_ERROR_NO_FACE = -11,      /* ZEVORAN_Face_SilentDetect: no face; ZEVORAN_Silence_Edge: the face
                                      rectangle does not lie inside the picture */
    FACE_ERROR_LIGHT = -13,        /* ZEVORAN_Face_SilentDetect: too dark or too bright */
    FACE_ERROR_ALIVE_COUNT = -15,  /* ZEVORAN_Face_SetLivenessStatus: stopped with fewer than 5 alive
                                      frames (liveness is off all the same) */
    FACE_ERROR_MULTI_FACE = -16,   /* ZEVORAN_Face_SilentDetect: more than one face */
    FACE_ERROR_NO_LANDMARKS = -17, /* ZEVORAN_Face_SilentDetect: no landmark points */
    FACE_ERROR_DECODE = -100       /* ZEVORAN_Silence_Edge: the decoder or the check failed */
};

/* Return codes of ZEVORAN_IDcard_Detect. */
enum {
    IDCARD_FRONT_SUCCESS = 1,
    IDCARD_BACK_SUCCESS = 2,
    IDCARD_ERROR_NULL = -4
};

/* face_status bits of Info. */
enum {
    FACE_STATUS_NO_FACE = 0x01,
    FACE_STATUS_TOO_LARGE = 0x08,
    FACE_STATUS_TOO_SMALL = 0x10,
    FACE_STATUS_TOO_DARK = 0x20,
    FACE_STATUS_TOO_BRIGHT = 0x40,
    FACE_STATUS_OCCLUDED = 0x80
};

#define ZEVORAN_LANDMARK_COUNT 82

/* Bytes the output buffer of ZEVORAN_Face_Encode must hold for a frame of this size: the frame's own
 * pixel bytes plus room for the JPEG headers of very small frames. */
#define ZEVORAN_ENCODE_CAPACITY(width, height) ((size_t)(width) * (size_t)(height) * 4u + 1024u)

/*
 * Frame and image record.
 * Input frames: `data` holds `height` rows of `width` pixels, 4 bytes each (blue, green, red, alpha),
 * rows packed without padding; `size` must be at least width * height * 4.
 * Returned images: `data` holds `size` bytes of JPEG allocated by the engine.
 * Mirrored: the action and silent roads measure the x of every rectangle and point from the right edge.
 */
typedef struct Image {
    unsigned char* data;
    char name[256];
    float eye_center[2];
    float mouth_top[2];
    float face_rect[4];                          /* x, y, width, height */
    float key_points[ZEVORAN_LANDMARK_COUNT][2]; /* x, y */
    int height;
    int width;
    int channels;
    int size;
    int type;                                    /* ZEVORAN_Silence_Edge's verdict: 1 live, 0 not live */
} Image;

/* Per-frame face report; the frame functions clear it before filling it. */
typedef struct Info {
    float face_rect[4];
    float left_eye[2];
    float right_eye[2];
    short land_mark[256];   /* x, y pairs truncated toward zero */
    short land_mark_count;
    short face_status;      /* FACE_STATUS_* bits */
    int collected_image_count;
    int processed_image_count;
    int alive_action;       /* 0 blink, 1 shake left, 2 shake right, 3 nod, 4 mouth */
    int error_action;
    int multi_face;
    float debug[3];         /* presence scores: mouth, left eye, right eye */
} Info;

/* Silent-road measures, in full-frame pixels of the mirrored frame. */
typedef struct Quality {
    int face_x;
    int face_y;
    int face_w;
    int face_h;
    float brightness;
    float bright_score;
    int blur;           /* sharpness class 0 to 4, -1 when not rated */
    float face_percent; /* face box area / frame area */
} Quality;

/* Status-log export record. `data` is not NUL-terminated. */
typedef struct Text {
    unsigned char* data;
    char name[256];
    int len;
} Text;

/* Identity-card result: 532 bytes, zeroed by every ZEVORAN_IDcard_Detect call. */
typedef struct IDcard {
    float card_rect[4];
    short card_flag;    /* 4 when a card side is reported */
    char reserved[514];
} IDcard;

/*
 * What each function returns:
 *   ZEVORAN_Face_GetVersionNumber     the version text "3.3.0"
 *   ZEVORAN_Face_Initialize           a handle; NULL when the engine cannot be opened
 *   ZEVORAN_Face_Release              FACE_SUCCESS, FACE_ERROR_NULL, FACE_ERROR_RELEASE
 *   ZEVORAN_Face_SetFacePercent, ZEVORAN_Face_SetFaceFrame, ZEVORAN_Face_SetAliveType,
 *   ZEVORAN_Face_SetLostTime, ZEVORAN_Face_SetCheckMask
 *                                     FACE_SUCCESS, FACE_ERROR_NULL
 *   ZEVORAN_Face_SetLivenessStatus    FACE_SUCCESS, FACE_ERROR_NULL, FACE_ERROR_ALIVE_COUNT
 *   ZEVORAN_Face_AliveDetect          FACE_SUCCESS, FACE_PROCESS, FACE_ONE_SUCCESS, FACE_NO_READY,
 *                                     FACE_ERROR_NULL
 *   ZEVORAN_Face_GetCollectedImages, ZEVORAN_Face_GetProcessedImages
 *                                     the number of records written; FACE_ERROR_NULL
 *   ZEVORAN_Face_ReleaseImage         FACE_SUCCESS, FACE_ERROR_NULL
 *   ZEVORAN_Face_SilentDetect         FACE_SUCCESS, FACE_ERROR_NULL, FACE_ERROR_NO_FACE, FACE_ERROR_LIGHT,
 *                                     FACE_ERROR_MULTI_FACE, FACE_ERROR_NO_LANDMARKS
 *   ZEVORAN_Face_SilentGetImage       FACE_SUCCESS, FACE_ERROR_NULL
 *   ZEVORAN_Face_SilentReleaseImage   FACE_SUCCESS, FACE_ERROR_NULL, FACE_ERROR_RELEASE
 *   ZEVORAN_Silence_Edge              FACE_SUCCESS, FACE_ERROR_NULL, FACE_ERROR_NOT_JPEG, FACE_ERROR_NO_FACE,
 *                                     FACE_ERROR_DECODE; the verdict in Image.type
 *   ZEVORAN_IDcard_SetFrame, ZEVORAN_IDcard_GetImage
 *                                     FACE_SUCCESS, IDCARD_ERROR_NULL
 *   ZEVORAN_IDcard_Detect             IDCARD_FRONT_SUCCESS, IDCARD_BACK_SUCCESS, IDCARD_ERROR_NULL
 *   ZEVORAN_IDcard_ReleaseImage       FACE_SUCCESS
 *   ZEVORAN_GetLog                    FACE_SUCCESS, FACE_ERROR_NULL
 *   ZEVORAN_ReleaseLog                FACE_SUCCESS, FACE_ERROR_RELEASE
 *   ZEVORAN_Face_GetLog               FACE_SUCCESS, FACE_ERROR_NULL
 *   ZEVORAN_Face_Encode               the JPEG's length; 0 on failure
 */

/* Lifecycle */
ZEV_EXPORT const char* ZEVORAN_Face_GetVersionNumber(void);
ZEV_EXPORT FACE_ENGINE_HANDLE ZEVORAN_Face_Initialize(unsigned int flags, const char* model_path);
ZEV_EXPORT int ZEVORAN_Face_Release(FACE_ENGINE_HANDLE handle);

/* Run set-up */
ZEV_EXPORT int ZEVORAN_Face_SetFacePercent(FACE_ENGINE_HANDLE handle, float min_percent, float max_percent);
ZEV_EXPORT int ZEVORAN_Face_SetFaceFrame(FACE_ENGINE_HANDLE handle, float x, float y, float width, float height);
ZEV_EXPORT int ZEVORAN_Face_SetAliveType(FACE_ENGINE_HANDLE handle, unsigned char type);
ZEV_EXPORT int ZEVORAN_Face_SetLostTime(FACE_ENGINE_HANDLE handle, unsigned char seconds);

/* Action liveness */
ZEV_EXPORT int ZEVORAN_Face_AliveDetect(FACE_ENGINE_HANDLE handle, Image* frame, int rotation, Info* info, int unused);
/* Kept pictures are handed out as JPEG `width` pixels wide (below 1: their own size), at most
 * ZEVORAN_MAX_IMAGE_SIDE pixels on either side: a larger width, or one that would make the picture
 * taller than that, gives the largest picture within the bound, in proportion. The same holds for
 * ZEVORAN_IDcard_GetImage. */
#define ZEVORAN_MAX_IMAGE_SIDE 4096
ZEV_EXPORT int ZEVORAN_Face_GetCollectedImages(FACE_ENGINE_HANDLE handle, int width, int max_count, Image* images);
ZEV_EXPORT int ZEVORAN_Face_GetProcessedImages(FACE_ENGINE_HANDLE handle, int width, int max_count, Image* images);
ZEV_EXPORT int ZEVORAN_Face_ReleaseImage(FACE_ENGINE_HANDLE handle, Image* image);

/* Silent road and single-image check */
ZEV_EXPORT int ZEVORAN_Face_SilentDetect(FACE_ENGINE_HANDLE handle, Image* frame, int rotation, Info* info,
                                         Quality* quality, int unused);
ZEV_EXPORT int ZEVORAN_Face_SilentGetImage(FACE_ENGINE_HANDLE handle, int width, int flags, Image* image);
ZEV_EXPORT int ZEVORAN_Face_SilentReleaseImage(FACE_ENGINE_HANDLE handle, Image* image);
ZEV_EXPORT int ZEVORAN_Silence_Edge(FACE_ENGINE_HANDLE handle, Image* jpeg);

/* Identity card (no handle) */
ZEV_EXPORT int ZEVORAN_IDcard_SetFrame(float x, float y, float width, float height);
ZEV_EXPORT int ZEVORAN_IDcard_Detect(Image* frame, int unused, IDcard* card, int flags);
ZEV_EXPORT int ZEVORAN_IDcard_GetImage(Image* image, int width); /* bound: ZEVORAN_MAX_IMAGE_SIDE */
ZEV_EXPORT int ZEVORAN_IDcard_ReleaseImage(Image* image);

/* Status log */
ZEV_EXPORT int ZEVORAN_GetLog(Text* text);
ZEV_EXPORT int ZEVORAN_ReleaseLog(Text* text);

#ifdef __cplusplus
} /* extern "C" */

/*
 * These four are exported under their C++ (type-encoded) names; callers link against those,
 * so they are only reachable from C++.
 */
ZEV_EXPORT int ZEVORAN_Face_SetLivenessStatus(void* handle, int status);
ZEV_EXPORT int ZEVORAN_Face_SetCheckMask(void* handle, int mask);
ZEV_EXPORT int ZEVORAN_Face_GetLog(void* handle, char* buffer, unsigned int* length);
/*
 * Encodes a 4-byte frame, turned by `rotation` degrees and mirrored, as a JPEG (quality 95) into
 * `output`, which must hold ZEVORAN_ENCODE_CAPACITY(frame->width, frame->height) bytes. Returns the
 * JPEG's length, or 0 with nothing written when the frame is missing or unreadable or the JPEG would
 * not fit that bound.
 */
ZEV_EXPORT int ZEVORAN_Face_Encode(Image* frame, int rotation, char* output);
#endif

#endif /* ZEVORAN_FACEDET_INTERFACE_H */
