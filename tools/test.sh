#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Usage: tools/test.sh [--asan|--tsan] [ctest options]
# (e.g. -L '^engine$' for the engine's tests only).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=()
case "${1:-}" in
  --asan | --tsan) mode=("$1"); shift ;;
esac
tools/install-deps.sh
tools/build.sh "${mode[@]}"
# ZEV_FETCHED_DATA points the tests at another folder of fetched data (an empty one: as on a machine
# that could not fetch it); only the default folder is filled here.
if [[ -z "${ZEV_FETCHED_DATA:-}" ]]; then
  tests/fetch-test-data.sh || echo "public test photos not fetched: the tests that need them skip"
fi
dir=build
case "${mode[0]:-}" in
  --asan) dir=build-asan ;;
  --tsan) dir=build-tsan ;;
esac
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp}"
# The test programs run side by side: one OpenCV worker thread each instead of a pool per process.
export OPENCV_FOR_THREADS_NUM="${OPENCV_FOR_THREADS_NUM:-1}"
if [[ "$dir" != build ]]; then
  # Model-quality evaluations (recall, landmark error, pose over a video) compute the same figures
  # in every build; under the sanitizers they only cost time. The 1,000-frame soaks stay.
  export GTEST_FILTER="${GTEST_FILTER:--DlibPhotos.*:RealFaces.GroupPhotos*:FaceTracker.FrontalVideo*:FaceTracker.StillFaces*:FaceTracker.PointError*}"
fi
jobs=$(nproc 2>/dev/null || echo 2)
if ! ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"; then
  [[ "$dir" == build-asan ]] || exit 1
  tools/rerun-tracer-crashes.sh "$dir" -j"$jobs" "$@"
fi
