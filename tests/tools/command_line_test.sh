#!/usr/bin/env bash
# The command line every program shares: --help prints on standard output and exits 0, an unknown
# option is named on standard error with exit 2, and an input that cannot be read is an error that
# gives its reason, with a non-zero exit.
#   command_line_test.sh DIR   (DIR: the folder holding the built programs)
set -u
dir="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "not a picture" > "$work/broken.jpg"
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

# Inputs that cannot be read: each program names the input and the reason, and exits non-zero.
while IFS='|' read -r tool args pattern; do
  args="${args//WORK/$work}"
  read -r -a argv <<<"$args"
  run "$tool" "${argv[@]}"
  if [[ $got -eq 0 ]] || ! cat "$work/stdout" "$work/stderr" | grep -Eq -- "$pattern"; then
    fail "$tool $args: expected a non-zero exit and /$pattern/, got exit $got"
  else
    echo "ok   $tool refuses $args"
  fi
done <<'TABLE'
zevoran_silent|WORK/missing.jpg|no such file or folder: .*/missing.jpg
zevoran_action|WORK/broken.jpg --engine-log WORK/engine.log|cannot read picture .*/broken.jpg
zevoran_idcard|WORK/broken.jpg|no frame could be read
zevoran_demo|--photo WORK/broken.jpg --out WORK/demo|cannot read the photo .*/broken.jpg
zevoran_demo|--video WORK/missing.mp4 --out WORK/demo|no such file or folder: .*/missing.mp4
zevoran_test_host|WORK/missing.jpg|no such file or folder: .*/missing.jpg
zevoran_test_host|WORK/broken.jpg --max-frames 3|cannot read picture .*/broken.jpg
zevoran_verify_server|--config WORK/missing.json --ca-out WORK/ca.pem|missing.json: cannot be read \(No such file or directory\)
TABLE

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
