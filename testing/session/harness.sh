# shellcheck shell=bash
# The harness of the shell tests: named checks, each reported as "ok N - NAME" or
# "not ok N - NAME", a clean-up per check and per script, one fail and one wait. Source it
# (xsession.sh does) from a script run under set -euo pipefail, then:
#   check [--needs NAME] NAME COMMAND [ARG...]
#       runs COMMAND in a subshell of its own, under set -e, and says whether it passed. A check
#       that fails does not stop the script: the checks after it run, and the script ends with
#       status 1. What COMMAND changes in the shell stays in its subshell (files, the X server
#       and the processes it signals do not): what later checks need is made by a step. With
#       --needs, the check runs only if the check or step NAME passed, and is skipped otherwise
#       ("ok N - NAME # SKIP ...").
#   step NAME COMMAND [ARG...]
#       the same in the script's own shell, for what the checks after it need (a server, the
#       program and its window, an exit status): a step that fails ends the script.
#   fail MESSAGE
#       says "FAIL: MESSAGE" and what the failure reporters print, and ends the check or step
#       it is in, or else the script, with status 1
#   on_failure COMMAND [ARG...]    has fail run COMMAND too (to show what the script started printed)
#   after_check COMMAND [ARG...]   runs COMMAND when the check or step it is called in ends,
#                                  passed or failed
#   at_exit COMMAND [ARG...]       runs COMMAND when the script ends, however it ends; the last
#                                  given runs first
#   wait_until SECONDS COMMAND [ARG...]
#       runs COMMAND until it succeeds; status 1 once SECONDS have passed. Every wait of a test
#       waits so, for an event, with WAIT_LIMIT as SECONDS.
#   WAIT_LIMIT                     how long any one wait may take (SKETCHPAD_TEST_WAIT_LIMIT, 120 s)
#   running PID, ended PID         whether PID still runs (an ended child not yet reaped does not)
#   in_script_shell                whether it runs in the script's own shell (a step), not in a
#                                  check's subshell, which cannot wait for what the script started
#   say MESSAGE                    a line of the script's own, "# MESSAGE", among the checks'
#   skip_all REASON                outside a check: ends the script as skipped (status 77) unless
#                                  a check failed
# Call check and step as commands of their own, not in an if, || or &&, where set -e would not
# hold in them. An interrupt ends the running check, after its clean-ups, then the script. At
# its end the script prints the plan "1..N" and which checks failed. Its status is 0 when every
# check passed, 1 when one failed, and otherwise the script's own (1 for a failed step, 143 for
# an interrupt, 77 when skipped), said on a last line.

# How long any one wait may take. Each wait ends as soon as what it waits for happens, so the
# limit costs nothing when all is well and only keeps a loaded machine from failing a test.
# shellcheck disable=SC2034  # the scripts' own
WAIT_LIMIT=${SKETCHPAD_TEST_WAIT_LIMIT:-120}

HARNESS_COUNT=0
HARNESS_FAILED=()
declare -A HARNESS_PASSED=()
# The step running in the script's own shell, and the check's subshell, while they run.
HARNESS_STEP=
HARNESS_CHECK_PID=
HARNESS_CHECK_NAME=
HARNESS_REPORTERS=()
HARNESS_CHECK_CLEANUPS=()
HARNESS_EXIT_CLEANUPS=()

# A command and its arguments as one line that eval runs as given.
quoted_command() { printf '%q ' "$@"; }

on_failure() { HARNESS_REPORTERS+=("$(quoted_command "$@")"); }
after_check() { HARNESS_CHECK_CLEANUPS+=("$(quoted_command "$@")"); }
at_exit() { HARNESS_EXIT_CLEANUPS=("$(quoted_command "$@")" "${HARNESS_EXIT_CLEANUPS[@]}"); }

fail() {
  echo "FAIL: $*" >&2
  local reporter
  for reporter in "${HARNESS_REPORTERS[@]}"; do eval "$reporter" >&2 || true; done
  exit 1
}

say() { echo "# $*"; }

# Whether a process is still running; an ended child that the shell has not reaped yet is not.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
ended() { ! running "$1"; }

in_script_shell() { [ "$BASHPID" = "$$" ]; }

# The shell's clock in microseconds, whatever the locale's decimal mark.
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

