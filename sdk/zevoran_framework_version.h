// The framework's own version, exported for apps the way a framework announces itself: a number
// and a text. It is the version the adapter declares to the host.
#pragma once

#include "zev_export.h"

#define ZEVORAN_FRAMEWORK_VERSION_MAJOR 1
#define ZEVORAN_FRAMEWORK_VERSION_MINOR 0
#define ZEVORAN_FRAMEWORK_VERSION_MICRO 0

extern "C" {
ZEV_EXPORT extern const double ZevoranVersionNumber;           // 1.0
ZEV_EXPORT extern const unsigned char ZevoranVersionString[];  // "1.0.0"
}
