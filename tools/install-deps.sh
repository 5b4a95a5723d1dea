#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages (run as root), and what the model
# tool needs to convert and check the networks (python3-onnx, python3-pil; tools/install-training-deps.sh
# adds the large training framework). Does nothing when everything is already there.
set -euo pipefail
# shellcheck source=tools/install-missing.sh
source "$(dirname "$0")/install-missing.sh"
packages=(
  build-essential cmake pkg-config git ca-certificates
  libopencv-dev libturbojpeg0-dev libjpeg-dev libgtest-dev libgmock-dev
  python3-skimage python3-opencv python3-numpy python3-onnx python3-pil
  libssl-dev openssl nlohmann-json3-dev libcurl4-openssl-dev libcli11-dev
)
install_missing "${packages[@]}"
