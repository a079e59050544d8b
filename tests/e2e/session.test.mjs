// The protocol surface as the official MCP client sees it: handshake,
// catalogue, errors, pipelined requests and shutdown.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { z } from "zod";
import { McpError } from "@modelcontextprotocol/sdk/types.js";
import { AjvJsonSchemaValidator } from "@modelcontextprotocol/sdk/validation/ajv";
import { bounded, clientInfo, connect, makeHome } from "./host.mjs";

let home;
let host;
before(async () => {
  home = makeHome();
  host = await connect({ env: { HOME: home.home } });
}, bounded);
after(async () => {
  await host.client.close();
  home.cleanup();
}, bounded);

test("handshake: the client sees our name, version and the tools capability", bounded, async () => {
  assert.deepEqual(host.client.getServerVersion(), { name: "mirrow-mcp", version: "1.3.0" });
  assert.deepEqual(host.client.getServerCapabilities(), { tools: {} });
  await host.logged(`: initialized by client: ${clientInfo.name} v${clientInfo.version}\n`);
});

test("listTools passes the SDK's result schema and our input schema compiles and holds", bounded, async () => {
  const { tools, nextCursor } = await host.client.listTools();
  assert.equal(nextCursor, undefined);
  assert.equal(tools.length, 1);
  const [tool] = tools;
  assert.equal(tool.name, "append_to_inbox");
  assert.deepEqual(tool.annotations, {
    title: "Save to Mirrow",
    readOnlyHint: false,
    destructiveHint: false,
    idempotentHint: false,
    openWorldHint: false,
  });
  // The escaped solidus and the paragraph break come out of a real JSON parser intact.
  assert.ok(tool.description.includes("'in my notes' / 'in my inbox'"));
  assert.equal(tool.description.split("\n\n").length, 2);
  assert.deepEqual(Object.keys(tool.inputSchema.properties), ["content", "title"]);

  const validate = new AjvJsonSchemaValidator().getValidator(tool.inputSchema);
  const cases = [
    [{ content: "x" }, true],
    [{ content: "x", title: "t" }, true],
    [{}, false],
    [{ content: 5 }, false],
    [{ content: "x", title: 5 }, false],
    [{ content: "x", extra: 1 }, false],
  ];
  for (const [args, valid] of cases) assert.equal(validate(args).valid, valid, JSON.stringify(args));
});

test("methods we do not serve reach the client as McpError -32601 with the method named", bounded, async () => {
  await assert.rejects(host.client.ping(), (e) => {
    assert.ok(e instanceof McpError);
    assert.equal(e.code, -32601);
    assert.equal(e.message, "MCP error -32601: method not found: ping");
    return true;
  });
  // The solidus goes out escaped and comes back whole.
  await assert.rejects(host.client.request({ method: "tools/foo" }, z.object({})), {
    name: "McpError",
    code: -32601,
    message: "MCP error -32601: method not found: tools/foo",
  });
});

test("pipelined requests each get their own answer, matched by id", bounded, async () => {
  const requests = [];
  for (let i = 0; i < 20; i++) requests.push(i % 2 ? host.client.ping() : host.client.listTools());
  const outcomes = await Promise.allSettled(requests);
  outcomes.forEach((outcome, i) => {
    if (i % 2) {
      assert.equal(outcome.status, "rejected", `request ${i}`);
      assert.equal(outcome.reason.code, -32601);
    } else {
      assert.equal(outcome.status, "fulfilled", `request ${i}`);
      assert.equal(outcome.value.tools[0].name, "append_to_inbox");
    }
  });
});

test("close() ends the server through its end of input", bounded, async () => {
  const own = makeHome();
  const { client, pid, stderr, stderrEnded } = await connect({ env: { HOME: own.home } });
  try {
    await client.close();
    await stderrEnded;
    // The SDK closes stdin first and falls back to SIGTERM; the farewell
    // line shows the server left on its own, by the end of its input.
    assert.ok(stderr().endsWith(`mirrow-mcp[${pid}]: stdin closed; exiting\n`), stderr());
    for (const line of stderr().trimEnd().split("\n")) assert.ok(line.startsWith(`mirrow-mcp[${pid}]: `), line);
    assert.throws(() => process.kill(pid, 0), { code: "ESRCH" });
  } finally {
    own.cleanup();
  }
});

test("the client's identity is what it sent, whatever the characters", bounded, async () => {
  const own = makeHome();
  const info = { name: "Zed/Editor \u00e9\u65e5\u672c \ud83d\ude80", version: "" };
  const { client, logged } = await connect({ env: { HOME: own.home }, info });
  try {
    await logged(`: initialized by client: ${info.name} v\n`);
  } finally {
    await client.close();
    own.cleanup();
  }
});

// Runs last: everything above went through the shared client.
test("the client met no stray or unreadable message in the whole session", bounded, () => {
  assert.deepEqual(host.clientErrors, []);
});
