// The shared library is assembled from the engine and SDK archives; this file only gives the
// target a source of its own.
