#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages (run as root), and what the model
# tool needs to convert and check the networks (python3-onnx, python3-pil; tools/install-training-deps.sh
# adds the large training framework). Does nothing when everything is already there.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git ca-certificates
  libopencv-dev libturbojpeg0-dev libgtest-dev libgmock-dev
  python3-skimage python3-opencv python3-numpy python3-onnx python3-pil
  libssl-dev openssl nlohmann-json3-dev libcurl4-openssl-dev libcli11-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
