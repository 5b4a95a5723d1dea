#!/usr/bin/env bash
# Checks the shared library's dynamic symbol table: every required name is defined, and nothing
# is exported that does not match an allowed pattern.
set -euo pipefail
lib="$1"
list="$2"
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)
status=0
while read -r kind value; do
  [[ -z "$kind" || "$kind" == \#* ]] && continue
  if [[ "$kind" == "require" ]] && ! grep -qxF "$value" <<<"$defined"; then
    echo "missing export: $value"
    status=1
  fi
done <"$list"
patterns=$(awk '$1 == "allow" || $1 == "require" {print $2}' "$list")
while read -r sym; do
  [[ -z "$sym" ]] && continue
  ok=0
  while read -r pattern; do
    # shellcheck disable=SC2053
    if [[ "$sym" == $pattern ]]; then ok=1; break; fi
  done <<<"$patterns"
  if [[ $ok == 0 ]]; then
    echo "unexpected export: $sym"
    status=1
  fi
done <<<"$defined"
[[ $status == 0 ]] && echo "exports ok ($(wc -l <<<"$defined") symbols)"
exit $status
