#!/usr/bin/env bash
# Fuzzes the kit's parsers of outside input with libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on), each target for the given number of seconds:
#   crypto_parsers        the strict Base64 decoder and the RSA key header strips
#   property              host property values, through the liveness manager
#   http_answer           the verification server's answer: the network tool's JSON reading and its event
#   jpeg_decode           the engine's JPEG decoder
#   frame_input           camera frame records: the engine's frame checks and conversion, the frame encoder
#   accelerometer_replay  accelerometer replay files
#   verify_server_http    the loopback verification server: request head, body length, and the whole request through its service
# Usage: tools/fuzz.sh [seconds] [target ...]   (default 60 s, every target in turn)
# Needs Debian's clang and libclang-rt-14-dev. Builds into build-fuzz/ (ZEV_FUZZ_JOBS parallel
# jobs, default 3). The committed seeds in tests/fuzz/corpus/<target>/ are only read; new inputs go
# to build-fuzz/corpus/<target>/, findings to build-fuzz/<target>-crash-* (and -timeout-, -oom-),
# each run's log to build-fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
all=(crypto_parsers property http_answer jpeg_decode frame_input accelerometer_replay verify_server_http)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "$0: seconds must be a whole number above 0, not $seconds" >&2; exit 2; }
for target in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $target "* ]] || { echo "$0: no fuzz target $target (targets: ${all[*]})" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZEV_FUZZ=ON -DZEV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build build-fuzz -j"${ZEV_FUZZ_JOBS:-3}" --target "${targets[@]/%/_fuzz}"

# OpenCV keeps a few set-up allocations for the life of the process (tests/lsan.supp).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export OPENCV_FOR_THREADS_NUM=1

status=0
for target in "${targets[@]}"; do
  case "$target" in
    property | http_answer) max_len=8192 ;;
    jpeg_decode | frame_input) max_len=65536 ;;
    verify_server_http) max_len=20000 ;;
    *) max_len=4096 ;;
  esac
  mkdir -p "build-fuzz/corpus/$target"
  options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="build-fuzz/$target-")
  [[ -f "tests/fuzz/$target.dict" ]] && options+=(-dict="tests/fuzz/$target.dict")
  # The engine writes a diagnostic line per call; only the fuzzer's own lines go to the log.
  if "build-fuzz/tests/fuzz/${target}_fuzz" "${options[@]}" "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" \
       >"build-fuzz/$target.log" 2>&1; then
    verdict="no finding"
  else
    verdict="FINDING (see build-fuzz/$target.log)"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$target.log" | grep -o '[0-9]*$' || echo "?")
  echo "$target: $runs runs in $seconds s, $verdict"
done
exit $status
