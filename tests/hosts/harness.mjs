// What every host test needs around the host itself: the programs under
// test, a temporary HOME, a recording stand-in for the server's command, a
// bounded run of the host with its outbound connections watched, and the
// inbox rows it left.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "../..");

// The programs: the server the sessions run (MIRROW_BINARY), and for the
// health checks the static program and the Windows one, each where scripts/test
// builds it unless named.
export const programs = {
  linux: process.env.MIRROW_BINARY ?? path.join(repoRoot, "build/release/mirrow-mcp"),
  static: process.env.MIRROW_STATIC_BINARY ?? path.join(repoRoot, "build/static/mirrow-mcp"),
  windows: process.env.MIRROW_WINDOWS_BINARY ?? path.join(repoRoot, "build/windows/mirrow-mcp.exe"),
};
export const winePrefix = process.env.WINEPREFIX ?? path.join(repoRoot, "build/wine");

export const hostBin = (name) => path.join(here, "node_modules/.bin", name);

// A host that has not finished by then is ended and fails its test.
const hostTimeoutMs = 120_000;

// A temporary HOME with an empty project folder to start the host in, and
// the shared mirrow folder the server uses there.
export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "mirrow-hosts-"));
  const shared = path.join(home, ".local/share/mirrow");
  for (const dir of [shared, path.join(home, "project"), path.join(home, "tmp")]) {
    fs.mkdirSync(dir, { recursive: true });
  }
  return {
    home,
    shared,
    project: path.join(home, "project"),
    inbox: path.join(shared, "inbox-pending.jsonl"),
    write(relative, text) {
      const file = path.join(home, relative);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, text);
      return file;
    },
    cleanup: () => fs.rmSync(home, { recursive: true, force: true }),
  };
}

const modernRevisionKey = "io.modelcontextprotocol/protocolVersion";

// A stand-in at the command's place that starts `program` with the host's
// arguments and copies each line between them into the wire log, one pair of
// files for each start (a host may start its servers more than once): the
// host's lines to client-PID.jsonl, the server's to server-PID.jsonl. `tee`
// passes every byte on as it comes, so the host sees the server as it is.
export function recordingCommand(home, program) {
  const dir = path.join(home.home, "wire");
  fs.mkdirSync(dir);
  const quote = (text) => `'${text.replaceAll("'", `'\\''`)}'`;
  const log = (side) => `${quote(dir)}/${side}-$$.jsonl`;
  const command = home.write(
    "bin/mirrow-mcp",
    `#!/bin/sh\ntee ${log("client")} | ${quote(program)} "$@" | tee ${log("server")}\n`,
  );
  fs.chmodSync(command, 0o755);
  const read = (name) =>
    fs
      .readFileSync(path.join(dir, name), "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line));
  return {
    command,
    // The session that called the tool (else the first) as recorded: the
    // revision the host asked for and the one the server agreed to, the
    // client's name, the tools the server listed, and each call with its answer.
    wire() {
      const sessions = fs
        .readdirSync(dir)
        .filter((name) => name.startsWith("client-"))
        .sort()
        .map((name) => {
          const sent = read(name);
          const answers = new Map(read(name.replace("client-", "server-")).map((message) => [message.id, message]));
          const answerTo = (method) => answers.get(sent.find((message) => message.method === method)?.id);
          // A legacy session names its revision and client in initialize; a
          // modern one in every request's _meta.
          const initialize = sent.find((message) => message.method === "initialize");
          const meta = sent.find((message) => message.params?._meta?.[modernRevisionKey])?.params._meta;
          return {
            revision: initialize?.params.protocolVersion ?? meta?.[modernRevisionKey],
            agreed: answerTo("initialize")?.result?.protocolVersion ?? meta?.[modernRevisionKey],
            clientName: (initialize?.params.clientInfo ?? meta?.["io.modelcontextprotocol/clientInfo"])?.name,
            tools: answerTo("tools/list")?.result?.tools,
            calls: sent
              .filter((message) => message.method === "tools/call")
              .map((request) => ({ request, answer: answers.get(request.id) })),
          };
        });
      const calls = sessions.flatMap((session) => session.calls);
      return { ...(sessions.find((session) => session.calls.length > 0) ?? sessions[0]), calls };
    },
  };
}

// Every outbound connection a host tried that does not stay on this
// machine, from strace's log: an address outside 127.0.0.0/8 and ::1.
function outboundAttempts(log) {
  const loopback = /^(127\.|::1$|::ffff:127\.)/;
  return log
    .split("\n")
    .flatMap((line) => {
      const address = /inet_addr\("([^"]+)"\)|inet_pton\(AF_INET6, "([^"]+)"/.exec(line);
      return address && !loopback.test(address[1] ?? address[2]) ? [line.trim()] : [];
    });
}

// Runs a host to its end in `home.project`, with `env` as its whole
// environment (PATH, and HOME and TMPDIR in the temporary HOME, added). The
// run is traced for connect and send calls: the tests run in a network
// namespace with loopback alone, where any other address fails at once,
// and `outbound` lists each such attempt. Resolves { code, output, outbound }.
export async function runHost(home, program, args, env = {}) {
  const trace = path.join(home.home, `strace-${path.basename(program)}.log`);
  const child = spawn(
    "strace",
    ["-f", "--seccomp-bpf", "-qq", "-s", "0", "-e", "trace=connect,sendto,sendmsg,sendmmsg", "-e", "signal=none",
      "-o", trace, program, ...args],
    {
      cwd: home.project,
      env: {
        PATH: process.env.PATH,
        HOME: home.home,
        TMPDIR: path.join(home.home, "tmp"),
        TERM: "dumb",
        NO_COLOR: "1",
        ...env,
      },
      stdio: ["ignore", "pipe", "pipe"],
      // A group of its own, so that a hung host is ended with all it started.
      detached: true,
    },
  );
  const endGroup = () => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // The group has already ended.
    }
  };
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const timer = setTimeout(endGroup, hostTimeoutMs);
  // The end of the host, not of its output: a Wine server the host's server
  // started may hold the host's pipes open after it.
  const code = await new Promise((resolve) => child.once("exit", (status, signal) => resolve(status ?? signal)));
  clearTimeout(timer);
  // Whatever the host left running (a server it did not stop) ends with it.
  endGroup();
  const log = fs.existsSync(trace) ? fs.readFileSync(trace, "utf8") : "";
  // Colours and cursor moves, which some hosts write whatever NO_COLOR says.
  const plain = output.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, "");
  return { code, output: plain, outbound: outboundAttempts(log) };
}

// The rows in the inbox file, parsed.
export function readRows(inbox) {
  if (!fs.existsSync(inbox)) return [];
  return fs
    .readFileSync(inbox, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}
