#!/usr/bin/env bash
# A picture tool (zevoran_silent, zevoran_action) given pictures that do not decode: each is named on
# standard error and skipped; a folder with nothing readable is an error with exit 2. Standard output
# holds the CSV rows alone.
#   unreadable_input_test.sh TOOL PICTURE   (PICTURE: any readable picture)
set -u
tool="$1"
picture="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/broken" "$work/mixed"
echo "not a picture" > "$work/broken/a.jpg"
echo "not a picture" > "$work/mixed/a.jpg"
cp "$picture" "$work/mixed/b.jpg"
failures=0

# expect NAME EXIT_CODE PATTERN INPUT: runs the tool on INPUT, checks its exit code and that its
# standard error matches the extended regular expression PATTERN.
expect() {
  local name="$1" code="$2" pattern="$3" input="$4"
  "$tool" "$input" --out "$work/out" --engine-log "$work/engine.log" >"$work/stdout" 2>"$work/stderr"
  local got=$?
  if [[ $got -ne $code ]]; then
    echo "FAIL $name: exit $got, expected $code; stderr: $(cat "$work/stderr")"
    failures=$((failures + 1))
  elif ! grep -Eq -- "$pattern" "$work/stderr"; then
    echo "FAIL $name: the output does not match /$pattern/:"
    cat "$work/stdout" "$work/stderr"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "one undecodable picture is named" 2 "cannot read picture $work/broken/a.jpg \(skipped\)" "$work/broken/a.jpg"
expect "nothing readable is an error" 2 "no frame could be read from $work/broken" "$work/broken"
expect "a missing file is named" 2 "no such file or folder: $work/missing.jpg" "$work/missing.jpg"
expect "the unreadable picture of a folder is named" 0 "cannot read picture $work/mixed/a.jpg \(skipped\)" "$work/mixed"
if ! grep -Eq "^0,b\.jpg," "$work/stdout" || grep -q "a.jpg" "$work/stdout"; then
  echo "FAIL the readable picture of the folder is not the one CSV row:"
  cat "$work/stdout"
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
