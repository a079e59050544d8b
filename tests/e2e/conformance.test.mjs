// The official MCP conformance suite against the server, through the bridge
// that carries its stdio over HTTP: each scenario a one-tool stdio server can
// pass, at each revision it is tagged with, with a fresh server and HOME.
// The checks it cannot pass are in conformance-baseline.yml, each with why.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { startBridge } from "./bridge.mjs";
import { bounded, command, commandArgs, makeHome, serverEnv } from "./host.mjs";

const require = createRequire(import.meta.url);
const suitePackage = require.resolve("@modelcontextprotocol/conformance/package.json");
const suiteBin = path.join(
  path.dirname(suitePackage),
  JSON.parse(fs.readFileSync(suitePackage, "utf8")).bin.conformance,
);
const baseline = path.join(path.dirname(fileURLToPath(import.meta.url)), "conformance-baseline.yml");

const scenarios = {
  "server-initialize": ["2025-06-18", "2025-11-25"],
  ping: ["2025-06-18", "2025-11-25"],
  "tools-list": ["2025-06-18", "2025-11-25", "2026-07-28"],
  caching: ["2026-07-28"],
  "input-required-result-unsupported-methods": ["2026-07-28"],
  "input-required-result-validate-input": ["2026-07-28"],
  "server-stateless": ["2026-07-28"],
};

for (const [scenario, revisions] of Object.entries(scenarios)) {
  for (const revision of revisions) {
    test(`conformance: ${scenario} at ${revision}`, bounded, async () => {
      const home = makeHome();
      const bridge = await startBridge({ command, args: commandArgs, env: serverEnv({ HOME: home.home }) });
      try {
        const run = await promisify(execFile)(
          process.execPath,
          [
            suiteBin, "server", "--url", bridge.url, "--scenario", scenario, "--spec-version", revision,
            "--expected-failures", baseline, "-o", path.join(home.home, "results"),
          ],
          { timeout: 90_000 },
        ).catch((failure) => failure);
        assert.equal(run.code ?? run.signal ?? 0, 0, `${run.stdout}\n${run.stderr}`);
        // A scenario that does not apply at the revision is skipped with
        // success: each of these must have run its checks.
        assert.match(run.stdout, /Passed: [1-9]/, run.stdout);
      } finally {
        await bridge.close();
        home.cleanup();
      }
    });
  }
}
