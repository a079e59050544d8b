# The tarball's install.sh, run from an unpacked tarball into fresh prefixes:
# the programs, manual pages, completions and user unit land where the
# prefix's tools look for them (man -M finds both pages; the unit starts the
# prefix's mirrow-inbox and passes systemd-analyze verify, also under a
# prefix with a space, a % and a $ in it); a second install replaces the
# first; --uninstall leaves no file behind, and removes only what the install
# put there while it is still that file; run by a relative path with CDPATH
# exported it installs; over a directory at bin/mirrow-mcp it refuses with
# status 1 and leaves nothing behind.
# Sourced by scripts/test-release; the caller defines `fail MESSAGE`, sources
# scripts/lib/user_unit.sh and calls check_tarball_install FOLDER SCRATCH.
check_tarball_install() {
  local folder=$1 scratch=$2
  local prefix page file unit expected left status
  mkdir -p "$scratch"
  for prefix in "$scratch/prefix" "$scratch/my notes 100% \$HOME"; do
    "$folder/install.sh" --prefix "$prefix" >/dev/null || fail "install.sh --prefix $prefix failed"
    "$folder/install.sh" --prefix "$prefix/" >/dev/null || fail "install.sh over an earlier install failed"
    for page in mirrow-mcp mirrow-inbox; do
      [ -x "$prefix/bin/$page" ] || fail "install.sh left no $prefix/bin/$page"
      [ "$(man -M "$prefix/share/man" -w "$page")" = "$prefix/share/man/man1/$page.1.gz" ] ||
        fail "man -M $prefix/share/man does not find $page"
    done
    for file in share/bash-completion/completions/mirrow-inbox share/zsh/site-functions/_mirrow-inbox \
                share/fish/vendor_completions.d/mirrow-inbox.fish; do
      cmp -s "$prefix/$file" "packaging/completions/$(basename "$file" | sed 's/^mirrow-inbox$/mirrow-inbox.bash/')" ||
        fail "install.sh did not put the completion $prefix/$file"
    done
    unit=$prefix/share/systemd/user/mirrow-autodrain.service
    [ -f "$unit" ] || fail "install.sh left no $unit"
    verify_unit "$unit"
    "$folder/install.sh" --uninstall --prefix "$prefix" >/dev/null || fail "install.sh --uninstall failed"
    left=$(find "$prefix" ! -type d)
    [ -z "$left" ] || fail "install.sh --uninstall left: $left"
  done

  # npm's links at the programs' names (`npm install -g --prefix`, before or
  # after this install) and a file the user changed since are not the install's.
  prefix=$scratch/shared
  mkdir -p "$prefix/bin"
  ln -s ../lib/node_modules/mirrow-mcp/bin/mirrow-mcp "$prefix/bin/mirrow-mcp"
  "$folder/install.sh" --uninstall --prefix "$prefix" >/dev/null ||
    fail "install.sh --uninstall with nothing installed failed"
  [ -L "$prefix/bin/mirrow-mcp" ] || fail "install.sh --uninstall removed npm's link, which it had not installed"
  "$folder/install.sh" --prefix "$prefix" >/dev/null || fail "install.sh over npm's link failed"
  ln -sfn ../lib/node_modules/mirrow-mcp/bin/mirrow-inbox "$prefix/bin/mirrow-inbox"
  echo "# the user's own line" >>"$prefix/share/bash-completion/completions/mirrow-inbox"
  "$folder/install.sh" --uninstall --prefix "$prefix" >/dev/null || fail "install.sh --uninstall failed"
  left=$(cd "$prefix" && find . ! -type d | sort | tr '\n' ' ')
  [ "$left" = "./bin/mirrow-inbox ./share/bash-completion/completions/mirrow-inbox " ] ||
    fail "install.sh --uninstall after npm's link and the user's change left: $left"

  prefix=$scratch/cdpath
  (cd "$(dirname -- "$folder")" && CDPATH=$PWD "$(basename -- "$folder")/install.sh" --prefix "$prefix" >/dev/null) ||
    fail "install.sh run by a relative path with CDPATH exported failed"
  [ -x "$prefix/bin/mirrow-inbox" ] || fail "install.sh with CDPATH exported left no $prefix/bin/mirrow-inbox"

  prefix=$scratch/directory
  mkdir -p "$prefix/bin/mirrow-mcp"
  status=0
  "$folder/install.sh" --prefix "$prefix" >/dev/null 2>&1 || status=$?
  left=$(find "$prefix" ! -type d)
  [ "$status" -eq 1 ] && [ -z "$left" ] ||
    fail "over a directory at bin/mirrow-mcp install.sh ended with status $status and left: $left"

  expected="ExecStart=$scratch/prefix/bin/mirrow-inbox drain --follow --to \${MIRROW_NOTES_DIR}"
  "$folder/install.sh" --prefix "$scratch/prefix" >/dev/null
  grep -qxF "$expected" "$scratch/prefix/share/systemd/user/mirrow-autodrain.service" ||
    fail "the unit does not start $scratch/prefix/bin/mirrow-inbox: $(grep ExecStart "$scratch/prefix/share/systemd/user/mirrow-autodrain.service")"
}
