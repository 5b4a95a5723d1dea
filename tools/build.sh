#!/usr/bin/env bash
# Configures and builds the kit. Usage: tools/build.sh [--asan|--tsan]
# Builds into build/, build-asan/ or build-tsan/ at the top of the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
sanitize=""
case "${1:-}" in
  --asan) dir=build-asan; sanitize=address ;;
  --tsan) dir=build-tsan; sanitize=thread ;;
  "") ;;
  *) echo "usage: $0 [--asan|--tsan]" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
extra=()
# Sanitizer builds only run the tests: no benchmarks, and the libraries and tools compiled as
# unity files (far fewer, larger compilations).
[[ -n "$sanitize" ]] && extra=(-DCMAKE_UNITY_BUILD=ON -DZEV_BUILD_BENCH=OFF)
cmake -S . -B "$dir" -DZEV_SANITIZE="$sanitize" "${extra[@]}" >/dev/null
cmake --build "$dir" -j"$jobs"
