#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec build/tools/zevoran_demo "$@" 2>build/demo-engine.log
