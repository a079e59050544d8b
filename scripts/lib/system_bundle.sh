# A bundle for one system (Windows, macOS), unpacked and checked: it passes
# `mcpb validate`, holds the licence, README.md, the guides, its manifest
# and the two programs (the same bytes as the release's other copies), and
# its manifest is for that system alone and names the server as its
# command, with the data folder setting passed as XDG_DATA_HOME.
# Sourced by scripts/test-release; the caller defines `fail MESSAGE`, `mcpb`,
# `with_guides` and `same_guides`, and calls
# check_system_bundle FILE INTO PLATFORM SUFFIX PROGRAMS, where PLATFORM is
# the manifest's (win32, darwin), SUFFIX the programs' (.exe or nothing) and
# PROGRAMS the folder of the copies to compare with.
# Sets `command` to the server's path in the unpacked bundle.
check_system_bundle() {
  local file=$1 bundle=$2 platform=$3 suffix=$4 programs=$5
  local contents program
  "$mcpb" unpack "$file" "$bundle" >&2
  "$mcpb" validate "$bundle/manifest.json" >&2 || fail "mcpb validate refused the $platform bundle's manifest"
  contents=$(cd "$bundle" && find . -type f | sort | tr '\n' ' ')
  [ "$contents" = "$(with_guides ./LICENSE ./README.md ./manifest.json ./server/mirrow-inbox$suffix \
                     ./server/mirrow-mcp$suffix)" ] ||
    fail "the $platform bundle holds: $contents"
  same_guides "$bundle" "the $platform bundle"
  for program in mirrow-mcp mirrow-inbox; do
    cmp -s "$programs/$program$suffix" "$bundle/server/$program$suffix" ||
      fail "the $platform bundle's $program$suffix is not the release's"
  done
  command=$(node -p 'const m = require(process.argv[1]);
                     m.server.type === "binary" && m.compatibility.platforms.join() === process.argv[2] &&
                     m.server.mcp_config.args.length === 0 &&
                     JSON.stringify(m.server.mcp_config.env) === JSON.stringify({ XDG_DATA_HOME: "${user_config.data_home}" })
                       ? m.server.mcp_config.command : ""' "$bundle/manifest.json" "$platform")
  [ "$command" = "\${__dirname}/server/mirrow-mcp$suffix" ] ||
    fail "the $platform bundle's manifest is not for $platform alone, or names another command or setting: $(cat "$bundle/manifest.json")"
  command=${command//'${__dirname}'/$bundle}
}
