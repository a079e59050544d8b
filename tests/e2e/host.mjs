// A host as most assistants embed it: the official MCP client starting the
// built mirrow-mcp over stdio, with the SDK's default environment and HOME
// pointed at a fresh temporary directory that holds the shared mirrow folder.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const binary = process.env.MIRROW_BINARY ?? path.join(repoRoot, "build/release/mirrow-mcp");

// A command that runs the server (MIRROW_RUNNER="wine" for the Windows
// server in MIRROW_BINARY); none for the Linux server, started as it is.
const runner = (process.env.MIRROW_RUNNER ?? "").split(" ").filter(Boolean);
export const underRunner = runner.length > 0;
// The program a host starts and its arguments.
export const command = underRunner ? runner[0] : binary;
export const commandArgs = underRunner ? [...runner.slice(1), binary] : [];

// A path of this machine as the server spells it: itself, or under Wine
// its form on drive Z: (Wine maps it to the root), as `winepath -w` gives it.
export const programPath = (unixPath) => (underRunner ? "Z:" + unixPath.replaceAll("/", "\\") : unixPath);

// The environment a host gives the server, from the test's `env`: as it is
// for the Linux server. Under Wine, Wine's own variables join it, and the
// server, which does not look under HOME on Windows, gets HOME's shared
// directory as XDG_DATA_HOME.
export function serverEnv(env = {}) {
  if (!underRunner) return env;
  const wine = Object.fromEntries(Object.entries(process.env).filter(([name]) => name.startsWith("WINE")));
  const dataHome = env.HOME ? { XDG_DATA_HOME: programPath(path.join(env.HOME, ".local/share")) } : {};
  return { ...wine, ...dataHome, ...env };
}

// The options of a test that cannot hold for the Windows server under Wine:
// skipped there, with `why`.
export const unlessUnderRunner = (why) => (underRunner ? { ...bounded, skip: `needs ${why}` } : bounded);

// Every test gets this option: a hung server fails its test instead of the run.
export const bounded = { timeout: 120_000 };

export const clientInfo = { name: "e2e-host", version: "4.5.6-test" };

// A temporary HOME with <home>/.local/share/mirrow/ in it, removed by cleanup().
export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "mirrow-e2e-"));
  const shared = path.join(home, ".local/share/mirrow");
  fs.mkdirSync(shared, { recursive: true });
  return {
    home,
    shared,
    inbox: path.join(shared, "inbox-pending.jsonl"),
    cleanup: () => fs.rmSync(home, { recursive: true, force: true }),
  };
}

// Starts the server through the SDK and completes the handshake. `env` is
// merged over the SDK's default environment, as hosts do; the server's
// standard error is collected in `stderr()` instead of cluttering the output.
// Standard error is a pipe of its own, so a log line may arrive after the
// answer it goes with: `logged(text)` resolves once `text` has arrived.
export async function connect({ env, info = clientInfo, capabilities = {} } = {}) {
  const transport = new StdioClientTransport({ command, args: commandArgs, env: serverEnv(env), stderr: "pipe" });
  let stderrText = "";
  const waiters = new Set();
  transport.stderr.setEncoding("utf8");
  transport.stderr.on("data", (chunk) => {
    stderrText += chunk;
    for (const waiter of waiters) waiter();
  });
  const stderrEnded = new Promise((resolve) => transport.stderr.on("end", resolve));
  const logged = (text) =>
    new Promise((resolve) => {
      const check = () => {
        if (!stderrText.includes(text)) return;
        waiters.delete(check);
        resolve(stderrText);
      };
      waiters.add(check);
      check();
    });
  // Strict capabilities: tools/list and tools/call are only sent because the
  // server announced the tools capability in its handshake.
  const client = new Client(info, { capabilities, enforceStrictCapabilities: true });
  // What the client could not use: a stray answer (to a notification, or
  // with an id it never sent), an unreadable line, a broken pipe.
  const clientErrors = [];
  client.onerror = (error) => clientErrors.push(error);
  await client.connect(transport);
  // The SDK keeps its child to itself; its exit status is read from there,
  // listened for at once so that an early exit is not missed.
  const exited = new Promise((resolve) =>
    transport._process.once("exit", (code, signal) => resolve({ code, signal })),
  );
  return { client, pid: transport.pid, stderr: () => stderrText, logged, stderrEnded, exited, clientErrors };
}

// The rows in the inbox file, each as its raw line and parsed.
export function readRows(inbox) {
  if (!fs.existsSync(inbox)) return [];
  const text = fs.readFileSync(inbox, "utf8");
  if (text === "") return [];
  if (!text.endsWith("\n")) throw new Error(`inbox does not end in a line feed: ${JSON.stringify(text.slice(-40))}`);
  return text
    .slice(0, -1)
    .split("\n")
    .map((raw) => ({ raw, row: JSON.parse(raw) }));
}
