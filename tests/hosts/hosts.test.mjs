// Each host, configured as a user configures it, asked by a scripted model
// to save a note: the tool it showed the model, the row it left, what the
// model heard back, a paused server's refusal, and its health check with
// the static program and the Windows program under Wine.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { spawn } from "node:child_process";
import { after, describe, test } from "node:test";
import { makeHome, programs, readRows, recordingCommand, runHost, winePrefix } from "./harness.mjs";
import { hosts, spelledName } from "./hosts.mjs";
import { findInboxTool, noteArguments, startModel } from "./model.mjs";

// One conversation: the host, configured with the Linux server behind the
// recording stand-in, runs the prompt against a fresh scripted model.
// `prepare(home)` runs before the host starts.
async function converse(t, host, { server, prepare = () => {} } = {}) {
  const home = makeHome();
  t.after(home.cleanup);
  const model = await startModel();
  t.after(model.close);
  const recording = server ? null : recordingCommand(home, programs.linux);
  prepare(home);
  const env = host.configure(home, server ?? { command: recording.command }, model.url);
  const run = await runHost(home, host.program, host.session(), env);
  assert.deepEqual(run.outbound, [], `${host.name} tried to reach beyond this machine`);
  assert.equal(run.code, 0, `${host.name} failed:\n${run.output}`);
  assert.deepEqual(model.unknown, [], "requests the scripted model does not serve");
  const turns = model.turns();
  assert.ok(turns.length >= 1, `${host.name} never showed the model the inbox tool:\n${run.output}`);
  return { home, run, turns, wire: recording?.wire(), tool: findInboxTool(turns[0].tools) };
}

// The text of a server's answer to tools/call: a result's content, or the
// message of a refusal.
const answerText = (answer) => answer.error?.message ?? answer.result.content.map((part) => part.text).join("");

// The model's view of the call's outcome: the one tool result in the turn
// after the call.
function resultSeen(turns) {
  assert.equal(turns.length, 2, "one turn with the call, one after its result");
  assert.equal(turns[1].results.length, 1);
  return turns[1].results[0];
}

// Wine's server is started once, persistent, for all the Windows checks and
// stopped after them: otherwise the first Wine program's server and services
// would take that program's pipes with them. The prefix is made first if it
// is not there yet (scripts/test-windows makes it).
// Asynchronous, so that the scripted models of the other hosts' tests, in
// this process, go on answering meanwhile.
let wineStarted = null;
const wineEnv = { ...process.env, WINEPREFIX: winePrefix, WINEDEBUG: "-all" };
const runWine = (command, ...args) =>
  new Promise((resolve) => spawn(command, args, { env: wineEnv, stdio: "ignore" }).once("exit", resolve));
function startWine() {
  wineStarted ??= (async () => {
    if (!fs.existsSync(path.join(winePrefix, "drive_c"))) {
      // The server that made the prefix lingers; a persistent one cannot
      // start beside it.
      await runWine("wineboot", "--init");
      await runWine("wineserver", "--wait");
    }
    await runWine("wineserver", "--persistent");
    await runWine("wineboot");
  })();
  return wineStarted;
}
after(() => wineStarted && runWine("wineserver", "--kill"));

// The hosts run side by side, each one's tests in turn.
describe("hosts", { concurrency: true }, () => {
  for (const host of hosts) {
    describe(`${host.name} ${host.version}`, { concurrency: 1 }, () => {
      test("saves the note the model asked for, with the schema and the answer intact", async (t) => {
        const { home, turns, wire, tool } = await converse(t, host);
        t.diagnostic(`${host.name} ${host.version} asked for ${wire.revision}; the server used ${wire.agreed}`);

        assert.equal(spelledName(tool), host.toolName);
        const served = wire.tools.find((candidate) => candidate.name === "append_to_inbox").inputSchema;
        for (const property of ["content", "title"])
          assert.deepEqual(tool.schema.properties[property], served.properties[property], `${property} as served`);
        assert.deepEqual(tool.schema.required, ["content"], "content required, title optional");

        const rows = readRows(home.inbox);
        assert.equal(rows.length, 1, JSON.stringify(rows));
        assert.deepEqual(
          { content: rows[0].content, title: rows[0].title, status: rows[0].status, client: rows[0].client_name },
          { ...noteArguments, status: "ok", client: wire.clientName },
        );

        assert.equal(wire.calls.length, 1);
        const confirmation = answerText(wire.calls[0].answer);
        const seen = resultSeen(turns);
        assert.ok(seen.text.includes(confirmation), `the model saw ${JSON.stringify(seen.text)}`);
        assert.notEqual(seen.error, true);
      });

      test("shows the model a paused server's refusal as an error and saves nothing", async (t) => {
        const { home, turns, wire } = await converse(t, host, {
          prepare: (home) => fs.writeFileSync(path.join(home.shared, "mcp-paused.flag"), ""),
        });
        assert.equal(wire.calls.length, 1);
        const refusal = answerText(wire.calls[0].answer);
        assert.match(refusal, /^paused: /);
        const seen = resultSeen(turns);
        assert.ok(seen.text.includes(refusal), `the model saw ${JSON.stringify(seen.text)}`);
        if (host.markedAsError) {
          assert.ok(host.markedAsError(seen), `${host.name} passed the refusal on as a success: ${seen.text}`);
        } else {
          t.diagnostic(`${host.name} gives the model a failed call's text with no mark of the failure`);
        }
        assert.deepEqual(readRows(home.inbox).filter((row) => row.status === "ok"), []);
      });

      const healthChecks = [
        { program: "static", file: programs.static, server: { command: programs.static } },
        {
          program: "Windows",
          file: programs.windows,
          // A Wine program can take longer to start than opencode's 5 s
          // and Codex's 10 s when the machine is busy.
          server: {
            command: "wine",
            args: [programs.windows],
            env: { WINEPREFIX: winePrefix, WINEDEBUG: "-all" },
            startupSeconds: 60,
          },
          prepare: startWine,
        },
      ];
      for (const { program, file, server, prepare = async () => {} } of healthChecks) {
        const skip = fs.existsSync(file) ? false : `no ${program} program at ${file}`;
        test(`health check with the ${program} program: connected`, { skip }, async (t) => {
          await prepare();
          if (!host.health) {
            const { tool } = await converse(t, host, { server });
            assert.equal(spelledName(tool), host.toolName);
            return;
          }
          const home = makeHome();
          t.after(home.cleanup);
          const env = host.configure(home, server, "http://127.0.0.1:9");
          const run = await runHost(home, host.program, host.health.args, env);
          assert.deepEqual(run.outbound, [], `${host.name} tried to reach beyond this machine`);
          assert.equal(run.code, 0, run.output);
          assert.match(run.output, host.health.connected);
        });
      }
    });
  }
});
