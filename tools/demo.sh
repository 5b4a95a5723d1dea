#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs its main job (tools/demo/run.sh): the kit inside
# the test host on a built-in face sequence, or with --video FILE on a video, with the loopback
# verification server's verdict at the end. Usage: tools/demo.sh [--video FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec tools/demo/run.sh "$@"
