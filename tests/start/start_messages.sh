#!/usr/bin/env bash
# What the program prints and the status it ends with, run as it is built, for each way its start
# can end: a display that is not there or refuses it, a Wayland connection that breaks, a
# platform with no screen, scale factors it drops or cannot open a window at, no memory for its
# canvas or for Qt's buffers, no thread, and its own options, answered or not written.
# Usage: start_messages.sh SKETCHPAD DATA_DIR VERSION [sanitized]
# With "sanitized" (an AddressSanitizer build, which reserves more address space than any limit
# on it leaves) the rows that need an address-space limit are skipped, and the canvas's is made
# by the sanitizer's own limit on one allocation.
set -euo pipefail
sketchpad=$1 data=$2 version=$3 sanitized=${4:-}
# shellcheck source=../../testing/session/xsession.sh
source "$(dirname "$0")/../../testing/session/xsession.sh"
out=$(mktemp -d)
at_exit rm -rf "$out"

# expect STATUS STDERR [VAR=VALUE...] [-- ARG...]: runs the program in a clean environment
# (with LIMIT, a command put before it, such as prlimit) and checks that it ends with STATUS and
# prints STDERR (with LAST_LINE=1, as its last line, after what libraries print themselves; with
# GLOB=1, a line that the pattern STDERR matches) and STDOUT (nothing unless set). Each row is a
# check of its own: check NAME expect ...
expect() {
  local status=$1 expected=$2
  shift 2
  local vars=() args=() limit=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  args=("$@")
  [ -z "${LIMIT:-}" ] || read -r -a limit <<<"$LIMIT"
  local got=0
  (cd "$out" && env -i PATH="$PATH" HOME="$out" XDG_RUNTIME_DIR="$out/runtime" "${SANITIZER_ENV[@]}" \
    "${vars[@]}" timeout 120 "${limit[@]}" "$sketchpad" "${args[@]}" \
    >"${STDOUT_TO:-$out/stdout}" 2>"$out/stderr") || got=$?
  local said
  if [ -n "${LAST_LINE:-}" ]; then said=$(tail -n 1 "$out/stderr"); else said=$(cat "$out/stderr"); fi
  [ "$got" -ne 124 ] || fail "did not end in 120 s: $(cat "$out/stderr")"
  [ "$got" -eq "$status" ] || fail "exit status $got, expected $status: $said"
  if [ -n "${GLOB:-}" ]; then
    # shellcheck disable=SC2053  # a pattern on purpose
    [[ $said == $expected ]] || fail "stderr '$said', expected one like '$expected'"
  else
    [ "$said" = "$expected" ] || fail "stderr '$said', expected '$expected'"
  fi
  if [ -z "${STDOUT_TO:-}" ]; then
    [ "$(cat "$out/stdout")" = "${STDOUT:-}" ] ||
      fail "stdout '$(cat "$out/stdout")', expected '${STDOUT:-}'"
  fi
  say "status $got, '$said'"
}

SANITIZER_ENV=()
for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS QT_NO_XDG_DESKTOP_PORTAL; do
  [ -z "${!variable:-}" ] || SANITIZER_ENV+=("$variable=${!variable}")
done
mkdir -m 0700 "$out/runtime"

# Where Qt's releases differ, those from 6.5 on take the newer behaviour.
qt_6_5_or_later() { [ "$(printf '%s\n' "$(qtpaths6 --qt-version)" 6.5 | sort -V | head -n1)" = 6.5 ]; }

cannot="sketchpad: cannot open a window:"
dropped=": a scale factor is a number greater than 0"
offscreen=QT_QPA_PLATFORM=offscreen
wide_screen="QT_QPA_PLATFORM=offscreen:configfile=$data/wide_screen.json"

# Its own options: on standard output, status 0, and a failure to write them is one.
STDOUT="sketchpad $version"
check "--version" expect 0 "" -- --version
STDOUT=$("$sketchpad" --help)
[[ $STDOUT == "usage: sketchpad "* ]] || fail "--help printed '$STDOUT'"
check "--help" expect 0 "" -- --help
unset STDOUT
STDOUT_TO=/dev/full check "--version to a full disk" expect 1 \
  "sketchpad: cannot write the output: No space left on device" -- --version
