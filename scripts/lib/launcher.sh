# The npm launcher passes stop signals on: started through it,
# `mirrow-inbox drain --follow` is running when the launcher is sent SIGTERM,
# SIGINT or SIGHUP; the launcher must end with the program's status (0: it
# stops cleanly) and leave no program running. The same holds for a SIGTERM
# that comes while the launcher is still starting the program: strace holds
# the launcher in the system call that makes the program's process (Node's
# spawn() makes it with clone, its threads with clone3) until the program is
# running, and the signal comes then.
# Sourced by scripts/test-release; the caller defines `fail MESSAGE` and calls
# check_launcher_signals LAUNCHER DATA, where DATA/mirrow is a shared
# directory the follower may drain.
check_launcher_signals() {
  local launcher=$1 data=$2
  local signal
  for signal in TERM INT HUP; do
    stop_through_launcher "$signal" "$launcher" "$data"
  done
  stop_through_launcher TERM "$launcher" "$data" strace -o /dev/null -e trace=clone -e inject=clone:delay_exit=5000000
}

# stop_through_launcher SIGNAL LAUNCHER DATA [WRAPPER...]: one follower
# started through the launcher (run by WRAPPER), sent SIGNAL once it runs.
stop_through_launcher() {
  local signal=$1 launcher=$2 data=$3
  shift 3
  local out started launcher_pid program_pid blocked status
  out=$(mktemp)
  "$@" env -i PATH="$PATH" HOME="$data" XDG_DATA_HOME="$data" "$launcher" drain --follow --to "$data/Followed" \
    >"$out" 2>&1 &
  started=$!
  # The follower has taken over its stop signals once it blocks them (it
  # then reads them from a signalfd): SIGHUP, SIGINT and SIGTERM are bits
  # 0, 1 and 14 of the mask, 0x4003. It prints nothing on a pipe until a
  # note comes, so its output tells nothing. Under a wrapper the launcher is
  # the wrapper's child.
  program_pid=
  for _ in $(seq 400); do
    launcher_pid=$started
    [ $# -eq 0 ] || launcher_pid=$(cat /proc/"$started"/task/*/children 2>/dev/null | tr -d ' ' || true)
    program_pid=$(cat /proc/"$launcher_pid"/task/*/children 2>/dev/null | tr -d ' ' || true)
    if [ -n "$launcher_pid" ] && [ -n "$program_pid" ]; then
      blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/"$program_pid"/status 2>/dev/null || true)
      [ -n "$blocked" ] && [ $((0x$blocked & 0x4003)) -eq $((0x4003)) ] && break
    fi
    program_pid=
    sleep 0.05
  done
  [ -n "$program_pid" ] || fail "through the launcher${1:+ under $1}, drain --follow did not start: $(cat "$out")"

  kill -s "$signal" "$launcher_pid"
  status=0
  wait "$started" || status=$?
  if kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid"
    fail "SIG$signal${1:+ under $1} ended the launcher (status $status) and left the program running"
  fi
  [ "$status" -eq 0 ] || fail "SIG$signal${1:+ under $1}: the launcher ended with status $status: $(cat "$out")"
  rm -f "$out"
}
