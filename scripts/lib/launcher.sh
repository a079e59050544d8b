# The npm launcher passes stop signals on: started through it,
# `mirrow-inbox drain --follow` is running when the launcher is sent SIGTERM,
# SIGINT or SIGHUP; the launcher must end with the program's status (0: it
# stops cleanly) and leave no program running.
# Sourced by scripts/test-release; the caller defines `fail MESSAGE` and calls
# check_launcher_signals LAUNCHER DATA, where DATA/mirrow is a shared
# directory the follower may drain.
check_launcher_signals() {
  local launcher=$1 data=$2
  local signal out launcher_pid program_pid blocked status
  for signal in TERM INT HUP; do
    out=$(mktemp)
    env -i PATH="$PATH" HOME="$data" XDG_DATA_HOME="$data" "$launcher" drain --follow --to "$data/Followed" \
      >"$out" 2>&1 &
    launcher_pid=$!
    # The follower has taken over its stop signals once it blocks them (it
    # then reads them from a signalfd): SIGHUP, SIGINT and SIGTERM are bits
    # 0, 1 and 14 of the mask, 0x4003. It prints nothing on a pipe until a
    # note comes, so its output tells nothing.
    program_pid=
    for _ in $(seq 400); do
      program_pid=$(cat /proc/"$launcher_pid"/task/*/children 2>/dev/null | tr -d ' ' || true)
      if [ -n "$program_pid" ]; then
        blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/"$program_pid"/status 2>/dev/null || true)
        [ -n "$blocked" ] && [ $((0x$blocked & 0x4003)) -eq $((0x4003)) ] && break
      fi
      program_pid=
      sleep 0.05
    done
    [ -n "$program_pid" ] || fail "through the launcher, drain --follow did not start: $(cat "$out")"

    kill -s "$signal" "$launcher_pid"
    status=0
    wait "$launcher_pid" || status=$?
    if kill -0 "$program_pid" 2>/dev/null; then
      kill "$program_pid"
      fail "SIG$signal ended the launcher (status $status) and left the program running"
    fi
    [ "$status" -eq 0 ] || fail "SIG$signal: the launcher ended with status $status: $(cat "$out")"
    rm -f "$out"
  done
}
