#!/usr/bin/env bash
# A short screen or print replay made by the anti-spoofing tool, run through the demo: the kit must
# accept the face's distance and the server must refuse it (3002).
# Usage: replay_refused.sh screen|print SOURCE BUILD_DIR, SOURCE a path or fetched:PATH (in the fetched
# test data, $ZEV_FETCHED_DATA or tests/data/fetched). Exits 77 (skipped) without SOURCE or OpenCV.
set -euo pipefail
kind=$1 source=$2 build=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
case $source in
  fetched:*) source="${ZEV_FETCHED_DATA:-$root/tests/data/fetched}/${source#fetched:}" ;;
esac
[ -f "$source" ] || { echo "no $source: skipped"; exit 77; }
/usr/bin/python3 -c 'import cv2, numpy' 2>/dev/null || { echo "no python3-opencv: skipped"; exit 77; }
out="$build/replay-$kind-test"
mkdir -p "$out"
/usr/bin/python3 "$root/training/antispoof/recapture.py" "$kind" "$source" "$out/replay.avi" --frames 60
ZEV_BUILD_DIR="$build" ZEV_DEMO_OUT="$out/demo" "$root/tools/demo/run.sh" --video "$out/replay.avi"
