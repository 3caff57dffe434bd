#!/usr/bin/env bash
# Every limit of the table, in steps, on a private X server: the program opens its window, or
# says why not in one line and ends with status 1; never a hang, a crash or silence. Below the
# address space the system's loader needs to load the program it fails itself (status 127, its
# own line), which no program can report; that is taken only below every limit the program ran at.
# Usage: start_limits_e2e.sh SKETCHPAD RENDER XHELPER [sanitized]
# With "sanitized" (an AddressSanitizer build, which reserves more address space than any limit
# on it leaves) the address-space rows are skipped.
set -euo pipefail
SKETCHPAD=$1 RENDER=$2 XHELPER=$3 sanitized=${4:-}
# shellcheck source=../../testing/session/xsession.sh
source "$(dirname "$0")/../../testing/session/xsession.sh"
step "Xvfb of 1280x1024" start_x 1280x1024
mkdir -m 0700 "$XSESSION_DIR/runtime"
# The sanitizers' settings of the test, which the clean environment would drop.
sanitizer_env=()
for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS QT_NO_XDG_DESKTOP_PORTAL; do
  [ -z "${!variable:-}" ] || sanitizer_env+=("$variable=${!variable}")
done

shown_or_ended() {
  running "$APP_PID" || return 0
  WINDOW=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Form1$' 2>/dev/null | head -n1)
  [ -n "$WINDOW" ]
}

# try_limit OPTION VALUE: the program started with `ulimit OPTION VALUE`; says the outcome. A
# step each, in the script's own shell, since the rows' outcomes add up for the loader's check.
loader_failed_at=() ran_at=()
try_limit() {
  local option=$1 value=$2 status=0 said lines
  env -i PATH="$PATH" HOME="$XSESSION_DIR" XDG_RUNTIME_DIR="$XSESSION_DIR/runtime" \
    DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb "${sanitizer_env[@]}" \
    bash -c 'ulimit "$1" "$2" && exec "$3"' limit "$option" "$value" "$SKETCHPAD" \
    >/dev/null 2>"$XSESSION_DIR/limit.err" &
  APP_PID=$!
  wait_until "$WAIT_LIMIT" shown_or_ended ||
    fail "ulimit $option $value: neither a window nor an end in $WAIT_LIMIT s"
  if running "$APP_PID"; then
    # Shown, it must also close as it does without a limit.
    close_window
    ran_at+=("$value")
    say "ulimit $option $value: the window"
    return
  fi
  wait "$APP_PID" || status=$?
  APP_PID=
  said=$(cat "$XSESSION_DIR/limit.err")
  lines=$(wc -l <"$XSESSION_DIR/limit.err")
  [ "$lines" -eq 1 ] || fail "ulimit $option $value: status $status, $lines lines: '$said'"
  if [ "$status" -eq 127 ] && [[ $said == *"error while loading shared libraries"* ]]; then
    loader_failed_at+=("$value")
  else
    [ "$status" -eq 1 ] || fail "ulimit $option $value: status $status: '$said'"
    [[ $said == "sketchpad: cannot open a window: "* ]] ||
      fail "ulimit $option $value: not the program's line: '$said'"
    ran_at+=("$value")
  fi
  say "ulimit $option $value: status $status, '$said'"
}

# The loader's failures come only below every limit at which the program ran.
loader_below_program() {
  local most_loader=0 least_ran=
  [ ${#loader_failed_at[@]} -eq 0 ] || most_loader=$(printf '%s\n' "${loader_failed_at[@]}" | sort -n | tail -n1)
  [ ${#ran_at[@]} -eq 0 ] || least_ran=$(printf '%s\n' "${ran_at[@]}" | sort -n | head -n1)
  [ -z "$least_ran" ] || [ "$most_loader" -lt "$least_ran" ] ||
    fail "ulimit $1: the loader failed at $most_loader, above $least_ran where the program ran"
  loader_failed_at=() ran_at=()
}

# Address space (KiB), 60 to 140 MiB in steps of 2.
if [ -z "$sanitized" ]; then
  for mib in $(seq 60 2 140); do step "address space of $mib MiB" try_limit -v $((mib * 1024)); done
  step "the loader fails only below the address space the program ran at" loader_below_program -v
fi
# Open files: below 4 the loader cannot open Qt's libraries.
for files in 3 4 5 8 16 32 34 35 36 64; do step "$files open files" try_limit -n "$files"; done
step "the loader fails only below the open files the program ran with" loader_below_program -n
# Stack (KiB). At 12 and 8 the loader itself overflows the stack before the program runs, in
# one run of three at 12 and most at 8 (SIGSEGV, the place of the stack varying from run to run).
for kib in 16 20 24 64 128 255 256 1024 8192; do step "a stack of $kib KiB" try_limit -s "$kib"; done
step "the loader fails only below the stack the program ran with" loader_below_program -s
