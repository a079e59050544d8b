#!/bin/sh
# Stands in the bundle's server/ folder as mirrow-mcp and as mirrow-inbox and
# starts the program of its own name built for this machine: the bundle holds
# one folder of programs per architecture, named as `uname -m` names it.
set -u

self=$(readlink -f -- "$0" 2>/dev/null) || self=$0
here=$(dirname -- "$self")
program=$(basename -- "$self")
machine=$(uname -m)
case $machine in
  x86_64 | aarch64) ;;
  *)
    echo "$program: this bundle has no program for $machine machines, only for x86_64 and aarch64" >&2
    exit 1 ;;
esac

# The host passes the user's data folder setting here. Left unset, an
# optional setting reaches the server empty or as the unreplaced
# "${user_config.data_home}": the server then keeps the host's
# XDG_DATA_HOME, or ~/.local/share.
case ${MIRROW_BUNDLE_DATA_HOME-} in
  '' | '${'*) ;;
  *)
    XDG_DATA_HOME=$MIRROW_BUNDLE_DATA_HOME
    export XDG_DATA_HOME ;;
esac
unset MIRROW_BUNDLE_DATA_HOME

exec "$here/$machine/$program" "$@"
