// Runs after npm installs the package: puts this machine's static program in
// place of each launcher in bin/, so that a host that starts `mirrow-mcp`
// starts the program itself, with no Node.js in between. npm's links in
// node_modules/.bin point at these files and so reach the program. Where
// this cannot be done (scripts disabled, no package for this machine), the
// launchers stay and start the program through Node.js.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { locate } = require("./launch.js");

for (const program of ["mirrow-mcp", "mirrow-inbox"]) {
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
