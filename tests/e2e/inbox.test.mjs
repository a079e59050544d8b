// Saving through the official MCP client: the confirmation the assistant
// reads, the row the notes app reads, and every refusal as an McpError.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { McpError } from "@modelcontextprotocol/sdk/types.js";
import { bounded, clientInfo, connect, makeHome, programPath, readRows, underRunner, unlessUnderRunner } from "./host.mjs";

const ROW_KEYS = ["client_name", "client_version", "content", "row_id", "status", "title", "tool", "ts"];
const UUID_V4 = /^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/;
const TS = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/;

// One server in a fresh home for `body`, closed and removed afterwards.
async function withServer({ env, prepare } = {}, body) {
  const home = makeHome();
  try {
    prepare?.(home);
    const host = await connect({ env: { HOME: home.home, ...env } });
    try {
      await body({ ...host, home });
      assert.deepEqual(host.clientErrors, [], "the client met no stray or unreadable message");
    } finally {
      await host.client.close();
    }
  } finally {
    home.cleanup();
  }
}

function save(client, args) {
  return client.callTool({ name: "append_to_inbox", arguments: args });
}

function confirmationOf(result) {
  assert.equal(result.isError, undefined);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return result.content[0].text;
}

test("a save lands as one row carrying the client's identity", bounded, async () => {
  await withServer({}, async ({ client, home }) => {
    const content = 'Review Q3/Q4 budget\nbefore Friday "asap" \\ \u00e9\u65e5\u672c\t\u0001';
    const text = confirmationOf(await save(client, { content, title: "  Budget\n2025  " }));

    const rows = readRows(home.inbox);
    assert.equal(rows.length, 1);
    const [{ raw, row }] = rows;
    assert.equal(row.content, content);
    assert.match(row.row_id, UUID_V4);
    assert.match(row.ts, TS);
    assert.equal(text, `Saved to Mirrow inbox ${row.ts.slice(0, 10)} under "Budget2025".`);

    // The exact bytes the notes app reads: sorted keys, escaped solidus and
    // controls, raw UTF-8.
    const escapedContent = String.raw`Review Q3\/Q4 budget\nbefore Friday \"asap\" \\ ` + "\u00e9\u65e5\u672c" + String.raw`\t\u0001`;
    assert.equal(
      raw,
      `{"client_name":"${clientInfo.name}","client_version":"${clientInfo.version}","content":"${escapedContent}",` +
        `"row_id":"${row.row_id}","status":"ok","title":"Budget2025","tool":"appendToInbox","ts":"${row.ts}"}`,
    );
    // Windows keeps who may read it in the file's access list, not in modes.
    if (!underRunner) assert.equal(fs.statSync(home.inbox).mode & 0o777, 0o600);
  });
});

test("a save without title has no title member and a date-only confirmation", bounded, async () => {
  await withServer({}, async ({ client, home }) => {
    const first = confirmationOf(await save(client, { content: "one" }));
    const second = confirmationOf(await save(client, { content: "two", title: null }));
    const rows = readRows(home.inbox).map(({ row }) => row);
    assert.deepEqual(
      rows.map((row) => [row.content, Object.keys(row)]),
      [
        ["one", ROW_KEYS.filter((k) => k !== "title")],
        ["two", ROW_KEYS.filter((k) => k !== "title")],
      ],
    );
    assert.notEqual(rows[0].row_id, rows[1].row_id);
    assert.equal(first, `Saved to Mirrow inbox ${rows[0].ts.slice(0, 10)}.`);
    assert.equal(second, `Saved to Mirrow inbox ${rows[1].ts.slice(0, 10)}.`);
  });
});

test("100,000 emoji clusters are saved intact; one more is refused", bounded, async () => {
  // Clusters of several code points each: a flag, a family joined by ZWJ, a
  // skin-toned hand, a keycap.
  const clusters = ["\u{1F1EF}\u{1F1F5}", "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}\u200D\u{1F466}", "\u{1F44D}\u{1F3FD}", "1\uFE0F\u20E3"];
  const content = Array.from({ length: 100_000 }, (_, i) => clusters[i % clusters.length]).join("");
  await withServer({}, async ({ client, home }) => {
    confirmationOf(await save(client, { content, title: "emoji" }));
    await assert.rejects(save(client, { content: content + "\u{1F600}" }), {
      code: -32004,
      message: "MCP error -32004: input_invalid: content empty or exceeds 100,000 graphemes",
    });
    const rows = readRows(home.inbox);
    assert.equal(rows.length, 1);
    assert.equal(rows[0].row.content, content);
    assert.ok(!rows[0].raw.includes("\\u"), "emoji are written as raw UTF-8");
  });
});

