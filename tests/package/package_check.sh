#!/usr/bin/env bash
# Makes the Debian package from BUILD_DIR with CPack and checks it with lintian: no error and no
# warning. Usage: package_check.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/sketchpad_*.deb)
dpkg-deb -f "$deb" Package Version Depends
lintian --fail-on error,warning --display-info "$deb"
echo "package_check: lintian reports no error and no warning on $(basename "$deb")"
