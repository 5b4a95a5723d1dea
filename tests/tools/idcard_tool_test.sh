#!/usr/bin/env bash
# The card tool on a rendered card picture: a region with a 0 in it or outside the frame is refused
# with a message, every frame line carries the road's wall time, and unreadable pictures are named
# (an error only when nothing could be read).
#   idcard_tool_test.sh TOOL PICTURE   (PICTURE: tests/data/idcard/front.jpg, 640 x 480)
set -u
tool="$1"
picture="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "not a picture" > "$work/broken.jpg"
failures=0

# expect NAME EXIT_CODE STREAM PATTERN -- ARGS...: runs the tool, checks its exit code and that
# STREAM (out or err) matches the extended regular expression PATTERN.
expect() {
  local name="$1" code="$2" stream="$3" pattern="$4"
  shift 5
  "$tool" --out "$work/out" "$@" >"$work/stdout" 2>"$work/stderr"
  local got=$?
  local text
  text="$(cat "$work/std$stream")"
  if [[ $got -ne $code ]]; then
    echo "FAIL $name: exit $got, expected $code; stderr: $(cat "$work/stderr")"
    failures=$((failures + 1))
  elif ! grep -Eq -- "$pattern" <<<"$text"; then
    echo "FAIL $name: std$stream does not match /$pattern/:"
    echo "$text"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "region with a 0 is refused" 2 err "--region 0,300,640,180: x, y, width and height must all be greater than 0" \
  -- --region 0,300,640,180 "$picture"
expect "region with a zero height is refused" 2 err "must all be greater than 0" -- --region 10,10,100,0 "$picture"
expect "negative region is refused" 2 err "must all be greater than 0" -- --region 10,-5,100,50 "$picture"
expect "region outside the frame is refused" 2 err "--region 600,10,100,50 does not lie inside frame front.jpg \(640x480\)" \
  -- --region 600,10,100,50 "$picture"
expect "region inside the frame is searched" 0 out "^0,front\.jpg,0\.0,[0-9]+\.[0-9]{2},-4,0,0,0,0$" \
  -- --region 10,10,300,200 "$picture"
expect "frame lines carry the wall time" 0 out "^frame,name,time_ms,wall_ms,code,x,y,w,h$" -- "$picture"
expect "an unreadable picture is named and skipped" 0 err "cannot read picture $work/broken.jpg \(skipped\)" \
  -- "$work/broken.jpg" "$picture"
expect "the readable picture still runs" 0 out "^0,front\.jpg,66\.7,[0-9.]+,-?[0-9]+," -- "$work/broken.jpg" "$picture"
expect "nothing readable is an error" 2 err "no frame could be read" -- "$work/broken.jpg"
expect "the unreadable picture is named then too" 2 err "cannot read picture $work/broken.jpg" -- "$work/broken.jpg"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
