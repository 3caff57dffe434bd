#!/usr/bin/env bash
# The shell tests' harness (testing/session/harness.sh), on small scripts written on it: what
# each prints, its standard output and error together, line for line, and the status it ends
# with. It tests the harness, so it does not run on it: each case says "ok N - NAME" or
# "not ok N - NAME" and how the output differed, and any that differed fails the test.
# Usage: harness_test.sh
# The scripts are given in single quotes, to be expanded by their own shell.
# shellcheck disable=SC2016
set -euo pipefail
harness=$(cd "$(dirname "$0")/../../testing/session" && pwd)/harness.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=0 differed=0

# The script BODY on the harness, in the background; its output goes to $work/out.
start_script() {
  bash -c 'set -euo pipefail; source "$1"; eval "$2"' script "$harness" "$1" >"$work/out" 2>&1 &
}

# Compares the script's status and output with STATUS and the expected output on standard
# input: judge NAME STATUS GOT_STATUS.
judge() {
  cases=$((cases + 1))
  if [ "$3" -eq "$2" ] && diff <(cat) "$work/out" >"$work/diff"; then
    echo "ok $cases - $1"
    return 0
  fi
  echo "not ok $cases - $1: status $3, expected $2; the output, expected (<) and got (>):"
  cat "$work/diff"
  differed=$((differed + 1))
}

# expect_script NAME STATUS BODY <EXPECTED_OUTPUT
expect_script() {
  local status=0
  start_script "$3"
  wait $! || status=$?
  judge "$1" "$2" "$status"
}

expect_script "a failed check does not stop the next, and the script fails" 1 '
  fails() { fail "why"; echo "not reached"; }
  check "first" fails
  check "second" true' <<'EOF'
FAIL: why
not ok 1 - first
ok 2 - second
1..2
# failed 1 of 2: 'first'
EOF

expect_script "a command that fails under set -e fails its check" 1 '
  falls() { false; echo "not reached"; }
  check "falls" falls
  check "after" true' <<'EOF'
not ok 1 - falls
ok 2 - after
1..2
# failed 1 of 2: 'falls'
EOF

expect_script "a failed step ends the script, after its clean-ups and then the script's" 1 '
  at_exit echo "given first, run last"
  at_exit echo "given last, run first"
  server() { after_check echo "step cleaned up"; fail "no server"; }
  check "before" true
  step "server" server
  check "after" true' <<'EOF'
ok 1 - before
FAIL: no server
step cleaned up
not ok 2 - server
# the checks after 'server' need it, and were not run
given last, run first
given first, run last
1..2
# failed 1 of 2: 'server'
# ended with status 1
EOF

expect_script "what a step sets stays, what a check sets does not" 0 '
  set_to() { value=$1; }
  value=none
  check "in a check" set_to check
  echo "after the check: $value"
  step "in a step" set_to step
  echo "after the step: $value"' <<'EOF'
ok 1 - in a check
after the check: none
ok 2 - in a step
after the step: step
1..2
# no check failed of 2
EOF

expect_script "a check's clean-up runs whether it passes or fails, and only for it" 1 '
  cleaned() { after_check echo "cleaned up after $1"; [ "$1" = passing ]; }
  check "a" cleaned passing
  check "b" cleaned failing
  check "c" true' <<'EOF'
cleaned up after passing
ok 1 - a
cleaned up after failing
not ok 2 - b
ok 3 - c
1..3
# failed 1 of 3: 'b'
EOF

expect_script "--needs runs a check after one that passed and skips it after one that did not" 1 '
  check "base" true
  check "broken" false
  check --needs base "on base" true
  check --needs broken "on broken" true
  check --needs "on broken" "on the skipped" true' <<'EOF'
ok 1 - base
not ok 2 - broken
ok 3 - on base
ok 4 - on broken # SKIP it needs 'broken', which did not pass
ok 5 - on the skipped # SKIP it needs 'on broken', which did not pass
1..5
# failed 1 of 5: 'broken'
EOF

expect_script "fail outside any check ends the script, with what the reporters print" 1 '
  on_failure echo "the logs"
  check "one" true
  fail "at the top"
  check "never" true' <<'EOF'
ok 1 - one
FAIL: at the top
the logs
1..1
# no check failed of 1
# ended with status 1
EOF

expect_script "skip_all when no check failed: status 77" 77 '
  check "one" true
  skip_all "nothing to test here"
  check "never" true' <<'EOF'
ok 1 - one
# SKIP: nothing to test here
1..1
# no check failed of 1
EOF

expect_script "skip_all after a failed check: status 1" 1 '
  check "one" false
  skip_all "nothing more to test here"' <<'EOF'
not ok 1 - one
# SKIP: nothing more to test here
1..1
# failed 1 of 1: 'one'
EOF

expect_script "the script's own status stays" 3 '
  check "one" true
  exit 3' <<'EOF'
ok 1 - one
1..1
# no check failed of 1
# ended with status 3
EOF

expect_script "wait_until returns once the command succeeds, and fails once the time is up" 0 '
  tries=0
  third_time() { tries=$((tries + 1)); [ "$tries" -ge 3 ]; }
  gives_up() { ! wait_until 0 false; }
  check "succeeds at the third try" wait_until 60 third_time
  check "gives up" gives_up' <<'EOF'
ok 1 - succeeds at the third try
ok 2 - gives up
1..2
# no check failed of 2
EOF

expect_script "an ended child not yet reaped has ended; this shell runs" 0 '
  ended_child() { sleep 0 & local child=$!; wait_until 60 ended "$child"; ! running "$child"; }
  check "an ended child" ended_child
  check "this shell" running "$$"' <<'EOF'
ok 1 - an ended child
ok 2 - this shell
1..2
# no check failed of 2
EOF

# An interrupt while a check waits for a long command, once the command runs: the command
# (which bash reports as terminated), then the check with its clean-up, then the script with its
# own, end at once (the command would take 10 minutes).
mkfifo "$work/started"
long_command='sh -c '"'"'echo >"$1"; exec sleep 600'"'"' long "$started"'
started=$work/started start_script '
  at_exit echo "script cleaned up"
  long() { after_check echo "check cleaned up"; '"$long_command"'; }
  check "long" long
  check "never" true'
script=$!
read -r <"$work/started"
kill -TERM "$script"
status=0
wait "$script" || status=$?
# Bash 5.2 reports the command as "Terminated"; 5.3 adds the command itself, after spaces.
if [[ $(head -n 1 "$work/out") =~ ^Terminated\ +(.*)$ ]] && [ "${BASH_REMATCH[1]}" = "$long_command" ]; then
  sed -i '1s/.*/Terminated/' "$work/out"
fi
judge "an interrupt ends a check at once, with its clean-up and the script's" 143 "$status" <<'EOF'
Terminated
check cleaned up
not ok 1 - long
# 'long' was interrupted
script cleaned up
1..1
# failed 1 of 1: 'long'
# ended with status 143
EOF

echo "1..$cases"
[ "$differed" -eq 0 ]
