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
# The platform header the program uses ties it to the one Qt build it was made with.
dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )qt6-base(-private)?-abi \(= [^)]+\)' ||
  { echo "package_check: the package does not depend on the ABI of the Qt it was built with"; exit 1; }
lintian --fail-on error,warning --display-info "$deb"
echo "package_check: lintian reports no error and no warning on $(basename "$deb")"
