# systemd-analyze finds nothing to say about the user unit at $1: no error,
# no warning. It runs as a user manager would, in a runtime directory of its
# own, and the unit's command must exist.
# Sourced by the scripts that check an installed unit; the caller defines
# `fail MESSAGE`.
verify_unit() {
  local said runtime status=0
  runtime=$(mktemp -d)
  said=$(XDG_RUNTIME_DIR="$runtime" HOME="$runtime" systemd-analyze --user --man=no verify "$1" 2>&1) || status=$?
  rm -rf "$runtime"
  [ "$status" -eq 0 ] || fail "systemd-analyze verify $1: $said"
  [ -z "$said" ] || fail "systemd-analyze verify $1 warns: $said"
}
