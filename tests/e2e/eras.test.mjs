// Hosts of every protocol era: the MCP Inspector CLI speaking 2026-07-28,
// pinned to it and as a dual-era client that probes first, the AI SDK's
// client, which probes too, and the official client as it was at 1.0.0, which
// cancels with a message that has no id.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { createMCPClient } from "@ai-sdk/mcp";
import { Experimental_StdioMCPTransport } from "@ai-sdk/mcp/mcp-stdio";
import { Client as Client100 } from "sdk-1.0.0/client/index.js";
import { StdioClientTransport as StdioClientTransport100, getDefaultEnvironment } from "sdk-1.0.0/client/stdio.js";
import { bounded, command, commandArgs, makeHome, readRows, serverEnv } from "./host.mjs";

const require = createRequire(import.meta.url);
const inspectorPackage = require.resolve("@modelcontextprotocol/inspector/package.json");
const inspectorBin = path.join(
  path.dirname(inspectorPackage),
  JSON.parse(fs.readFileSync(inspectorPackage, "utf8")).bin.inspector,
);

// One run of the Inspector CLI against the server in `home`.
const runInspector = (home, era, method) =>
  promisify(execFile)(
    process.execPath,
    [
      inspectorBin, "--cli", "-q", "--format", "json", "--protocol-era", era,
      ...Object.entries(serverEnv({ HOME: home.home })).flatMap(([name, value]) => ["-e", `${name}=${value}`]),
      command, ...commandArgs, ...method,
    ],
    { env: { ...process.env, HOME: home.home }, timeout: 60_000 },
  );

// The result of a request as the Inspector prints it.
async function inspect(home, era, ...method) {
  const { stdout } = await runInspector(home, era, method);
  return JSON.parse(stdout).result;
}

// The result of a tool call that failed (isError), which the Inspector
// prints all the same before it exits with 5.
async function inspectFailedCall(home, era, ...method) {
  const failure = await runInspector(home, era, method).then(
    () => assert.fail("the Inspector took the call for a success"),
    (failure) => failure,
  );
  assert.equal(failure.code, 5, failure.stderr);
  return JSON.parse(failure.stdout).result;
}

for (const era of ["modern", "auto"]) {
  test(`the Inspector CLI with --protocol-era ${era} lists the tool and saves a note`, bounded, async () => {
    const home = makeHome();
    try {
      const { tools } = await inspect(home, era, "--method", "tools/list");
      assert.deepEqual(
        tools.map((tool) => [tool.name, tool.title, tool.annotations.title]),
        [["append_to_inbox", "Save to Mirrow", "Save to Mirrow"]],
      );

      const content = `saved by the Inspector (${era})\n"a/b"`;
      const result = await inspect(
        home, era, "--method", "tools/call", "--tool-name", "append_to_inbox",
        "--tool-args-json", JSON.stringify({ content, title: "Inspected" }),
      );
      // Only a 2026-07-28 answer names the server in its _meta.
      assert.deepEqual(result._meta, { "io.modelcontextprotocol/serverInfo": { name: "mirrow-mcp", version: "1.3.0" } });
      const rows = readRows(home.inbox);
      assert.equal(rows.length, 1);
      const [{ row }] = rows;
      assert.deepEqual(result.content, [{ type: "text", text: `Saved to Mirrow inbox ${row.ts.slice(0, 10)} under "Inspected".` }]);
      assert.deepEqual(
        { ...row, row_id: undefined, ts: undefined },
        {
          client_name: "inspector-cli",
          client_version: "2.12.0",
          content,
          row_id: undefined,
          status: "ok",
          title: "Inspected",
          tool: "appendToInbox",
          ts: undefined,
        },
      );
    } finally {
      home.cleanup();
    }
  });
}

// 2026-07-28 hands a refusal to the model as a failed call: the hosts that
// speak it show the paused save as a tool error whose text is the message a
// legacy session gets as an error, and the audit row is written all the same.
test("in 2026-07-28, the Inspector and the AI SDK's client see a paused save as a failed call", bounded, async () => {
  const home = makeHome();
  fs.writeFileSync(path.join(home.shared, "mcp-paused.flag"), "");
  const paused = [{ type: "text", text: "paused: MCP is paused in Mirrow (run mirrow-inbox resume)" }];
  const transport = new Experimental_StdioMCPTransport({
    command,
    args: commandArgs,
    env: serverEnv({ HOME: home.home }),
  });
  let client;
  try {
    const inspected = await inspectFailedCall(
      home, "modern", "--method", "tools/call", "--tool-name", "append_to_inbox",
      "--tool-args-json", JSON.stringify({ content: "held by the Inspector" }),
    );
    assert.deepEqual([inspected.isError, inspected.content], [true, paused]);

    client = await createMCPClient({ transport });
    assert.equal(client.initializeResult.protocolVersion, "2026-07-28");
    const { append_to_inbox: save } = await client.tools();
    const result = await save.execute({ content: "held by the AI SDK" }, { toolCallId: "call-1", messages: [] });
    assert.deepEqual([result.isError, result.content], [true, paused]);

    assert.deepEqual(
      readRows(home.inbox).map(({ row }) => [row.content, row.status]),
      [["held by the Inspector", "paused_by_user"], ["held by the AI SDK", "paused_by_user"]],
    );
  } finally {
    await client?.close();
    home.cleanup();
  }
});

// The client of 1.0.0 speaks 2024-11-05 and cancels a request with an
// id-less "cancelled". Any answer to that would be a line it cannot read.
// What it may meet is the answer to a call it cancelled while the server was
// already saving: MCP allows that, and the server cannot prevent it.
test("the official client 1.0.0 meets no answer to its cancellations", bounded, async () => {
  const home = makeHome();
  const transport = new StdioClientTransport100({
    command,
    args: commandArgs,
    env: { ...getDefaultEnvironment(), ...serverEnv({ HOME: home.home }) },
    stderr: "ignore",
  });
  const client = new Client100({ name: "sdk-1.0.0-host", version: "1.0.0" }, { capabilities: {} });
  const clientErrors = [];
  client.onerror = (error) => clientErrors.push(error);
  try {
    await client.connect(transport);
    const { tools } = await client.listTools();
    assert.equal(tools[0].name, "append_to_inbox");
    assert.equal(tools[0].title, undefined, "2024-11-05 has no top-level tool title");

    const save = (content, options) =>
      client.callTool({ name: "append_to_inbox", arguments: { content } }, undefined, options);
    await save("first");
    // The user presses stop on a save and on a ping in flight.
    for (const request of [(signal) => save("stopped while saving", { signal }), (signal) => client.ping({ signal })]) {
      const stop = new AbortController();
      const pending = request(stop.signal);
      stop.abort("the user pressed stop");
      await assert.rejects(pending);
    }
    await save("after");
    await client.ping();

    assert.deepEqual(readRows(home.inbox).map(({ row }) => row.content), ["first", "stopped while saving", "after"]);
    for (const error of clientErrors) {
      const late = /^Received a response for an unknown message ID: (.*)$/.exec(error.message);
      assert.ok(late, `the client met a line it could not use: ${error.message}`);
      const { result } = JSON.parse(late[1]);
      assert.ok(result && (Object.keys(result).length === 0 || result.content[0].text.startsWith("Saved to Mirrow inbox")), late[1]);
    }
  } finally {
    await client.close();
    home.cleanup();
  }
});
