# The tarball's install.sh, run from an unpacked tarball into fresh prefixes:
# the programs, manual pages, completions and user unit land where the
# prefix's tools look for them (man -M finds both pages; the unit starts the
# prefix's mirrow-inbox and passes systemd-analyze verify, also under a
# prefix with a space, a % and a $ in it); a second install replaces the
# first; --uninstall leaves no file behind.
# Sourced by scripts/test-release; the caller defines `fail MESSAGE`, sources
# scripts/lib/user_unit.sh and calls check_tarball_install FOLDER SCRATCH.
check_tarball_install() {
  local folder=$1 scratch=$2
  local prefix page file unit expected left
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
  expected="ExecStart=$scratch/prefix/bin/mirrow-inbox drain --follow --to \${MIRROW_NOTES_DIR}"
  "$folder/install.sh" --prefix "$scratch/prefix" >/dev/null
  grep -qxF "$expected" "$scratch/prefix/share/systemd/user/mirrow-autodrain.service" ||
    fail "the unit does not start $scratch/prefix/bin/mirrow-inbox: $(grep ExecStart "$scratch/prefix/share/systemd/user/mirrow-autodrain.service")"
}
