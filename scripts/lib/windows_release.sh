# The Windows artefacts of a release, checked as a user on Windows would meet
# them, with Wine standing in for Windows: the zip holds one folder,
# mirrow-mcp, with both programs, README.md, the guides and LICENSE; the
# paths the README and the guides give under %LOCALAPPDATA%\Programs are
# where extracting it there puts the programs; the guides the help texts
# name are in the zip and the bundle; and its programs (the same bytes as the npm
# package's and the bundle's) are 64-bit Windows programs that need no DLL
# of the MinGW-w64 runtime and run; the npm package @mirrow-mcp/win32-x64
# holds both programs, and the mirrow-mcp package lists it and, told it runs
# on win32/x64, finds its programs there and leaves its Node.js launchers in
# place (npm's Windows shims run them with node); the bundle passes
# `mcpb validate`, is for win32 alone, and the command its manifest names,
# started under Wine with the data folder setting given or left unreplaced,
# saves a note where mirrow-inbox.exe then finds it.
# Sourced by scripts/test-release; the caller defines `fail MESSAGE`,
# `fresh_data`, `mcpb`, `scratch`, `with_guides` and `same_guides`, and calls
# check_windows_release DIST VERSION.

check_windows_release() {
  local dist=$1 version=$2
  local name=mirrow-mcp-$version-windows-x86_64 program
  export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all
  # The prefix is made once (the slow part), as scripts/test-windows makes it.
  [ -d "$WINEPREFIX/drive_c" ] || wineboot --init >/dev/null 2>&1

  echo "== test-release: the Windows zip" >&2
  # Extracted as the guides say, into a stand-in for %LOCALAPPDATA%\Programs.
  local programs=$scratch/Programs
  local folder=$programs/mirrow-mcp
  python3 -m zipfile -e "$dist/$name.zip" "$programs" || fail "$name.zip does not unpack"
  local contents
  contents=$(cd "$programs" && find . -type f | sort | tr '\n' ' ')
  [ "$contents" = "$(with_guides ./LICENSE ./README.md ./mirrow-inbox.exe ./mirrow-mcp.exe |
                    sed 's|\./|./mirrow-mcp/|g')" ] || fail "$name.zip holds: $contents"
  cmp -s LICENSE "$folder/LICENSE" || fail "$name.zip's LICENSE is not the project's"
  same_guides "$folder" "$name.zip"
  # Every path under %LOCALAPPDATA%\Programs that the README and the guides
  # give (the host's command, the folder to add to Path) is where the zip put
  # it; the server's own path is among them.
  python3 - "$programs" README.md docs/*.md <<'PYTHON' || fail "the guides' words and $name.zip's layout differ"
import os, re, sys
programs, documents = sys.argv[1], sys.argv[2:]
named = set()
for document in documents:
    text = open(document, encoding="utf-8").read().replace("\\\\", "\\")
    for found in re.finditer(r"Programs((?:\\[^\\\s`\"';)]+)+)", text):
        named.add(found.group(1).strip("\\").rstrip(".,:"))
missing = [path for path in sorted(named) if not os.path.exists(os.path.join(programs, *path.split("\\")))]
for path in missing:
    print("the guides name Programs\\%s, which extracting the zip does not make" % path, file=sys.stderr)
if "mirrow-mcp\\mirrow-mcp.exe" not in named:
    print("the guides name no Programs\\mirrow-mcp\\mirrow-mcp.exe: %s" % sorted(named), file=sys.stderr)
    missing.append("mirrow-mcp.exe")
sys.exit(1 if missing else 0)
PYTHON
  local kind imports said
  for program in mirrow-mcp mirrow-inbox; do
    kind=$(file -b "$folder/$program.exe")
    [[ $kind == "PE32+ executable (console) x86-64"* ]] || fail "$name.zip's $program.exe is: $kind"
    # Statically linked: the C++ runtime, libgcc and winpthreads are inside,
    # not DLLs a Windows machine lacks.
    imports=$(x86_64-w64-mingw32-objdump -p "$folder/$program.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    ! grep -qiE '^lib|^(libstdc|libgcc|libwinpthread)' <<<"$imports" ||
      fail "$program.exe needs MinGW-w64 runtime DLLs: $(tr '\n' ' ' <<<"$imports")"
    said=$(wine "$folder/$program.exe" --version </dev/null 2>&1 | tr -d '\r') || true
    [ "$said" = "$program $version" ] || fail "$program.exe --version under Wine said: $said"
  done
  # The guides each help text names, which Windows reads instead of manual
  # pages, are in the zip's folder (and, below, the bundle's).
  local guides="" guide named
  for program in mirrow-mcp mirrow-inbox; do
    said=$(wine "$folder/$program.exe" --help </dev/null 2>&1 | tr -d '\r') || true
    named=$(grep -o 'docs\\[a-z-]*\.md' <<<"$said" | tr '\\' /) || fail "$program.exe --help names no guide: $said"
    guides+=" $named"
  done
  for guide in $guides; do
    [ -f "$folder/$guide" ] || fail "the help texts name ${guide//\//\\}, which $name.zip does not hold"
  done

  echo "== test-release: the npm package of the Windows programs" >&2
  local npm_root=$scratch/npm-win32/node_modules
  mkdir -p "$npm_root/mirrow-mcp" "$npm_root/@mirrow-mcp/win32-x64"
  tar -xzf "$dist/mirrow-mcp-$version.tgz" -C "$npm_root/mirrow-mcp" --strip-components=1
  tar -xzf "$dist/mirrow-mcp-win32-x64-$version.tgz" -C "$npm_root/@mirrow-mcp/win32-x64" --strip-components=1
  contents=$(tar -tzf "$dist/mirrow-mcp-win32-x64-$version.tgz" | sort | tr '\n' ' ')
  [ "$contents" = "package/LICENSE package/bin/mirrow-inbox.exe package/bin/mirrow-mcp.exe package/package.json " ] ||
    fail "mirrow-mcp-win32-x64-$version.tgz holds: $contents"
  node -e 'const [platform, launcher] = [process.argv[1], process.argv[2]].map((p) => require(p + "/package.json"));
           const v = process.argv[3];
           process.exit(platform.name === "@mirrow-mcp/win32-x64" && platform.version === v &&
                        platform.os.join() === "win32" && platform.cpu.join() === "x64" &&
                        launcher.os.includes("win32") && launcher.cpu.includes("x64") &&
                        launcher.optionalDependencies["@mirrow-mcp/win32-x64"] === v ? 0 : 1)' \
    "$npm_root/@mirrow-mcp/win32-x64" "$npm_root/mirrow-mcp" "$version" ||
    fail "the npm packages do not declare @mirrow-mcp/win32-x64 $version for win32/x64"
  for program in mirrow-mcp mirrow-inbox; do
    cmp -s "$folder/$program.exe" "$npm_root/@mirrow-mcp/win32-x64/bin/$program.exe" ||
      fail "the npm package's $program.exe is not the zip's"
  done
  # The launcher on a simulated win32/x64 machine: it finds each program in
  # the win32 package, and its install script leaves the launchers alone.
  node -e 'for (const [key, value] of [["platform", "win32"], ["arch", "x64"]])
             Object.defineProperty(process, key, { value });
           const [launcher, platform] = process.argv.slice(1);
           const { locate } = require(launcher + "/launch.js");
           for (const program of ["mirrow-mcp", "mirrow-inbox"]) {
             const found = locate(program);
             if (found.file !== `${platform}/bin/${program}.exe`) {
               console.error(`${program}: ${JSON.stringify(found)}`);
               process.exit(1);
             }
           }
           require(launcher + "/install.js");' \
    "$npm_root/mirrow-mcp" "$npm_root/@mirrow-mcp/win32-x64" || fail "on win32/x64 the launcher does not find the win32 package's programs"
  for program in mirrow-mcp mirrow-inbox; do
    [ "$(head -c2 "$npm_root/mirrow-mcp/bin/$program")" = '#!' ] ||
      fail "on win32 the install script replaced the launcher bin/$program"
  done

  echo "== test-release: the Windows bundle, unpacked, its command under Wine" >&2
  local bundle=$scratch/bundle-windows command
  check_system_bundle "$dist/mirrow-mcp-$version-windows.mcpb" "$bundle" win32 .exe "$folder"
  for guide in $guides; do
    [ -f "$bundle/$guide" ] || fail "the help texts name ${guide//\//\\}, which the Windows bundle does not hold"
  done

  # A host passes the data folder setting as XDG_DATA_HOME: a folder (the
  # server saves there), or, left unset, unreplaced or empty, which the
  # server passes over for %LOCALAPPDATA%, the one of Wine's user here.
  local local_app_data
  local_app_data=$(winepath -u "$(wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
  [ -d "$local_app_data" ] || fail "Wine's %LOCALAPPDATA% is not a folder: $local_app_data"
  local setting data_home data seen
  for setting in folder unreplaced empty; do
    case $setting in
      folder)
        data=$(fresh_data)
        data_home=$(winepath -w "$data") ;;
      unreplaced | empty)
        rm -rf "$local_app_data/mirrow" "$local_app_data/Notes"
        mkdir "$local_app_data/mirrow"
        data=$local_app_data
        data_home='${user_config.data_home}'
        [ "$setting" = unreplaced ] || data_home= ;;
    esac
    seen=$(winepath -w "$data")
    run_mcp() { env XDG_DATA_HOME="$data_home" wine "$command"; }
    # mirrow-inbox.exe as a user runs it in a console: with XDG_DATA_HOME
    # where the setting names a folder, else unset.
    run_inbox() {
      if [ "$setting" = folder ]; then
        env XDG_DATA_HOME="$data_home" wine "$bundle/server/mirrow-inbox.exe" "$@"
      else
        env -u XDG_DATA_HOME wine "$bundle/server/mirrow-inbox.exe" "$@"
      fi
    }
    check_session "$data" "$seen" "$version"
  done
  rm -rf "$local_app_data/mirrow" "$local_app_data/Notes"
  wineserver --kill 2>/dev/null || true
}
