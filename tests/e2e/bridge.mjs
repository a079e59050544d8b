// A stdio server behind HTTP, for clients that speak only HTTP (the official
// conformance suite): each POSTed JSON-RPC message goes to the server's
// standard input as one line, and the line the server answers it with is the
// response body, byte for byte. The bridge answers nothing itself: a message
// without an id gets 202 and no body, as the server writes nothing for it,
// and one the server leaves unanswered gets a 504 that names it. Messages
// reach the server one at a time, in the order they came.
import { spawn } from "node:child_process";
import http from "node:http";
import readline from "node:readline";

// How long a message may wait for its answer before the bridge gives up.
const answerTimeoutMs = 20_000;

// Whether the server answers `body`: everything but a JSON object without an
// id, which JSON-RPC calls a notification, is answered, even a line that is no
// JSON at all (with a parse error).
function expectsAnswer(body) {
  try {
    const message = JSON.parse(body);
    return !(message && typeof message === "object" && !Array.isArray(message) && !("id" in message));
  } catch {
    return true;
  }
}

// Starts `command` with `args` and `env` and an HTTP server on 127.0.0.1 in
// front of it; resolves to its URL and a close() that ends both.
export async function startBridge({ command, args = [], env = {}, path = "/mcp" }) {
  // The server's log stays out of the test's output.
  const child = spawn(command, args, { env, stdio: ["pipe", "pipe", "ignore"] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (line) => {
    const next = waiting.shift();
    if (next) next(line);
    else process.stderr.write(`bridge: a line no message waited for: ${line}\n`);
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));

  // One message in flight at a time: each waits for the one before it.
  let last = Promise.resolve();
  const relay = (body) => {
    const turn = last.then(
      () =>
        new Promise((resolve) => {
          // JSON text holds a line feed only between its tokens, where a space
          // means the same: the message becomes one line.
          child.stdin.write(body.replace(/[\r\n]/g, " ") + "\n");
          if (!expectsAnswer(body)) return resolve(null);
          const timer = setTimeout(() => {
            waiting.splice(waiting.indexOf(answer), 1);
            resolve(undefined);
          }, answerTimeoutMs);
          const answer = (line) => {
            clearTimeout(timer);
            resolve(line);
          };
          waiting.push(answer);
        }),
    );
    last = turn;
    return turn;
  };

  const server = http.createServer((request, response) => {
    if (request.url.split("?")[0] !== path) return response.writeHead(404).end();
    if (request.method !== "POST") return response.writeHead(405, { Allow: "POST" }).end();
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", async () => {
      const answer = await relay(Buffer.concat(chunks).toString("utf8"));
      if (answer === null) return response.writeHead(202).end();
      if (answer === undefined) return response.writeHead(504).end("bridge: the server did not answer this message\n");
      response.writeHead(200, { "Content-Type": "application/json" }).end(answer);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}${path}`,
    close: async () => {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      child.stdin.end();
      await exited;
    },
  };
}
