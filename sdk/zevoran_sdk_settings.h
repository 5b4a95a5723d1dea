/*
 * Settings of the verification SDK that an app makes outside the host's properties: where the
 * verification server is and which certificate authorities to trust for it, where the kit's files
 * go, the screen size, the accelerometer readings for the upright check, and where the engine's
 * diagnostic lines and the kit's own log lines go. Every call may be made from any thread, before
 * or during a run.
 */
#ifndef ZEVORAN_SDK_SETTINGS_H
#define ZEVORAN_SDK_SETTINGS_H

#include "zevoran_facedet_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the setters: the value was taken, or it was refused and the setting stays as it was. */
#define ZEVORAN_SDK_OK 0
#define ZEVORAN_SDK_BAD_VALUE (-1)

/* The verification server's base address: an https origin, "https://host" or "https://host:port"
 * (no path). 0 when set; -1 when refused (the address stays as it was). NULL or "" clears it. There
 * is no built-in address: without one every verification ends with event 3001. */
ZEV_EXPORT int ZEVORAN_SDK_SetServerAddress(const char* origin);

/* A PEM file of the certificate authorities to trust for the verification server (they replace the
 * system's store); NULL or "" returns to the system's store. Certificate and host-name checks are
 * always made. 0 when set; -1 when the file cannot be read or holds no certificate, e.g. a folder
 * (the setting stays as it was). */
ZEV_EXPORT int ZEVORAN_SDK_SetCAFile(const char* pem_path);

/* The app's documents folder, where the kit's log file "zevoran_log.txt" and the "aliveLog" folder
 * go (made with mode 0700 when first needed). The default is
 * $XDG_DATA_HOME/zevoran/<program name>/Documents (~/.local/share/... without XDG_DATA_HOME);
 * NULL or "" returns to it. 0 when set; -1 when refused (the setting stays as it was): a relative
 * path, a path of PATH_MAX bytes or more, or one that names an existing file or link rather than a
 * folder. */
ZEV_EXPORT int ZEVORAN_SDK_SetDocumentsDirectory(const char* path);

/* The screen size in points (default 375 x 812), by which the face rectangle that the engine wrapper
 * reports ("faceRect" of its detection result) is scaled from frame pixels. 0 when set; -1 when
 * refused (the size stays as it was): a width or height that is 0 or less, or not a finite number. */
ZEV_EXPORT int ZEVORAN_SDK_SetScreenSize(double width_points, double height_points);

/* The accelerometer behind the upright check. During a run, while the last reading's y is above
 * -0.85 g (the top of the phone not up), every camera frame raises event 2008 instead of being
 * analysed.
 *   ZEVORAN_SDK_ACCELEROMETER_NONE (the default): the device has no sensor; the phone counts as
 *     upright from the start of every run.
 *   ZEVORAN_SDK_ACCELEROMETER_APP: the app hands in its sensor's readings with
 *     ZEVORAN_SDK_PushAccelerometerReading; until the first one arrives the phone counts as not
 *     upright, and afterwards the last reading holds (also across runs, and across a switch to
 *     ZEVORAN_SDK_ACCELEROMETER_NONE and back).
 * Either may be chosen at any time; a running run follows at once. 0 when set; -1 for another
 * value (the choice stays as it was). */
#define ZEVORAN_SDK_ACCELEROMETER_NONE 0
#define ZEVORAN_SDK_ACCELEROMETER_APP 1
ZEV_EXPORT int ZEVORAN_SDK_SetAccelerometer(int source);

/* One reading of the device's accelerometer: the acceleration along the device's x, y and z axes in
 * units of gravity (g), as the platform's motion sensor reports it (a phone held upright, top up,
 * reads about y = -1; lying flat, about z = -1). Hand them in as they come, e.g. every 0.1 to 0.5
 * seconds, from any thread. The first reading chooses ZEVORAN_SDK_ACCELEROMETER_APP. 0 when a run
 * took the reading; 1 when no run is started (the reading is dropped, as a sensor nobody watches
 * delivers nothing). A reading that is not a number counts as not upright. */
ZEV_EXPORT int ZEVORAN_SDK_PushAccelerometerReading(double x, double y, double z);

/* Where the engine's diagnostic lines go (about 40 lines a frame, each
 * "[function] [file:line] message" ending with a line feed):
 *   ZEVORAN_SDK_ENGINE_LOG_STDERR (the default): standard error; `handler` must be NULL.
 *   ZEVORAN_SDK_ENGINE_LOG_HANDLER: `handler` is called with each line (NUL-terminated, with its line
 *     feed) and `context`, on the thread that runs the engine, one line at a time. It must not call
 *     this function.
 *   ZEVORAN_SDK_ENGINE_LOG_OFF: no line is made at all; `handler` must be NULL.
 * Once this returns, the handler given before is no longer called. 0 when set; -1 for another
 * destination, a handler missing for ZEVORAN_SDK_ENGINE_LOG_HANDLER or given for another
 * destination (the setting stays as it was). */
typedef void (*ZEVORAN_SDK_EngineLogHandler)(const char* line, void* context);
#define ZEVORAN_SDK_ENGINE_LOG_STDERR 0
#define ZEVORAN_SDK_ENGINE_LOG_HANDLER 1
#define ZEVORAN_SDK_ENGINE_LOG_OFF 2
ZEV_EXPORT int ZEVORAN_SDK_SetEngineLog(int destination, ZEVORAN_SDK_EngineLogHandler handler, void* context);

/* The kit's own lines on standard error, beside the engine's above:
 *   ZEVORAN_SDK_LOG_OFF: none at all.
 *   ZEVORAN_SDK_LOG_RESULTS (the default): one line for each judged frame with the engine's result
 *     ("引擎库检测结果为:%d"), and the few failures that reach no event (an accelerometer error).
 *   ZEVORAN_SDK_LOG_ERRORS: also the kit's "ERROR|" lines.
 *   ZEVORAN_SDK_LOG_DEBUG: also its "DEBUG|" lines.
 * With `to_file` 1, each "ERROR|" and "DEBUG|" line that the level lets through is also appended,
 * with its time, to "zevoran_log.txt" in the documents folder; 0 keeps the file out. 0 when set; -1
 * for another level or a `to_file` other than 0 or 1 (the setting stays as it was). */
#define ZEVORAN_SDK_LOG_OFF (-1)
#define ZEVORAN_SDK_LOG_RESULTS 0
#define ZEVORAN_SDK_LOG_ERRORS 1
#define ZEVORAN_SDK_LOG_DEBUG 4
ZEV_EXPORT int ZEVORAN_SDK_SetLog(int level, int to_file);

#ifdef __cplusplus
}
#endif

#endif /* ZEVORAN_SDK_SETTINGS_H */