STDOUT_TO=/dev/full check "--help to a full disk" expect 1 \
  "sketchpad: cannot write the output: No space left on device" -- --help

# No display.
check "nothing set" expect 1 "$cannot neither DISPLAY nor WAYLAND_DISPLAY is set"
check "xcb asked for, no DISPLAY but a WAYLAND_DISPLAY" expect 1 "$cannot DISPLAY is not set" \
  QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-9
check "a platform not installed" expect 1 "$cannot Qt's platform plugin \"nosuch\" is not installed" \
  QT_QPA_PLATFORM=nosuch
check "a platform not installed, then xcb without DISPLAY" expect 1 \
  "$cannot Qt's platform plugin \"nosuch\" is not installed and DISPLAY is not set" \
  "QT_QPA_PLATFORM=nosuch;xcb"
dead=4711
while [ -e "/tmp/.X11-unix/X$dead" ]; do dead=$((dead + 1)); done
check "an X display nobody serves" expect 1 "$cannot nothing answers at X display \":$dead\"" \
  DISPLAY=":$dead"
# Qt's own -display option takes the place of DISPLAY.
check "-display nobody serves" expect 1 "$cannot nothing answers at X display \":$dead\"" \
  -- -display ":$dead"
check "a Wayland display nobody serves" expect 1 \
  "$cannot nothing answers at Wayland display \"wayland-$dead\"" \
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="wayland-$dead"
check "Wayland, then X, nobody at either" expect 1 \
  "$cannot nothing answers at Wayland display \"wayland-$dead\" or X display \":$dead\"" \
  "QT_QPA_PLATFORM=wayland;xcb" WAYLAND_DISPLAY="wayland-$dead" DISPLAY=":$dead"

# An X server that asks for a cookie the program does not have; its socket, which speaks no
# Wayland, as a Wayland display.
: >"$out/cookie"
xauth -q -f "$out/cookie" add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
# serve_x NAME ARG...: an X server of its own beside the session's, with ARGs; sets NAME to
# its display's number and ends it with the script. Run as a step, in the script's own shell.
serve_x() {
  local name=$1
  shift
  launch_x "$name" "$@"
  local pid_variable=${name}_PID display_variable=${name}_DISPLAY
  track_pid "${!pid_variable}"
  printf -v "$name" '%s' "${!display_variable#:}"
}
step "an X server that asks for a cookie" serve_x refusing -auth "$out/cookie"
LAST_LINE=1 check "an X server that refuses" expect 1 \
  "$cannot the X server at \":$refusing\" refused the connection (is XAUTHORITY the server's?)" \
  DISPLAY=":$refusing" XAUTHORITY="$out/no-cookie"
# An X server that takes the connection: no screen of the number asked for, and, once it holds
# as many clients as it takes (Xvfb counts itself among them), no more clients.
step "an X server that takes 64 clients" serve_x open -maxclients 64
check "an X server without the screen asked for" expect 1 \
  "$cannot the X server at \":$open.7\" has no screen 7" DISPLAY=":$open.7"
# minimalegl, which Qt has make its EGL surface on no window of X's: EGL's failure, as the
# platform says it (its last warning), not its first words on the display it opened; as the
# last line, after what libEGL prints itself (Mesa 26's warnings on DRI3).
if [ -e "$(qtpaths6 --plugin-dir)/platforms/libqminimalegl.so" ]; then
  LAST_LINE=1 GLOB=1 check "minimalegl where EGL makes no surface" expect 1 "$cannot Could not * egl *" \
    QT_QPA_PLATFORM=minimalegl DISPLAY=":$open"
fi
# Each client prints the root window's properties once it is connected, and then holds on.
all_connected() {
  local client pid
  for pid in "${clients[@]}"; do
    running "$pid" || fail "a client of the full X server ended: $(cat "$out"/client*.err)"
  done
  for client in $(seq 63); do [ -s "$out/client$client" ] || return 1; done
}
hold_clients() {
  clients=()
  for client in $(seq 63); do
    DISPLAY=":$open" xprop -root -spy >"$out/client$client" 2>"$out/client$client.err" &
    track_pid $!
    clients+=($!)
  done
  wait_until "$WAIT_LIMIT" all_connected ||
    fail "not all of the X server's 63 clients connected in $WAIT_LIMIT s"
}
step "63 clients of the X server, all it takes" hold_clients
LAST_LINE=1 check "an X server that takes no more clients" expect 1 \
  "$cannot the X server at \":$open\" takes no more clients: its client limit is reached" \
  DISPLAY=":$open"

