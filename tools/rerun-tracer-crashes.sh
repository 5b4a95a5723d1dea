#!/usr/bin/env bash
# After a failed ctest run under the sanitizers. LeakSanitizer's stop-the-world tracer now and then
# crashes at process exit ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal
# error") after every test of the program has passed: a fault of the sanitizer runtime with threads
# still parked at exit, not a leak. When that is all that went wrong with every failed test, they
# run once more; anything else fails at once.
# Usage: tools/rerun-tracer-crashes.sh BUILD_DIR [ctest options]
set -euo pipefail
dir=$1
shift
failed="$dir/Testing/Temporary/LastTestsFailed.log"
log="$dir/Testing/Temporary/LastTest.log"
[[ -s "$failed" && -s "$log" ]] || exit 1
while IFS=: read -r _ name; do
  output=$(awk -v name="$name" '
    /^[0-9]+\/[0-9]+ Testing: / { inside = (substr($0, index($0, "Testing: ") + 9) == name) }
    inside' "$log")
  grep -q "Tracer caught signal" <<<"$output" || exit 1
  grep -q "LeakSanitizer has encountered a fatal error" <<<"$output" || exit 1
  grep -q '^\[  PASSED  \]' <<<"$output" || exit 1
  if grep -q '^\[  FAILED  \]' <<<"$output"; then exit 1; fi
done <"$failed"
echo "== LeakSanitizer's tracer crashed at exit after the tests had passed; once more: $(cut -d: -f2 "$failed" | tr '\n' ' ')"
ctest --test-dir "$dir" --output-on-failure --rerun-failed "$@"
