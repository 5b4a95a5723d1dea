// Marks the SDK classes and constants that the shared library exports.
#pragma once

#ifndef ZEV_EXPORT
#if defined(__GNUC__) || defined(__clang__)
#define ZEV_EXPORT __attribute__((visibility("default")))
#else
#define ZEV_EXPORT
#endif
#endif
