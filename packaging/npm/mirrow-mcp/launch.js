// Finds the static programs in the package for this machine (one of the
// optional dependencies, picked by npm through their os and cpu fields; on
// Windows the programs are mirrow-mcp.exe and mirrow-inbox.exe) and,
// for the launchers in bin/, runs one with this process's arguments and
// standard streams.
"use strict";

const path = require("node:path");
const { spawn } = require("node:child_process");

// The signals that stop a program: passed on to it.
const stopSignals = ["SIGTERM", "SIGINT", "SIGHUP"];

const platformPackages = {
  "linux x64": "@mirrow-mcp/linux-x64",
  "linux arm64": "@mirrow-mcp/linux-arm64",
  "win32 x64": "@mirrow-mcp/win32-x64",
  "darwin x64": "@mirrow-mcp/darwin-x64",
  "darwin arm64": "@mirrow-mcp/darwin-arm64",
};

// The full path of `program` in this machine's package, or an error message.
function locate(program) {
  const name = platformPackages[`${process.platform} ${process.arch}`];
  if (!name) return { error: `mirrow-mcp has no build for ${process.platform} ${process.arch}` };
  try {
    const manifest = require.resolve(`${name}/package.json`);
    const file = process.platform === "win32" ? `${program}.exe` : program;
    return { file: path.join(path.dirname(manifest), "bin", file) };
  } catch {
    return { error: `the package ${name} is not installed (were optional dependencies left out?)` };
  }
}

// Runs `program` as this process would, and ends with its exit status (or
// the signal that ended it). Standard input and output are handed over
// unchanged: the server speaks the protocol on them. A stop signal sent to
// this process (a host ending the server, `kill` of a follower) is passed
// on, and this process waits for the program to end, so none is left behind.
function run(program) {
  const found = locate(program);
  if (found.error) {
    process.stderr.write(`${program}: ${found.error}\n`);
    process.exit(1);
  }
  // The listeners are in place before spawn(): a stop signal that comes
  // while the program is being started would otherwise end this process by
  // default and leave the program running. Node runs a listener only between
  // turns of its event loop, so one for a signal that came during spawn()
  // runs once spawn() has returned, and passes it on to the program then.
  let child;
  const passOn = process.platform === "win32" ? () => {} : (signal) => child.kill(signal);
  for (const signal of stopSignals) process.on(signal, passOn);
  child = spawn(found.file, process.argv.slice(2), { stdio: "inherit" });
  child.on("error", (error) => {
    process.stderr.write(`${program}: ${found.file}: ${error.message}\n`);
    process.exit(1);
  });
  child.on("exit", (status, signal) => {
    if (signal) {
      // Ended by a signal: this process ends by the same one, as a shell
      // would see the program end.
      for (const stop of stopSignals) process.off(stop, passOn);
      process.kill(process.pid, signal);
    }
    process.exit(status ?? 1);
  });
}

module.exports = { locate, run };
