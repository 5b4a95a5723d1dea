/*
 * Defines the exported version number and text from the three version macros; e.g. major 1, minor
 * 0 gives 1.0.
 */
#include "zevoran_framework_version.h"

// Two levels, so the macro's value rather than its name becomes text.
#define ZEV_STR2(x) #x
#define ZEV_STR(x) ZEV_STR2(x)

extern "C" {
const double ZevoranVersionNumber = ZEVORAN_FRAMEWORK_VERSION_MAJOR + ZEVORAN_FRAMEWORK_VERSION_MINOR / 10.0;
const unsigned char ZevoranVersionString[] = ZEV_STR(ZEVORAN_FRAMEWORK_VERSION_MAJOR) "." ZEV_STR(
    ZEVORAN_FRAMEWORK_VERSION_MINOR) "." ZEV_STR(ZEVORAN_FRAMEWORK_VERSION_MICRO);
}
