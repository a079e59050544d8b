// Runs after npm installs the package: puts this machine's static program in
// place of each launcher in bin/, so that a host that starts `mirrow-mcp`
// starts the program itself, with no Node.js in between. npm's links in
// node_modules/.bin point at these files and so reach the program. Where
// this cannot be done (scripts disabled, no package for this machine), the
// launchers stay and start the program through Node.js.
//
// On Windows the launchers always stay: npm starts a package's programs
// through the .cmd and .ps1 files it writes beside them, which run
// `node bin/mirrow-mcp` as the launcher's first line asks, so a program put
// in its place would be handed to Node.js.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { locate } = require("./launch.js");

const programs = process.platform === "win32" ? [] : ["mirrow-mcp", "mirrow-inbox"];
for (const program of programs) {
  const found = locate(program);
  if (found.error) {
    console.warn(`mirrow-mcp: ${found.error}; ${program} starts through Node.js`);
    continue;
  }
  const launcher = path.join(__dirname, "bin", program);
  const staged = `${launcher}.installing`;
  try {
    // Copied beside the launcher, then renamed over it: a start at any moment
    // finds either the launcher or the whole program.
    fs.copyFileSync(found.file, staged);
    fs.chmodSync(staged, 0o755);
    fs.renameSync(staged, launcher);
  } catch (error) {
    fs.rmSync(staged, { force: true });
    console.warn(`mirrow-mcp: ${error.message}; ${program} starts through Node.js`);
  }
}