wait_until() {
  local deadline=$(($(now_us) + $1 * 1000000))
  shift
  until "$@"; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Each clean-up runs whatever the others do.
run_check_cleanups() {
  local cleanup
  for cleanup in "${HARNESS_CHECK_CLEANUPS[@]}"; do eval "$cleanup" || true; done
  HARNESS_CHECK_CLEANUPS=()
}

# A check's subshell ends with its clean-ups, and once they have begun they run to their end,
# an interrupt or not.
end_check_subshell() {
  trap '' INT TERM HUP
  run_check_cleanups
}

# report_check passed|failed NAME
report_check() {
  if [ "$1" = passed ]; then
    echo "ok $HARNESS_COUNT - $2"
    HARNESS_PASSED[$2]=1
  else
    echo "not ok $HARNESS_COUNT - $2"
    HARNESS_FAILED+=("$2")
  fi
}

check() {
  local needs=
  if [ "$1" = --needs ]; then
    needs=$2
    shift 2
  fi
  local name=$1 status=0
  shift
  HARNESS_COUNT=$((HARNESS_COUNT + 1))
  if [ -n "$needs" ] && [ -z "${HARNESS_PASSED[$needs]:-}" ]; then
    echo "ok $HARNESS_COUNT - $name # SKIP it needs '$needs', which did not pass"
    return 0
  fi
  # In the background and waited for, so that an interrupt reaches the script at once, which
  # then ends the check (harness_exit).
  (
    trap end_check_subshell EXIT
    trap 'exit 143' INT TERM HUP
    set -e
    "$@"
  ) &
  HARNESS_CHECK_PID=$! HARNESS_CHECK_NAME=$name
  wait "$HARNESS_CHECK_PID" || status=$?
  HARNESS_CHECK_PID=
  if [ "$status" -eq 0 ]; then report_check passed "$name"; else report_check failed "$name"; fi
}

step() {
  local name=$1
  shift
  HARNESS_COUNT=$((HARNESS_COUNT + 1))
  HARNESS_STEP=$name
  # A failure under set -e ends the script here; the exit trap reports the step.
  "$@"
  HARNESS_STEP=
  run_check_cleanups
  report_check passed "$name"
}

# With a check failed, the script's status is that of the failure.
skip_all() {
  echo "# SKIP: $*"
  [ ${#HARNESS_FAILED[@]} -gt 0 ] || exit 77
  exit 0
}

# The exit trap: it runs whatever state the script is in, so nothing in it may stop it.
harness_exit() {
  local status=$? cleanup
  set +e
  if [ -n "$HARNESS_CHECK_PID" ]; then
    # Interrupted in a check. Its subshell takes the signal only once the command it waits for
    # has ended, so that command is ended too.
    local children
    children=$(cat "/proc/$HARNESS_CHECK_PID/task/$HARNESS_CHECK_PID/children" 2>/dev/null)
    kill -TERM "$HARNESS_CHECK_PID" 2>/dev/null
    # shellcheck disable=SC2086  # a list of ids
    [ -z "$children" ] || kill -TERM $children 2>/dev/null
    wait "$HARNESS_CHECK_PID" 2>/dev/null
    report_check failed "$HARNESS_CHECK_NAME"
    echo "# '$HARNESS_CHECK_NAME' was interrupted"
    HARNESS_CHECK_PID=
  fi
  if [ -n "$HARNESS_STEP" ]; then
    run_check_cleanups
    report_check failed "$HARNESS_STEP"
    echo "# the checks after '$HARNESS_STEP' need it, and were not run"
    HARNESS_STEP=
  fi
  for cleanup in "${HARNESS_EXIT_CLEANUPS[@]}"; do eval "$cleanup"; done
  HARNESS_EXIT_CLEANUPS=()
  if [ "$HARNESS_COUNT" -gt 0 ]; then
    echo "1..$HARNESS_COUNT"
    if [ ${#HARNESS_FAILED[@]} -eq 0 ]; then
      echo "# no check failed of $HARNESS_COUNT"
    else
      local names
      printf -v names "'%s', " "${HARNESS_FAILED[@]}"
      echo "# failed ${#HARNESS_FAILED[@]} of $HARNESS_COUNT: ${names%, }"
    fi
  fi
  # The script's own status, a failed step's or an interrupt's, is said as it is kept.
  [ "$HARNESS_COUNT" -eq 0 ] || [ "$status" -eq 0 ] || [ "$status" -eq 77 ] ||
    echo "# ended with status $status"
  [ "$status" -ne 0 ] || [ ${#HARNESS_FAILED[@]} -eq 0 ] || status=1
  exit "$status"
}
trap harness_exit EXIT
# A timeout or an interrupt ends the script through its exit trap, so nothing is left running.
trap 'exit 143' INT TERM HUP
