// Marks the SDK classes and constants that the shared library exports, and the members of exported
// classes that stay inside the library (seams for tests and demos, internal steps).
#pragma once

#ifndef ZEV_EXPORT
#if defined(__GNUC__) || defined(__clang__)
#define ZEV_EXPORT __attribute__((visibility("default")))
#else
#define ZEV_EXPORT
#endif
#endif

#ifndef ZEV_HIDDEN
#if defined(__GNUC__) || defined(__clang__)
#define ZEV_HIDDEN __attribute__((visibility("hidden")))
#else
#define ZEV_HIDDEN
#endif
#endif