test("the first save makes the missing shared directory and its parents, private to the user", bounded, async () => {
  const local = (home) => path.join(home.home, ".local");
  await withServer({ prepare: (home) => fs.rmSync(local(home), { recursive: true }) }, async ({ client, home }) => {
    confirmationOf(await save(client, { content: "first" }));
    for (const made of [local(home), path.dirname(home.shared), home.shared]) {
      assert.ok(fs.statSync(made).isDirectory(), made);
      // Windows keeps who may enter in the directory's access list, not in modes.
      if (!underRunner) assert.equal(fs.statSync(made).mode & 0o777, 0o700, made);
    }
    assert.deepEqual(readRows(home.inbox).map(({ row }) => row.content), ["first"]);
  });
});

// Refusals: each arrives as an McpError with our code and message, and
// leaves the rows shown.
const refusals = [
  {
    name: "disabled marker (paused too): refused before anything else",
    prepare: (home) => {
      fs.writeFileSync(path.join(home.shared, "mcp-disabled.flag"), "");
      fs.writeFileSync(path.join(home.shared, "mcp-paused.flag"), "");
    },
    args: { content: 5 },
    code: -32006,
    message: "disabled: MCP is disabled in Mirrow (run mirrow-inbox enable)",
    statuses: [],
  },
  {
    name: "paused marker: an audit row, then the refusal",
    prepare: (home) => fs.writeFileSync(path.join(home.shared, "mcp-paused.flag"), "false"),
    args: { content: "kept for audit" },
    code: -32003,
    message: "paused: MCP is paused in Mirrow (run mirrow-inbox resume)",
    statuses: ["paused_by_user"],
  },
  {
    name: "paused marker and empty content: the content is refused, no audit row",
    prepare: (home) => fs.writeFileSync(path.join(home.shared, "mcp-paused.flag"), ""),
    args: { content: "\u0000\u0000" },
    code: -32004,
    message: "input_invalid: content empty or exceeds 100,000 graphemes",
    statuses: [],
  },
  {
    name: "content of the wrong type",
    args: { content: 5 },
    code: -32004,
    message: "input_invalid: arguments missing or wrong shape",
    statuses: [],
  },
  {
    name: "title that cleans to nothing",
    args: { content: "x", title: "\n\t \u3000" },
    code: -32004,
    message: "input_invalid: title empty after sanitize",
    statuses: [],
  },
  {
    name: "a tool name in other letter case",
    tool: "Append_To_Inbox",
    args: { content: "x" },
    code: -32601,
    message: "tool not found: Append_To_Inbox",
    statuses: [],
  },
  {
    name: "empty HOME: no shared directory at all",
    env: { HOME: "" },
    linuxOnly: "a Linux session without HOME (Windows finds its folder without it)",
    args: { content: "x" },
    code: -32001,
    message: "entitlement_unavailable: containerURL nil",
    statuses: [],
  },
  {
    name: "a file where the shared directory belongs: named, and left alone",
    prepare: (home) => {
      fs.rmdirSync(home.shared);
      fs.writeFileSync(home.shared, "");
    },
    args: { content: "x" },
    code: -32005,
    message: (home) => `store_write_failed: ${programPath(home.shared)} is a regular file, not a directory`,
    statuses: [],
  },
];

for (const refusal of refusals) {
  test(`refusal: ${refusal.name}`, refusal.linuxOnly ? unlessUnderRunner(refusal.linuxOnly) : bounded, async () => {
    await withServer({ env: refusal.env, prepare: refusal.prepare }, async ({ client, home }) => {
      const call = client.callTool({ name: refusal.tool ?? "append_to_inbox", arguments: refusal.args });
      await assert.rejects(call, (e) => {
        assert.ok(e instanceof McpError);
        assert.equal(e.code, refusal.code);
        const message = typeof refusal.message === "function" ? refusal.message(home) : refusal.message;
        assert.equal(e.message, `MCP error ${refusal.code}: ${message}`);
        return true;
      });
      assert.deepEqual(
        readRows(home.inbox).map(({ row }) => row.status),
        refusal.statuses,
      );
    });
  });
}

test("a burst of 101 pipelined saves: 100 land, the last is rate limited", bounded, async () => {
  await withServer({}, async ({ client, home }) => {
    const calls = Array.from({ length: 101 }, (_, i) => save(client, { content: `note ${i}` }));
    const outcomes = await Promise.allSettled(calls);
    assert.deepEqual(
      outcomes.slice(0, 100).map((o) => o.status),
      Array(100).fill("fulfilled"),
    );
    assert.equal(outcomes[100].status, "rejected");
    assert.equal(outcomes[100].reason.code, -32002);
    assert.equal(outcomes[100].reason.message, "MCP error -32002: rate_limited: 100 writes per minute exceeded");
    // Rows land in the order the requests were sent.
    assert.deepEqual(
      readRows(home.inbox).map(({ row }) => row.content),
      Array.from({ length: 100 }, (_, i) => `note ${i}`),
    );
  });
});