# Qt 6.4 connects and sees the connection closed; later releases see no shell offered first.
if qt_6_5_or_later; then
  not_a_compositor="offered no shell for a window"
else
  not_a_compositor="closed the connection while the program started"
fi
check "an X server's socket as the Wayland display" expect 1 \
  "$cannot the Wayland display \"/tmp/.X11-unix/X$refusing\" $not_a_compositor" \
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="/tmp/.X11-unix/X$refusing"

# A platform with no screen: linuxfb where there is no frame buffer.
# Its plugin keeps its input handlers' state (libinput's, libxkbcommon's) at exit, which the
# leak check would report.
no_leak_check=()
[ -z "$sanitized" ] || no_leak_check=("ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0")
if [ ! -e /dev/fb0 ]; then
  check "linuxfb without a frame buffer" expect 1 "$cannot Qt's platform \"linuxfb\" has no screen" \
    QT_QPA_PLATFORM=linuxfb "${no_leak_check[@]}"
fi

# A platform that fails of its own: its reason, not Qt's notices on the runtime folder and on
# the locale (Qt 6.8's, the clean environment having no LANG) nor a display it does not need.
if ! compgen -G '/dev/dri/card*' >/dev/null; then
  check "eglfs without a DRM device" expect 1 "$cannot Could not find DRM device!" \
    QT_QPA_PLATFORM=eglfs XDG_RUNTIME_DIR= "${no_leak_check[@]}"
fi
# Asked to end at Qt's first warning, the program shows it first, as Qt would: with the UTF-8
# locale of a desktop session, Qt 6.4's notice on the runtime folder (Qt 6.8 gives none at the
# start); without LANG, Qt 6.8's notice on the locale (Qt 6.4 says nothing of the locale "C").
if ! qt_6_5_or_later; then
  GLOB=1 check "fatal warnings, and Qt's notice on the runtime folder" expect 134 \
    "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to *" \
    "$offscreen" QT_FATAL_WARNINGS=1 XDG_RUNTIME_DIR= LANG=C.UTF-8
else
  check "fatal warnings, and Qt's notice on the locale" expect 134 \
    'Detected locale "C" with character encoding "ANSI_X3.4-1968", which is not UTF-8.
Qt depends on a UTF-8 locale, and has switched to "C.UTF-8" instead.
If this causes problems, reconfigure your locale. See the locale(1) manual
for more information.' "$offscreen" QT_FATAL_WARNINGS=1
fi

# Arguments neither its own nor Qt's: the usage line, status 64; Qt's own are still taken.
usage="usage: sketchpad [--help | --version] [QT-OPTION...]"
for argument in --bogus --verison file.txt; do
  check "$argument" expect 64 "sketchpad: unknown argument \"$argument\" (neither its own nor Qt's)"$'\n'"$usage" \
    "$offscreen" -- -qwindowgeometry 300x200 -reverse "$argument"
done
check "Qt's options taken" expect 1 "$cannot at a device pixel ratio of 0.0007 it would be smaller than a pixel" \
  QT_SCALE_FACTOR=0.0007 -- -platform offscreen -qwindowgeometry 300x200 -qwindowtitle T -reverse \
  -style Fusion -session s

# Scale factors: those that are no number greater than 0 are dropped, each variable named once
# in one line, and the program goes on (here to a start without a display).
check "QT_SCALE_FACTOR dropped" expect 1 $'sketchpad: ignoring QT_SCALE_FACTOR=-1'"$dropped"$'\n'"$cannot neither DISPLAY nor WAYLAND_DISPLAY is set" \
  QT_SCALE_FACTOR=-1
