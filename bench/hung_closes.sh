#!/usr/bin/env bash
# How often closing the window fails to end the program on a Wayland compositor: starts the
# program N times on weston, KWin or Mutter, nested in a private Xvfb as in the end-to-end
# tests, closes it each time (by the title bar's close button and by Alt+F4 in turn; weston: by
# the button) and counts the closes after which it was still running LIMIT s later; those are
# killed. Load the machine meanwhile to see closes under load, e.g. stress-ng --cpu "$(nproc)".
# Usage: bench/hung_closes.sh weston|kwin|mutter [N [LIMIT [SKETCHPAD [BUILD_DIR]]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
compositor=$1 closes=${2:-30} limit=${3:-30}
build=$(cd "${5:-$root/build}" && pwd)
sketchpad=${4:-$build/start/sketchpad}
RENDER=$build/tools/render-trace XHELPER=$build/testing/xhelper
source "$root/testing/session/xsession.sh"
source "$root/testing/session/wayland_session.sh"

start_x 1280x1024
start_compositor "$compositor" 1000 800
hung=0 failed=0
for i in $(seq "$closes"); do
  start_on_wayland "close$i"
  find_client_area
  close_in_turn "$i"
  if WAIT_LIMIT=$limit wait_until "$WAIT_LIMIT" eval '! running "$APP_PID"'; then
    status=0
    wait "$APP_PID" || status=$?
    [ "$status" = 0 ] || { failed=$((failed + 1)); echo "close $i ($CLOSED_BY): exit status $status"; }
  else
    hung=$((hung + 1))
    echo "close $i ($CLOSED_BY): still running after $limit s"
    kill -KILL "$APP_PID"
    { wait "$APP_PID"; } 2>/dev/null || true # the shell's own line on the kill, not wanted
  fi
  APP_PID=
  park_pointer
done
echo "$compositor: $hung of $closes closes hung, $failed ended with a status other than 0"
