#!/usr/bin/env bash
# Runs the main job on an existing build: a verification server on 127.0.0.1 (its certificate
# authority and the app secret are made for this run only), then the kit inside the test host, fed
# the built-in face sequence or, with --video FILE, a video. Output goes to $ZEV_DEMO_OUT
# (default build/demo). Usage: tools/demo/run.sh [--video FILE]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${ZEV_BUILD_DIR:-build}/tools
out=${ZEV_DEMO_OUT:-build/demo}
rm -rf "$out"
mkdir -p "$out"
umask 077
key=zevoran-demo
secret=$(openssl rand -base64 24)
printf '{"apps":[{"app_key":"%s","app_secret":"%s"}]}\n' "$key" "$secret" >"$out/server-config.json"

"$bin/zevoran_verify_server" --config "$out/server-config.json" --ca-out "$out/ca.pem" \
  --port-file "$out/port" --keep-photos "$out/server-photos" 2>"$out/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$out/port" ] && break
  sleep 0.1
done
[ -s "$out/port" ] || { cat "$out/server.log" >&2; exit 1; }

ZEVORAN_SERVER_ADDRESS="https://127.0.0.1:$(cat "$out/port")" ZEVORAN_CA_FILE="$out/ca.pem" \
ZEVORAN_APP_KEY="$key" ZEVORAN_APP_SECRET="$secret" \
  "$bin/zevoran_demo" --out "$out" "$@"
