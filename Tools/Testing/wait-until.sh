# Test support for the test command's scripts (sourced): waits for a condition, not for a time.
#   wait_until [--every SECONDS] COMMAND...
# Runs COMMAND until it succeeds (status 0), every SECONDS (a tenth by default), and answers 1 when
# it has not succeeded within the tree's one answer time, two minutes: a bound that only ends a hang,
# long past what any answer takes on a crowded machine. The step is how often to look, never how
# long an answer may take.
zanth_answer_seconds=120
wait_until() {
  local every=0.1
  if [ "${1:-}" = --every ]; then
    every=$2
    shift 2
  fi
  local until=$((SECONDS + zanth_answer_seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep "$every"
  done
}
