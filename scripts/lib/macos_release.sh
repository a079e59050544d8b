# The macOS artefacts of a release, checked as far as a Linux machine can
# (no Mac runs them here): the tarball holds both programs, their manual
# pages, README.md, the guides and LICENSE, and each program is universal, an x86_64
# and an arm64 Mach-O slice that need libSystem alone, the arm64 one with a
# valid ad-hoc signature; the npm packages @mirrow-mcp/darwin-x64 and
# @mirrow-mcp/darwin-arm64 hold that architecture's slice of each program,
# and the mirrow-mcp package lists them and, told it runs on darwin, finds
# its programs there; the bundle passes `mcpb validate`, is for darwin alone,
# and names the universal server as its command.
# Sourced by scripts/test-release; the caller defines `fail MESSAGE`, `mcpb`,
# `scratch`, `with_guides` and `same_guides`, and calls check_macos_release DIST VERSION.

check_macos_release() {
  local dist=$1 version=$2
  local name=mirrow-mcp-$version-macos-universal program arch contents described
  declare -A npm_cpu=([x86_64]=x64 [arm64]=arm64)

  echo "== test-release: the macOS tarball" >&2
  tar -xzf "$dist/$name.tar.gz" -C "$scratch"
  contents=$(cd "$scratch/$name" && find . -type f | sort | tr '\n' ' ')
  [ "$contents" = "$(with_guides ./LICENSE ./README.md ./mirrow-inbox ./mirrow-inbox.1.gz ./mirrow-mcp \
                     ./mirrow-mcp.1.gz)" ] ||
    fail "$name.tar.gz holds: $contents"
  same_guides "$scratch/$name" "$name.tar.gz"
  local slices=$scratch/macos-slices libraries
  mkdir -p "$slices"
  for program in mirrow-mcp mirrow-inbox; do
    # Unquoted: the list ends in a space.
    [ "$(echo $(llvm-lipo-14 -archs "$scratch/$name/$program"))" = "x86_64 arm64" ] ||
      fail "$name.tar.gz's $program is not universal for x86_64 and arm64: $(file -b "$scratch/$name/$program")"
    for arch in x86_64 arm64; do
      llvm-lipo-14 -thin "$arch" -output "$slices/$program-$arch" "$scratch/$name/$program"
      libraries=$(llvm-objdump-14 --macho --dylibs-used "$slices/$program-$arch" | sed 1d | awk '{print $1}')
      [ "$libraries" = /usr/lib/libSystem.B.dylib ] ||
        fail "$program for $arch needs more than libSystem: $(echo $libraries)"
    done
    python3 scripts/lib/macho_signature.py "$slices/$program-arm64" ||
      fail "$program for arm64 has no valid ad-hoc signature"
  done

  echo "== test-release: the npm packages of the macOS programs" >&2
  local npm_root=$scratch/npm-darwin/node_modules package
  mkdir -p "$npm_root/mirrow-mcp"
  tar -xzf "$dist/mirrow-mcp-$version.tgz" -C "$npm_root/mirrow-mcp" --strip-components=1
  for arch in x86_64 arm64; do
    package=darwin-${npm_cpu[$arch]}
    mkdir -p "$npm_root/@mirrow-mcp/$package"
    tar -xzf "$dist/mirrow-mcp-$package-$version.tgz" -C "$npm_root/@mirrow-mcp/$package" --strip-components=1
    contents=$(tar -tzf "$dist/mirrow-mcp-$package-$version.tgz" | sort | tr '\n' ' ')
    [ "$contents" = "package/LICENSE package/bin/mirrow-inbox package/bin/mirrow-mcp package/package.json " ] ||
      fail "mirrow-mcp-$package-$version.tgz holds: $contents"
    for program in mirrow-mcp mirrow-inbox; do
      cmp -s "$slices/$program-$arch" "$npm_root/@mirrow-mcp/$package/bin/$program" ||
        fail "@mirrow-mcp/$package's $program is not the tarball's $arch slice"
    done
    node -e 'const [platform, launcher] = [process.argv[1], process.argv[2]].map((p) => require(p + "/package.json"));
             const [v, cpu] = process.argv.slice(3);
             const name = `@mirrow-mcp/darwin-${cpu}`;
             process.exit(platform.name === name && platform.version === v &&
                          platform.os.join() === "darwin" && platform.cpu.join() === cpu &&
                          launcher.os.includes("darwin") && launcher.cpu.includes(cpu) &&
                          launcher.optionalDependencies[name] === v ? 0 : 1)' \
      "$npm_root/@mirrow-mcp/$package" "$npm_root/mirrow-mcp" "$version" "${npm_cpu[$arch]}" ||
      fail "the npm packages do not declare @mirrow-mcp/$package $version for darwin/${npm_cpu[$arch]}"
    # No macOS program is statically linked: the description says what they are.
    described=$(node -p 'require(process.argv[1]).description' "$npm_root/@mirrow-mcp/$package/package.json")
    [ "$described" = "The mirrow-mcp and mirrow-inbox programs for macOS on $arch, linked to the system library \
(libSystem) alone, installed by the mirrow-mcp package" ] || fail "@mirrow-mcp/$package describes itself as: $described"
    # The launcher on a simulated darwin machine of this architecture finds
    # each program in its package.
    node -e 'const [launcher, platform, cpu] = process.argv.slice(1);
             for (const [key, value] of [["platform", "darwin"], ["arch", cpu]])
               Object.defineProperty(process, key, { value });
             const { locate } = require(launcher + "/launch.js");
             for (const program of ["mirrow-mcp", "mirrow-inbox"]) {
               const found = locate(program);
               if (found.file !== `${platform}/bin/${program}`) {
                 console.error(`${program}: ${JSON.stringify(found)}`);
                 process.exit(1);
               }
             }' "$npm_root/mirrow-mcp" "$npm_root/@mirrow-mcp/$package" "${npm_cpu[$arch]}" ||
      fail "on darwin/${npm_cpu[$arch]} the launcher does not find @mirrow-mcp/$package's programs"
  done

  echo "== test-release: the macOS bundle, unpacked" >&2
  local command
  check_system_bundle "$dist/mirrow-mcp-$version-macos.mcpb" "$scratch/bundle-macos" darwin "" "$scratch/$name"
  for program in mirrow-mcp mirrow-inbox; do
    [ -x "$scratch/bundle-macos/server/$program" ] || fail "the macOS bundle's $program is not executable"
  done
}
