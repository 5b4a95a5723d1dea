#!/usr/bin/env bash
# The export check must fail on a library that exports test hooks, and name every one of them.
# Usage: check_refuses_hooks.sh CHECK_SCRIPT HOOKED_LIBRARY SYMBOL_LIST
set -uo pipefail
check="$1"
lib="$2"
list="$3"
out=$(bash "$check" "$lib" "$list")
status=$?
echo "$out"
if [[ $status -eq 0 ]]; then
  echo "FAIL: the export check passed a library that exports test hooks"
  exit 1
fi
for sym in _ZN17ZEVSilentAuthTool21setVerificationSenderESt10shared_ptrI21ZEVVerificationSenderE \
  _ZN17ZEVSilentAuthTool18verificationSenderEv _ZN17ZEVSilentAuthTool12loopsStartedEv \
  _ZN10ZEVManager15resetForTestingEv zev_testing_reset; do
  if ! grep -qxF "test hook exported: $sym" <<<"$out"; then
    echo "FAIL: not refused as a test hook: $sym"
    exit 1
  fi
done
if grep -q "_ZN10ZEVManager5startEv" <<<"$out"; then
  echo "FAIL: an allowed export was refused"
  exit 1
fi
echo "every test hook refused"
