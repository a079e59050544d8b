#!/bin/sh
# Installs mirrow-mcp from this unpacked release folder, or removes what it
# installed, putting each file where the tools of the prefix look for it, as
# `cmake --install` does from a clone: the programs in bin/, their manual
# pages in share/man/man1/, the bash, zsh and fish completions, and the
# systemd user unit of `mirrow-inbox autodrain`, whose command names the
# mirrow-inbox installed here. The install records each file it put and its
# sum in share/mirrow-mcp/installed-files; --uninstall removes only those, and
# only while each is still that file (npm's links at the same names, or a file
# changed since, stay).
# Usage: ./install.sh [--prefix DIR] [--uninstall]
#   DIR defaults to ~/.local for a user and /usr/local for root.
set -eu

usage() {
  echo "usage: $0 [--prefix DIR] [--uninstall]"
  echo "  installs mirrow-mcp and mirrow-inbox under DIR (default: ~/.local, or /usr/local for root);"
  echo "  --uninstall removes the files an install under DIR put there"
}
die() {
  echo "install.sh: $*" >&2
  exit 1
}

# With CDPATH set, cd may go to a folder of CDPATH and print its name, which
# would end up in $here.
unset CDPATH
here=$(cd -- "$(dirname -- "$0")" && pwd)
prefix=
action=install
while [ $# -gt 0 ]; do
  case $1 in
    --prefix)
      [ $# -ge 2 ] || { usage >&2; exit 2; }
      prefix=$2
      shift 2 ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    --uninstall) action=uninstall; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "install.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
done

if [ -z "$prefix" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    prefix=/usr/local
  else
    case ${HOME:-} in
      /*) prefix=$HOME/.local ;;
      *) die "HOME is not an absolute path: give --prefix DIR" ;;
    esac
  fi
fi
case $prefix in
  *'
'*) die "the prefix holds a line break" ;;
esac
# The unit names mirrow-inbox by its absolute path.
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
while :; do
  case $prefix in
    ?*/) prefix=${prefix%/} ;;
    *) break ;;
  esac
done

# A package for /usr takes the directories Debian gives packages; any other
# prefix the ones systemd and zsh also search under a data directory
# (~/.local/share, /usr/local/share).
if [ "$prefix" = /usr ]; then
  unit_dir=lib/systemd/user
  zsh_dir=share/zsh/vendor-completions
else
  unit_dir=share/systemd/user
  zsh_dir=share/zsh/site-functions
fi

# each_file ACTION: runs ACTION SOURCE TARGET MODE for every file of the
# release, SOURCE in this folder and TARGET under the prefix.
each_file() {
  "$1" mirrow-mcp bin/mirrow-mcp 755
  "$1" mirrow-inbox bin/mirrow-inbox 755
  "$1" mirrow-mcp.1.gz share/man/man1/mirrow-mcp.1.gz 644
  "$1" mirrow-inbox.1.gz share/man/man1/mirrow-inbox.1.gz 644
  "$1" completions/mirrow-inbox.bash share/bash-completion/completions/mirrow-inbox 644
  "$1" completions/_mirrow-inbox "$zsh_dir/_mirrow-inbox" 644
  "$1" completions/mirrow-inbox.fish share/fish/vendor_completions.d/mirrow-inbox.fish 644
  "$1" systemd/mirrow-autodrain.service.in "$unit_dir/mirrow-autodrain.service" 644
}

# unit_word TEXT: TEXT as one word of a unit file's command line: quoted when
# it holds more than letters, digits and / . _ + -, with \ and " escaped and
# % (a specifier) written %%. systemd expands no variable in the program's
# path, so a $ stays as it is.
unit_word() {
  case $1 in
    *[!A-Za-z0-9/._+-]*)
      printf '"%s"' "$(printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/%/%%/g')" ;;
    *) printf '%s' "$1" ;;
  esac
}

# fill_unit TEMPLATE: the unit with the installed mirrow-inbox in its
# command. awk takes the path from its environment, where no character of it
# is read as an escape.
fill_unit() {
  MIRROW_INBOX_PATH=$(unit_word "$prefix/bin/mirrow-inbox") awk '{
    at = index($0, "@MIRROW_INBOX_PATH@")
    if (at) $0 = substr($0, 1, at - 1) ENVIRON["MIRROW_INBOX_PATH"] substr($0, at + length("@MIRROW_INBOX_PATH@"))
    print
  }' "$1"
}

record_name=share/mirrow-mcp/installed-files
record=$prefix/$record_name
staged=
staged_record=
trap 'rm -f ${staged:+"$staged"} ${staged_record:+"$staged_record"}' EXIT
trap 'exit 1' HUP INT TERM

# Each file is written beside its target and renamed over it: a program that
# is running keeps its old file (writing into it would fail, "Text file
# busy"), and whatever starts meanwhile finds the old file or the new one,
# whole.
put() {
  target=$prefix/$2
  mkdir -p "$(dirname -- "$target")"
  staged=$target.installing.$$
  case $1 in
    *.in) fill_unit "$here/$1" >"$staged" ;;
    *) cp "$here/$1" "$staged" ;;
  esac
  chmod "$3" "$staged"
  echo "$(file_sum "$staged")  $2" >>"$staged_record"
  mv -f "$staged" "$target"
  staged=
  echo "installed $target"
}

file_sum() {
  sha256sum <"$1" | cut -d' ' -f1
}

# mv onto a directory would move the file into it: every target is checked
# before any file is put, so a refused install leaves nothing behind.
refuse_directory() {
  [ ! -d "$prefix/$2" ] || die "$prefix/$2 is a directory; nothing was installed"
}

# remove_recorded: removes each file the record names while it is the regular
# file that was put there, then the record.
remove_recorded() {
  if [ ! -f "$record" ]; then
    echo "install.sh: no install is recorded under $prefix ($record); nothing was removed" >&2
    exit 0
  fi
  while read -r sum name; do
    target=$prefix/$name
    if [ -f "$target" ] && [ ! -L "$target" ] && [ "$(file_sum "$target")" = "$sum" ]; then
      rm -f "$target"
      echo "removed $target"
    elif [ -e "$target" ] || [ -L "$target" ]; then
      echo "kept $target: it is no longer the file install.sh put there"
    fi
  done <"$record"
  rm -f "$record"
  rmdir "$(dirname -- "$record")" 2>/dev/null || true
}

if [ "$action" = uninstall ]; then
  if [ -e "${XDG_CONFIG_HOME:-${HOME:-}/.config}/systemd/user/default.target.wants/mirrow-autodrain.service" ]; then
    echo "install.sh: autodrain is on; \`mirrow-inbox autodrain off\` stops it (run it before this, or the unit keeps failing)" >&2
  fi
  remove_recorded
  echo "mirrow-mcp removed from $prefix; your notes and settings stay in ~/.local/share/mirrow and ~/.config/mirrow"
  exit 0
fi

each_file refuse_directory
refuse_directory - "$record_name"
mkdir -p "$(dirname -- "$record")"
staged_record=$record.installing.$$
: >"$staged_record"
each_file put
mv -f "$staged_record" "$record"
staged_record=
case :${PATH:-}: in
  *:"$prefix/bin":*) ;;
  *) echo "add $prefix/bin to PATH to run mirrow-inbox by name; a host takes the full path $prefix/bin/mirrow-mcp" ;;
esac
if [ "$zsh_dir" = share/zsh/site-functions ] && [ "$prefix" != /usr/local ]; then
  echo "zsh: add fpath=($prefix/$zsh_dir \$fpath) to ~/.zshrc before compinit"
fi
