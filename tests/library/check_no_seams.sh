#!/usr/bin/env bash
# Checks every symbol of the unstripped library, hidden ones too: none of the testing library's
# probes, hooks or resets (engine/testing, sdk/testing, sdk/zev_testing*.cpp) may be in it.
# Usage: check_no_seams.sh LIBRARY
set -euo pipefail
lib="$1"
seams='zev::testing::|ForTesting\(|ActionRoadHooks|ScriptedHooks|run_fields\(|zev_testing_'
found=$(nm -C "$lib" | grep -E "$seams" | cut -c 20- | LC_ALL=C sort -u || true)
if [[ -n "$found" ]]; then
  echo "$found" | sed 's/^/test seam in the library: /'
  exit 1
fi
echo "no test seam among $(nm -C "$lib" | wc -l) symbols"
