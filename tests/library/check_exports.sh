#!/usr/bin/env bash
# Checks the shared library's dynamic symbol table: every required name is defined, no test hook is
# exported, and nothing is exported that does not match an allowed pattern.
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
forbidden=$(awk '$1 == "forbid" {print $2}' "$list")
matches_any() {
  local sym="$1" pattern
  while read -r pattern; do
    [[ -z "$pattern" ]] && continue
    # shellcheck disable=SC2053
    if [[ "$sym" == $pattern ]]; then return 0; fi
  done <<<"$2"
  return 1
}
while read -r sym; do
  [[ -z "$sym" ]] && continue
  if matches_any "$sym" "$forbidden"; then
    echo "test hook exported: $sym"
    status=1
  elif ! matches_any "$sym" "$patterns"; then
    echo "unexpected export: $sym"
    status=1
  fi
done <<<"$defined"
[[ $status == 0 ]] && echo "exports ok ($(wc -l <<<"$defined") symbols)"
exit $status
