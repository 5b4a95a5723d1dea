#!/usr/bin/env bash
# Installs the kit from a build into a fresh prefix, checks that only the kit's files arrive there,
# then builds this consumer against it twice, through find_package(zevoran CONFIG) and through
# pkg-config with a plain compiler command line, and runs both.
# Last, a project that adds the kit's source with add_subdirectory is configured: it must get the
# library alone (no tests, tools or benchmarks) and see only the public headers.
# Usage: tests/consumer/run.sh BUILD_DIR [WORK_DIR]   (CMAKE, CTEST and CXX name the tools)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work="${2:-$build/package-test}"
cmake="${CMAKE:-cmake}"
ctest="${CTEST:-ctest}"
cxx="${CXX:-c++}"
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix="$work/prefix"

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

# Exactly the library with its version links, the public headers, the CMake package and the .pc.
allowed=(
  "lib*/libzevoran.so" "lib*/libzevoran.so.[0-9]*" "lib*/libzevoran.so.[0-9]*.[0-9]*.[0-9]*"
  "include/zevoran/zevoran_facedet_interface.h" "include/zevoran/zevoran_sdk_settings.h"
  "lib*/cmake/zevoran/zevoranConfig.cmake" "lib*/cmake/zevoran/zevoranConfigVersion.cmake"
  "lib*/cmake/zevoran/zevoranTargets.cmake" "lib*/cmake/zevoran/zevoranTargets-*.cmake"
  "lib*/pkgconfig/zevoran.pc"
)
status=0
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
for pattern in "${allowed[@]}"; do
  match=0
  while read -r file; do
    # shellcheck disable=SC2053
    [[ "$file" == $pattern ]] && match=1
  done <<<"$installed"
  [[ $match == 1 ]] || { echo "not installed: $pattern"; status=1; }
done
while read -r file; do
  ok=0
  for pattern in "${allowed[@]}"; do
    # shellcheck disable=SC2053
    [[ "$file" == $pattern ]] && ok=1
  done
  [[ $ok == 1 ]] || { echo "installed but not part of the kit: $file"; status=1; }
done <<<"$installed"
((status == 0)) || exit 1

PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name zevoran.pc)")
export PKG_CONFIG_PATH
version=$(pkg-config --modversion zevoran)
libdir=$(pkg-config --variable=libdir zevoran)
soname=$(objdump -p "$libdir/libzevoran.so" | awk '$1 == "SONAME" {print $2}')
major=${version%%.*}
[[ "$soname" == "libzevoran.so.$major" ]] || { echo "SONAME '$soname' is not libzevoran.so.$major"; exit 1; }

echo "== find_package(zevoran CONFIG)"
"$cmake" -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=Release >"$work/cmake-configure.log"
"$cmake" --build "$work/cmake-build"
"$work/cmake-build/zevoran_consumer" 2>"$work/consumer-stderr.txt"
[[ ! -s "$work/consumer-stderr.txt" ]] || { echo "the consumer wrote to standard error with the logs off:"; head -5 "$work/consumer-stderr.txt"; exit 1; }

echo "== pkg-config"
# shellcheck disable=SC2046
"$cxx" -Wall -Wextra -Werror -DZEV_EXPECTED_VERSION="\"$version\"" "$here/main.cpp" -o "$work/consumer-pkgconfig" \
  $(pkg-config --cflags --libs zevoran) -Wl,-rpath,"$libdir"
"$work/consumer-pkgconfig"

echo "== add_subdirectory"
"$cmake" -S "$here/subdirectory" -B "$work/subdirectory-build" -DZEVORAN_SOURCE_DIR="$here/../.." \
  -DCMAKE_CXX_COMPILER="$cxx" >"$work/subdirectory-configure.log" || { cat "$work/subdirectory-configure.log"; exit 1; }
tests=$("$ctest" --test-dir "$work/subdirectory-build" -N | awk '/Total Tests:/ {print $3}')
[[ "$tests" == 0 ]] || { echo "the kit added $tests test entries to the project that includes it"; exit 1; }
echo "kit added with add_subdirectory: library only, public headers only"
