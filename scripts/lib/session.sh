# One session with a built mirrow-mcp and mirrow-inbox, wherever they are
# installed (the Debian package, an empty root, an npm prefix, an unpacked
# bundle): a handshake and one save through the server, then status, list, a
# drain and a pause through mirrow-inbox on the same shared directory.
# Sourced by the scripts that test an installed form. The caller defines
#   fail MESSAGE             reports and exits
#   run_mcp                  starts the server (stdin, stdout, stderr as given)
#   run_inbox ARGS...        runs mirrow-inbox
# with XDG_DATA_HOME pointing the programs at `seen_data` (their view of the
# data directory) and calls check_session HOST_DATA SEEN_DATA VERSION, where
# HOST_DATA is the same directory as this script sees it (it differs inside
# a chroot). HOST_DATA/mirrow must exist and be empty.

check_session() {
  local host_data=$1 seen_data=$2 version=$3
  local out err
  out=$(mktemp) err=$(mktemp)
  printf '%s\n' \
    '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"package-test","version":"1.0"}}}' \
    '{"jsonrpc":"2.0","method":"notifications/initialized"}' \
    '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"append_to_inbox","arguments":{"content":"saved by the installed binary","title":"Packaged"}}}' |
    run_mcp >"$out" 2>"$err" || fail "the server exited with status $?: $(cat "$err")"

  local answers rows
  mapfile -t answers <"$out"
  [ ${#answers[@]} -eq 2 ] || fail "expected two answer lines, got: $(cat "$out") (stderr: $(cat "$err"))"
  local expected_handshake='{"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"mirrow-mcp","version":"'$version'"}}}'
  [ "${answers[0]}" = "$expected_handshake" ] || fail "handshake answered: ${answers[0]}"
  grep -q "]: initialized by client: package-test v1.0$" "$err" || fail "no handshake log line in: $(cat "$err")"
  grep -q "]: stdin closed; exiting$" "$err" || fail "no exit log line in: $(cat "$err")"
  rm -f "$out" "$err"

  local row_pattern='^\{"client_name":"package-test","client_version":"1\.0","content":"saved by the installed binary","row_id":"[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}","status":"ok","title":"Packaged","tool":"appendToInbox","ts":"([0-9]{4}-[0-9]{2}-[0-9]{2})T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"\}$'
  mapfile -t rows <"$host_data/mirrow/inbox-pending.jsonl" || fail "no inbox file; the save answered: ${answers[1]}"
  [ ${#rows[@]} -eq 1 ] && [[ ${rows[0]} =~ $row_pattern ]] || fail "inbox holds: $(cat "$host_data/mirrow/inbox-pending.jsonl")"
  local date=${BASH_REMATCH[1]}
  local expected_save='{"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"Saved to Mirrow inbox '$date' under \"Packaged\".","type":"text"}]}}'
  [ "${answers[1]}" = "$expected_save" ] || fail "save answered: ${answers[1]}"

  # mirrow-inbox on the same directory: it sees the note, moves it out as a
  # Markdown file, and leaves the inbox empty.
  run_inbox status --json | grep -q '"notes":1,' || fail "mirrow-inbox status: $(run_inbox status --json 2>&1)"
  [ "$(run_inbox list --json)" = "${rows[0]}" ] || fail "mirrow-inbox list --json: $(run_inbox list --json 2>&1)"
  local drained
  drained=$(run_inbox drain --to "$seen_data/Notes" 2>&1) || fail "mirrow-inbox drain: $drained"
  local notes=("$host_data"/Notes/"$date"-*-Packaged-*.md)
  [ ${#notes[@]} -eq 1 ] && [ -f "${notes[0]}" ] || fail "drain made: $(ls "$host_data/Notes")"
  [ "$(tail -n 1 "${notes[0]}")" = "saved by the installed binary" ] || fail "exported note: $(cat "${notes[0]}")"
  [ ! -s "$host_data/mirrow/inbox-pending.jsonl" ] || fail "the inbox was not emptied"
  run_inbox pause >/dev/null && [ -e "$host_data/mirrow/mcp-paused.flag" ] || fail "mirrow-inbox pause made no marker"
}