check "QT_SCREEN_SCALE_FACTORS with three bad factors" expect 1 \
  $'sketchpad: ignoring QT_SCREEN_SCALE_FACTORS=x;-1;0'"$dropped"$'\n'"$cannot neither DISPLAY nor WAYLAND_DISPLAY is set" \
  "QT_SCREEN_SCALE_FACTORS=x;-1;0"
# Qt splits the screens' factors at ';' alone: "1,5" is no number.
check "QT_SCREEN_SCALE_FACTORS split at a comma" expect 1 \
  $'sketchpad: ignoring QT_SCREEN_SCALE_FACTORS=1,5'"$dropped"$'\n'"$cannot neither DISPLAY nor WAYLAND_DISPLAY is set" \
  QT_SCREEN_SCALE_FACTORS=1,5
check "both dropped" expect 1 \
  $'sketchpad: ignoring QT_SCALE_FACTOR=0 and QT_SCREEN_SCALE_FACTORS=nan'"$dropped"$'\n'"$cannot neither DISPLAY nor WAYLAND_DISPLAY is set" \
  QT_SCALE_FACTOR=0 QT_SCREEN_SCALE_FACTORS=nan
# Factors that are numbers, but at which no window can open.
check "a factor at which a pixel is larger than the screen" expect 1 \
  "$cannot at a device pixel ratio of 1e+300 one of its pixels is larger than the screen" \
  "$offscreen" QT_SCALE_FACTOR=1e300
check "a factor at which the window is smaller than a pixel" expect 1 \
  "$cannot at a device pixel ratio of 0.0007 it would be smaller than a pixel" \
  "$offscreen" QT_SCALE_FACTOR=0.0007
# 0.65 x 0.63 device pixels, which Qt would round to one.
check "a factor at which the window is less than a pixel before rounding" expect 1 \
  "$cannot at a device pixel ratio of 0.001 it would be smaller than a pixel" \
  "$offscreen" QT_SCALE_FACTOR=0.001

# Limits that Qt and GLib would crash or abort on, said before they are reached.
LIMIT="prlimit --stack=65536 --" check "a stack of 64 KiB" expect 1 \
  "$cannot its stack may grow to 64 KiB (ulimit -s), less than the 256 KiB it asks for to start" \
  DISPLAY=":$dead"
# Of the ten, those it was started with (standard input, output and error, and what the test
# runner leaves open) are not free.
GLOB=1 LIMIT="prlimit --nofile=10 --" check "at most 10 files open" expect 1 \
  "$cannot only [1-7] more files may be open (ulimit -n), fewer than the 32 it asks for to start" \
  DISPLAY=":$dead"

# Memory: at 8 on a 5300 x 5100 screen the window is 5224 x 5072 device pixels; its canvas
# takes 265 MB, Qt's buffers for it 212 MB more. Measured on Debian 12: the canvas fails below
# about 320 MB of address space, Qt's buffers below about 570 MB.
canvas_line="$cannot no memory for its canvas of 5224 x 5072 pixels"
if [ -z "$sanitized" ]; then
  LIMIT="prlimit --as=250000000 --" check "no memory for the canvas" expect 1 "$canvas_line" \
    "$wide_screen" QT_SCALE_FACTOR=8
  LIMIT="prlimit --as=450000000 --" check "no memory for Qt's buffers" expect 1 \
    "$cannot no memory for Qt's buffers of 5224 x 5072 pixels" "$wide_screen" QT_SCALE_FACTOR=8
  # Each thread asks for a 1 GiB stack, more than the address space left.
  LIMIT="prlimit --stack=1073741824 --as=838860800 --" check "no thread" expect 1 \
    "$cannot no thread can start: its address space may grow to 800 MiB (ulimit -v), too little for Qt's 2 threads with stacks of 1024 MiB (ulimit -s)" \
    "$offscreen"
else
  # One allocation of the canvas's 106 MB refused: the sanitizer warns of it first.
  SANITIZER_ENV+=("ASAN_OPTIONS=${ASAN_OPTIONS:-}:allocator_may_return_null=1:max_allocation_size_mb=50")
  LAST_LINE=1 check "no memory for the canvas" expect 1 "$canvas_line" "$wide_screen" QT_SCALE_FACTOR=8
  say "the rows with an address-space limit are skipped under AddressSanitizer"
fi
