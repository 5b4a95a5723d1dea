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
cmake -S . -B "$dir" -DZEV_SANITIZE="$sanitize" >/dev/null
cmake --build "$dir" -j"$jobs"
