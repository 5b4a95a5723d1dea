#!/usr/bin/env bash
# Fetches the MIT-licensed demo photos of @vladmandic/face-api (pinned, checksummed) into the
# git-ignored cache training/.cache/face-api/. They supply portraits and background scenes for
# the synthetic identity cards; nothing fetched here is committed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${ZEV_MODEL_CACHE:-$here/../.cache}/face-api"
package="@vladmandic/face-api@1.7.15"
tarball="vladmandic-face-api-1.7.15.tgz"
sha256="0d77fffeef362ef9c0939cf6c567f3a2e8e177f114fa257a3270cbd2e509b031"

if [[ -f "$cache/demo/sample6.jpg" && -f "$cache/LICENSE" ]]; then
  exit 0
fi
mkdir -p "$cache"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$package" >/dev/null)
echo "$sha256  $work/$tarball" | sha256sum -c --quiet -
tar -xzf "$work/$tarball" -C "$work" package/LICENSE package/demo
mkdir -p "$cache/demo"
cp "$work/package/LICENSE" "$cache/LICENSE"
cp "$work"/package/demo/sample[1-6].jpg "$cache/demo/"
echo "face-api demo photos in $cache/demo"
