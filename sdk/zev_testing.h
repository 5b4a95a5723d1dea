/*
 * Test and demo hooks, built only into libzevoran_testing.so (the shipped libzevoran.so has none).
 * A test host that loads that library with dlopen reaches the kit's own clock, accelerometer, engine
 * and console through these functions. The kit never calls them itself, and an app has no use for them.
 */
#ifndef ZEV_TESTING_H
#define ZEV_TESTING_H

#include "zevoran_facedet_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The media clock that times an attempt: a clock moved only by these calls, or the system clock again. */
ZEV_EXPORT void zev_testing_set_media_time(double seconds);
ZEV_EXPORT void zev_testing_advance_media_time(double seconds);
ZEV_EXPORT void zev_testing_use_system_clock(void);

/* Accelerometer: scripted sources (each reading is pushed by hand), or the default source again
 * (the readings the app hands in through zevoran_sdk_settings.h, an upright phone without them,
 * or a replay file when one is set). */
ZEV_EXPORT void zev_testing_use_scripted_accelerometer(void);
ZEV_EXPORT void zev_testing_use_default_accelerometer(void);
/* Delivers one reading (x, y, z in g) or one error to the scripted source the manager watches;
 * 1 when a started source took it, else 0. Deliveries run on the main queue: see the next call. */
ZEV_EXPORT int zev_testing_push_acceleration(double x, double y, double z);
ZEV_EXPORT int zev_testing_push_accelerometer_error(const char* text);
/* Waits until the main queue has run everything queued on it. */
ZEV_EXPORT void zev_testing_wait_main_queue(void);

/* A stand-in for the engine functions the SDK calls; every entry must be set. NULL: the real engine.
 * Swap only while no run is started. */
typedef struct ZevTestingEngine {
    const char* (*get_version_number)(void);
    FACE_ENGINE_HANDLE (*initialize)(unsigned int flags, const char* model_path);
    int (*set_alive_type)(FACE_ENGINE_HANDLE handle, unsigned char type);
    int (*set_face_percent)(FACE_ENGINE_HANDLE handle, float min_percent, float max_percent);
    int (*silent_detect)(FACE_ENGINE_HANDLE handle, Image* frame, int rotation, Info* info, Quality* quality,
                         int unused);
    int (*silent_get_image)(FACE_ENGINE_HANDLE handle, int width, int flags, Image* image);
    int (*silent_release_image)(FACE_ENGINE_HANDLE handle, Image* image);
    int (*release)(FACE_ENGINE_HANDLE handle);
} ZevTestingEngine;
ZEV_EXPORT void zev_testing_set_engine(const ZevTestingEngine* engine);

/* Receives every console line (without its line feed) instead of standard error; NULL restores it. */
typedef void (*ZevTestingLineSink)(const char* line, void* context);
ZEV_EXPORT void zev_testing_set_console_sink(ZevTestingLineSink sink, void* context);

/* The engine seen from a replay tool (a program that feeds it recorded frames). */
/* The engine's timers (action budgets, face-lost limits, the card hold) follow the recording: `ms`
 * milliseconds since its first frame, until the next call. zev_testing_end_replay_time: the wall clock again. */
ZEV_EXPORT void zev_testing_set_replay_time_ms(double ms);
ZEV_EXPORT void zev_testing_end_replay_time(void);
/* Sees every successful inference of an embedded model, on the engine's thread: the model's name and
 * its first output as `count` floats (count 0 when that output is not float). NULL: none. Set it
 * before any inference runs. */
typedef void (*ZevTestingNetworkObserver)(const char* model, const float* values, int count, void* context);
ZEV_EXPORT void zev_testing_set_network_observer(ZevTestingNetworkObserver observer, void* context);
/* Receives every engine diagnostic line (without its line feed) instead of standard error; NULL
 * restores it. */
ZEV_EXPORT void zev_testing_set_engine_log_sink(ZevTestingLineSink sink, void* context);

/* Receives the kept JPEG that ends each detection loop, in place of the server verification;
 * NULL: the kit's own server verification again. */
typedef void (*ZevTestingJpegSink)(const unsigned char* jpeg, int size, void* context);
ZEV_EXPORT void zev_testing_set_verification_sink(ZevTestingJpegSink sink, void* context);

/* The verification request's time-out in seconds (10 unless set; 0 or less: 10 again). */
ZEV_EXPORT void zev_testing_set_verification_timeout(double seconds);
/* Waits until every HTTP request has finished and its callback has run on the main queue. */
ZEV_EXPORT void zev_testing_wait_network_idle(void);

/* Detection loops started since the library was loaded, and loops running now. */
ZEV_EXPORT long zev_testing_loops_started(void);
ZEV_EXPORT long zev_testing_loops_running(void);
/* Frames waiting in the liveness manager's queue (0 or 1). */
ZEV_EXPORT int zev_testing_queued_frames(void);

/* Stops any run, cancels HTTP requests, waits for the loops and queues to finish, and puts the
 * liveness manager back into the state of a new one (no credentials, not upright, clock and count at 0). */
ZEV_EXPORT void zev_testing_reset(void);
/* Ends the library's queue and network threads (before the test program exits); they start again on use. */
ZEV_EXPORT void zev_testing_shutdown(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEV_TESTING_H */
