#!/usr/bin/env bash
# Makes the Debian package from BUILD_DIR with CPack and checks it with lintian: no error and no
# warning. Usage: package_check.sh BUILD_DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/harness.sh"
build=$1
out=$(mktemp -d)
at_exit rm -rf "$out"
make_package() {
  cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$out/cpack.log")"
  deb=$(ls "$out"/sketchpad_*.deb)
  dpkg-deb -f "$deb" Package Version Depends
}
step "cpack makes the package" make_package
# The platform header the program uses ties it to the one Qt build it was made with.
qt_abi() {
  dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )qt6-base(-private)?-abi \(= [^)]+\)' ||
    fail "the package does not depend on the ABI of the Qt it was built with"
}
check "the package depends on the ABI of the Qt it was built with" qt_abi
check "lintian reports no error and no warning on $(basename "$deb")" \
  lintian --fail-on error,warning --display-info "$deb"
