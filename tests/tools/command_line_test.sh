#!/usr/bin/env bash
# The command line every program shares: --help prints on standard output and exits 0, an unknown
# option is named on standard error with exit 2, and an input or output path that cannot be used is
# named with its reason, with exit 2 for the kit's programs (never an abort).
#   command_line_test.sh DIR PICTURE   (DIR: the folder holding the built programs; PICTURE: any picture)
set -u
dir="$(cd "$1" && pwd)"
picture="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "not a picture" > "$work/broken.jpg"
echo "not a video" > "$work/text.mp4"
echo "a file" > "$work/afile"
mkdir -p "$work/afolder"
failures=0

fail() {
  echo "FAIL $1"
  echo "  stdout: $(head -c 600 "$work/stdout")"
  echo "  stderr: $(head -c 600 "$work/stderr")"
  failures=$((failures + 1))
}

# run TOOL ARGS...: runs the program with its output in $work/stdout and $work/stderr; sets $got.
run() {
  local tool="$1"
  shift
  (cd "$work" && "$dir/$tool" "$@") >"$work/stdout" 2>"$work/stderr"
  got=$?
}

tools=(zevoran_silent zevoran_action zevoran_idcard zevoran_demo zevoran_test_host zevoran_verify_server)
for tool in "${tools[@]}"; do
  run "$tool" --help
  if [[ $got -ne 0 ]]; then
    fail "$tool --help: exit $got, expected 0"
  elif ! grep -q "^Usage: $tool " "$work/stdout" || ! grep -q -- "-h,--help" "$work/stdout" || [[ -s "$work/stderr" ]]; then
    fail "$tool --help: the help is not on standard output alone"
  else
    echo "ok   $tool --help"
  fi

  run "$tool" --no-such-option
  if [[ $got -ne 2 ]]; then
    fail "$tool --no-such-option: exit $got, expected 2"
  elif ! grep -q -- "not expected: --no-such-option" "$work/stderr" || ! grep -q -- "--help" "$work/stderr"; then
    fail "$tool --no-such-option: the option is not named on standard error"
  else
    echo "ok   $tool names an unknown option"
  fi
done

# A malformed value is refused the same way, before anything runs.
while IFS='|' read -r tool args pattern; do
  read -r -a argv <<<"$args"
  run "$tool" "${argv[@]}"
  if [[ $got -ne 2 ]] || ! grep -Eq -- "$pattern" "$work/stderr"; then
    fail "$tool $args: expected exit 2 and /$pattern/ on standard error, got exit $got"
  else
    echo "ok   $tool $args is refused"
  fi
done <<'TABLE'
zevoran_silent|in.jpg --max ten|--max.*ten
zevoran_action|in.jpg --fps nan|--fps.*above 0
zevoran_idcard|in.jpg --region 1,2,3|--region 1,2,3: four numbers
zevoran_demo|--fps 500|--fps.*500
zevoran_test_host|in.jpg --property novalue|KEY=VALUE expected, not novalue
zevoran_verify_server|--config c.json --ca-out ca.pem --port 70000|--port.*70000
zevoran_silent||INPUT is required
TABLE

# Paths that cannot be used: each program names the path and the reason and exits with EXIT (nz: any
# failure but an abort; a trailing ~: without the sanitizer's leak check, as the video library leaks
# in its failed probe of a file that is no video). No path may cost a wait (the demo's verdict wait is
# 30 s).
while IFS='|' read -r tool expected args pattern; do
  args="${args//WORK/$work}"
  args="${args//PICTURE/$picture}"
  read -r -a argv <<<"$args"
  started=$SECONDS
  if [[ $expected == *~ ]]; then
    expected=${expected%\~}
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" run "$tool" "${argv[@]}"
  else
    run "$tool" "${argv[@]}"
  fi
  if [[ $expected == nz && ( $got -eq 0 || $got -ge 128 ) ]] || [[ $expected != nz && $got -ne $expected ]] ||
     ! cat "$work/stdout" "$work/stderr" | grep -Eq -- "$pattern"; then
    fail "$tool $args: expected exit $expected and /$pattern/, got exit $got"
  elif ((SECONDS - started > 20)); then
    fail "$tool $args: took $((SECONDS - started)) s"
  else
    echo "ok   $tool refuses $args"
  fi
done <<'TABLE'
zevoran_silent|2|WORK/missing.jpg|^zevoran_silent: no such file or folder: .*/missing.jpg
zevoran_silent|2|WORK/broken.jpg|no frame could be read from .*/broken.jpg
zevoran_silent|2|PICTURE --out WORK/afile|--out .*/afile: is a file, not a folder
zevoran_silent|2|PICTURE --out WORK/afile/sub|--out .*/afile/sub: cannot make the folder
zevoran_silent|2|PICTURE --out /sys|--out /sys: cannot write there
zevoran_silent|2|PICTURE --out WORK/out --engine-log WORK/afolder|--engine-log .*/afolder: is a folder, not a file
zevoran_silent|2|PICTURE --out WORK/out --engine-log /sys/engine.log|--engine-log /sys/engine.log: cannot be written
zevoran_action|2|WORK/broken.jpg --engine-log WORK/engine.log|cannot read picture .*/broken.jpg
zevoran_action|2|PICTURE --out WORK/afile|--out .*/afile: is a file, not a folder
zevoran_action|2|PICTURE --out /sys/action-out|--out /sys/action-out: cannot make the folder
zevoran_action|2|PICTURE --type 7|--type 7: not a known alive type
zevoran_idcard|2|WORK/broken.jpg|no frame could be read
zevoran_idcard|2|WORK/missing.jpg|no such file or folder: .*/missing.jpg
zevoran_idcard|2|PICTURE --out WORK/afile|--out .*/afile: is a file, not a folder
zevoran_idcard|2|PICTURE --out /sys|--out /sys: cannot write there
zevoran_demo|2|--photo WORK/broken.jpg --out WORK/demo|cannot read the photo .*/broken.jpg
zevoran_demo|2|--video WORK/missing.mp4 --out WORK/demo|no such file or folder: .*/missing.mp4
zevoran_demo|2~|--video WORK/text.mp4 --out WORK/demo|text.mp4
zevoran_demo|2|--video WORK/broken.jpg --out WORK/demo|no frame could be read from .*/broken.jpg
zevoran_demo|2|--out WORK/afile|--out .*/afile: is a file, not a folder
zevoran_test_host|nz|WORK/missing.jpg|no such file or folder: .*/missing.jpg
zevoran_test_host|nz|WORK/broken.jpg --max-frames 3|cannot read picture .*/broken.jpg
zevoran_verify_server|nz|--config WORK/missing.json --ca-out WORK/ca.pem|missing.json: cannot be read \(No such file or directory\)
TABLE

# The scripts refuse what they cannot run before they build anything.
scripts="$(cd "$(dirname "$0")/../../tools" && pwd)"
for args in "fuzz.sh ten" "fuzz.sh 5 no_such_target" "build.sh --no-such-mode"; do
  read -r -a argv <<<"$args"
  bash "$scripts/${argv[0]}" "${argv[@]:1}" >"$work/stdout" 2>"$work/stderr"
  got=$?
  if [[ $got -ne 2 ]] || ! grep -q . "$work/stderr"; then
    fail "tools/$args: expected exit 2 and a message on standard error, got exit $got"
  else
    echo "ok   tools/$args is refused"
  fi
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
