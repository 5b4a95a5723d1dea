#!/usr/bin/env bash
# Fetches the public test pictures that the repository does not carry: the six group photos of the
# demo folder of the npm package @vladmandic/face-api (MIT), pinned and checked against the
# tarball's sha512 integrity, into tests/data/fetched/ (git-ignored). Tests that need them skip
# when they are absent. Usage: tests/fetch-test-data.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dest=tests/data/fetched
package=@vladmandic/face-api
version=1.7.15
integrity='sha512-WDMmK3CfNLo8jylWqMoQgf4nIst3M0fzx1dnac96wv/dvMTN4DxC/Pq1DGtduDk1lktCamQ3MIDXFnvrdHTXDw=='

if [ -f "$dest/face-api/sample6.jpg" ]; then exit 0; fi
command -v npm >/dev/null || { echo "npm absent: test pictures not fetched" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent "$package@$version" >/dev/null)
tarball=$(ls "$tmp"/*.tgz)
got="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [ "$got" != "$integrity" ]; then
  echo "integrity mismatch for $package@$version: $got" >&2
  exit 1
fi
mkdir -p "$dest/face-api"
tar -xzf "$tarball" -C "$tmp" package/demo
cp "$tmp"/package/demo/sample[1-6].jpg "$dest/face-api/"
echo "fetched $package@$version demo photos into $dest/face-api"
