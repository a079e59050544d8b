// The protocol surface as the official MCP client sees it: handshake,
// catalogue, errors, pipelined requests and shutdown.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { z } from "zod";
import { AjvJsonSchemaValidator } from "@modelcontextprotocol/sdk/validation/ajv";
import { bounded, clientInfo, connect, makeHome, readRows, underRunner } from "./host.mjs";

let home;
let host;
before(async () => {
  home = makeHome();
  host = await connect({ env: { HOME: home.home } });
}, bounded);
// Whatever ran through the shared client, it met no stray or unreadable message.
after(async () => {
  try {
    assert.deepEqual(host.clientErrors, []);
  } finally {
    await host.client.close();
    home.cleanup();
  }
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
  // The client asks for its newest revision, which the server agrees on, so
  // hosts show the tool under its own title.
  assert.equal(tool.title, "Save to Mirrow");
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

test("ping resolves with an empty result; methods we do not serve are McpError -32601", bounded, async () => {
  assert.deepEqual(await host.client.ping(), {});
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
  const outcomes = await Promise.all(requests);
  outcomes.forEach((outcome, i) => {
    if (i % 2) assert.deepEqual(outcome, {}, `request ${i}`);
    else assert.equal(outcome.tools[0].name, "append_to_inbox", `request ${i}`);
  });
});

test("pings, cancellations and root changes around saves leave the client with nothing it cannot use", bounded, async () => {
  const own = makeHome();
  const { client, clientErrors } = await connect({
    env: { HOME: own.home },
    capabilities: { roots: { listChanged: true } },
  });
  try {
    // Hosts ping a stdio server before they use it and while it idles.
    assert.deepEqual(await client.ping(), {});
    const save = (content, options) => client.callTool({ name: "append_to_inbox", arguments: { content } }, undefined, options);
    await save("first");
    assert.deepEqual(await client.ping(), {});

    // The user presses stop as the answer arrives: the SDK still sends
    // notifications/cancelled for the call, which the server has answered
    // already. Any answer to that notification would be a stray line.
    const stop = new AbortController();
    await save("saved as the user pressed stop", { signal: stop.signal });
    stop.abort("the user pressed stop");
    await client.notification({ method: "notifications/cancelled", params: { requestId: 999, reason: "timeout" } });
    await client.sendRootsListChanged();
    await client.notification({ method: "notifications/progress", params: { progressToken: 1, progress: 1 } });

    await save("second");
    assert.deepEqual(await client.ping(), {});
    const contents = readRows(own.inbox).map(({ row }) => row.content);
    assert.deepEqual(contents, ["first", "saved as the user pressed stop", "second"]);
    assert.deepEqual(clientErrors, []);
  } finally {
    await client.close();
    own.cleanup();
  }
});

test("close() ends the server with status 0 and nothing lost", bounded, async () => {
  const own = makeHome();
  const { client, pid, stderr, stderrEnded, exited } = await connect({ env: { HOME: own.home } });
  try {
    await client.callTool({ name: "append_to_inbox", arguments: { content: "kept" } });
    await client.close();
    await stderrEnded;
    // The SDK closes stdin first and sends SIGTERM two seconds later: a slow
    // (sanitizer) build may hear either, and both are a clean way out.
    assert.deepEqual(await exited, { code: 0, signal: null });
    assert.match(stderr(), /: (stdin closed; exiting|received SIGTERM; shutting down)\n$/);
    // Under Wine the log names the Windows process id, not the one the SDK knows.
    const logged = underRunner ? /^mirrow-mcp\[(\d+)\]/.exec(stderr())?.[1] : pid;
    for (const line of stderr().trimEnd().split("\n")) assert.ok(line.startsWith(`mirrow-mcp[${logged}]: `), line);
    assert.throws(() => process.kill(pid, 0), { code: "ESRCH" });
    assert.deepEqual(readRows(own.inbox).map(({ row }) => row.content), ["kept"]);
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
