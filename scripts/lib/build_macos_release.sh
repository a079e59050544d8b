# The macOS artefacts of a release, from the programs cross-built with Zig
# (the macos-x86_64 and macos-arm64 presets): the tarball of universal
# programs (both architectures in one file, joined with llvm-lipo; each
# slice keeps its own signature), the npm packages @mirrow-mcp/darwin-x64 and
# @mirrow-mcp/darwin-arm64 with each architecture's programs, and the bundle
# for macOS hosts, whose command is the universal server itself. The
# programs are not stripped: that would break the arm64 signature.
# Sourced by scripts/release, which defines `fill`, `mcpb`, `out`, `stage`
# and `version`; it calls release_macos.

release_macos() {
  local preset arch program
  declare -A npm_cpu=([x86_64]=x64 [arm64]=arm64)
  for arch in x86_64 arm64; do
    preset=macos-$arch
    echo "== release: macos $arch" >&2
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >&2
    mkdir -p "$stage/macos-$arch"
    cp build/"$preset"/mirrow-mcp build/"$preset"/mirrow-inbox "$stage/macos-$arch/"

    local platform=$stage/npm-darwin-${npm_cpu[$arch]}
    mkdir -p "$platform/bin"
    cp "$stage/macos-$arch"/* "$platform/bin/"
    cp LICENSE "$platform/"
    fill packaging/npm/platform/package.json VERSION="$version" NPM_OS=darwin NPM_CPU="${npm_cpu[$arch]}" SYSTEM=macOS \
      ARCH="$arch" LINKED="linked to the system library (libSystem) alone" >"$platform/package.json"
    npm pack --silent --pack-destination "$out" "$platform" >/dev/null
  done

  local name=mirrow-mcp-$version-macos-universal
  mkdir -p "$stage/macos-universal" "$stage/$name"
  for program in mirrow-mcp mirrow-inbox; do
    llvm-lipo-14 -create -output "$stage/macos-universal/$program" \
      "$stage/macos-x86_64/$program" "$stage/macos-arm64/$program"
  done
  cp "$stage/macos-universal"/* build/static/man/*.1.gz README.md LICENSE "$stage/$name/"
  cp -r docs "$stage/$name/"
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
      -C "$stage" -cf - "$name" | gzip -9n >"$out/$name.tar.gz"

  local bundle=$stage/bundle-macos
  mkdir -p "$bundle/server"
  cp "$stage/macos-universal"/* "$bundle/server/"
  cp -r LICENSE README.md docs "$bundle/"
  fill packaging/mcpb/manifest-macos.json VERSION="$version" >"$bundle/manifest.json"
  "$mcpb" validate "$bundle/manifest.json" >&2
  "$mcpb" pack "$bundle" "$out/mirrow-mcp-$version-macos.mcpb" >&2
}
