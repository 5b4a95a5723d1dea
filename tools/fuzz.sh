#!/usr/bin/env bash
# Fuzzes the crypto toolkit's strict Base64 decoder and RSA key header strips with libFuzzer.
# Usage: tools/fuzz.sh [seconds]   (default 60). Needs Debian's clang and libclang-rt-14-dev.
# Findings are written to build-fuzz/ as crash-* files; the seed corpus is tests/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
mkdir -p build-fuzz/corpus
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isdk tests/fuzz/crypto_parsers_fuzz.cpp sdk/Tools/base64_codec.cpp sdk/Tools/key_header.cpp \
  -o build-fuzz/crypto_parsers_fuzz
# New inputs go to build-fuzz/corpus; the committed seeds are only read.
build-fuzz/crypto_parsers_fuzz -max_total_time="$seconds" -max_len=4096 -artifact_prefix=build-fuzz/ \
  build-fuzz/corpus tests/fuzz/corpus
