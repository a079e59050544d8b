// A scripted model on 127.0.0.1 for the hosts under test. It speaks the three
// streaming APIs they expect (OpenAI chat completions, OpenAI responses,
// Gemini) and plays one script in each: while the conversation holds no
// result of the inbox tool it asks for that tool with fixed arguments; once it
// does, it answers in text. Every request is recorded and read into the tools
// the host listed and the tool results it sent back, so that a test can check
// what the host showed the model.
import http from "node:http";

export const noteArguments = { content: "Buy oat milk\nand coffee beans", title: "Groceries" };
const finalText = "The note is in your inbox.";

// The inbox tool among the tools a host listed, whatever prefix it gave it.
export const findInboxTool = (tools) => tools.find((tool) => /append_to_inbox$/.test(tool.name));

const usage = { input: 10, output: 5 };

// Each API: which requests it takes, how it reads them, and how it answers.
// `tools` are { name, namespace?, schema } as the host listed them; `results`
// are the tool results the host sent back, { text, error? }, `error` being
// the API's own mark of a failed call where it has one.
const apis = [
  {
    name: "chat-completions",
    matches: (url) => url.pathname.endsWith("/chat/completions"),
    tools: (body) => (body.tools ?? []).map(({ function: f }) => ({ name: f.name, schema: f.parameters })),
    results: (body) =>
      (body.messages ?? [])
        .filter((message) => message.role === "tool")
        .map((message) => ({ text: textOf(message.content) })),
    events: (reply, body) => {
      const chunk = (delta, finish) => ({
        id: "chatcmpl-scripted",
        object: "chat.completion.chunk",
        created: 0,
        model: body.model,
        choices: [{ index: 0, delta, finish_reason: finish }],
      });
      const delta = reply.call
        ? {
            role: "assistant",
            tool_calls: [
              {
                index: 0,
                id: reply.call.id,
                type: "function",
                function: { name: reply.call.name, arguments: JSON.stringify(reply.call.arguments) },
              },
            ],
          }
        : { role: "assistant", content: reply.text };
      const total = usage.input + usage.output;
      const tokens = { prompt_tokens: usage.input, completion_tokens: usage.output, total_tokens: total };
      return [
        { data: chunk(delta, null) },
        { data: { ...chunk({}, reply.call ? "tool_calls" : "stop"), usage: tokens } },
        { data: "[DONE]" },
      ];
    },
  },
  {
    name: "responses",
    matches: (url) => url.pathname.endsWith("/responses"),
    tools: (body) => responsesTools(body.tools ?? []),
    results: (body) =>
      (body.input ?? [])
        .filter((item) => item.type === "function_call_output")
        .map((item) => ({ text: textOf(item.output) })),
    events: (reply) => {
      const item = reply.call
        ? {
            type: "function_call",
            id: "fc_scripted",
            call_id: reply.call.id,
            name: reply.call.name,
            namespace: reply.call.namespace,
            arguments: JSON.stringify(reply.call.arguments),
            status: "completed",
          }
        : {
            type: "message",
            id: "msg_scripted",
            role: "assistant",
            status: "completed",
            content: [{ type: "output_text", text: reply.text, annotations: [] }],
          };
      const response = {
        id: "resp_scripted",
        object: "response",
        status: "completed",
        output: [item],
        usage: {
          input_tokens: usage.input,
          output_tokens: usage.output,
          total_tokens: usage.input + usage.output,
          input_tokens_details: { cached_tokens: 0 },
          output_tokens_details: { reasoning_tokens: 0 },
        },
      };
      return [
        { type: "response.created", response: { ...response, status: "in_progress", output: [] } },
        { type: "response.output_item.added", output_index: 0, item },
        { type: "response.output_item.done", output_index: 0, item },
        { type: "response.completed", response },
      ].map((data) => ({ event: data.type, data }));
    },
  },
  {
    name: "gemini",
    matches: (url) => url.pathname.endsWith(":streamGenerateContent"),
    tools: (body) =>
      (body.tools ?? [])
        .flatMap((group) => group.functionDeclarations ?? [])
        .map((f) => ({ name: f.name, schema: f.parametersJsonSchema ?? f.parameters })),
    // A function's response is { output } or, for a failed call, { error }.
    results: (body) =>
      (body.contents ?? [])
        .flatMap((content) => content.parts ?? [])
        .filter((part) => part.functionResponse)
        .map(({ functionResponse: { response } }) => ({
          text: textOf(response?.error ?? response?.output ?? response),
          error: response?.error !== undefined,
        })),
    events: (reply) => {
      const part = reply.call
        ? { functionCall: { name: reply.call.name, args: reply.call.arguments } }
        : { text: reply.text };
      const candidates = [{ content: { role: "model", parts: [part] }, finishReason: "STOP", index: 0 }];
      const usageMetadata = {
        promptTokenCount: usage.input,
        candidatesTokenCount: usage.output,
        totalTokenCount: usage.input + usage.output,
      };
      return [{ data: { candidates, usageMetadata, modelVersion: "scripted" } }];
    },
  },
];

// The tools of a responses request: plain functions, and those a host groups
// under a namespace entry (Codex does so for each MCP server).
function responsesTools(tools) {
  return tools.flatMap((tool) => {
    if (tool.type === "function") return [{ name: tool.name, schema: tool.parameters }];
    if (tool.type === "namespace") return responsesTools(tool.tools ?? []).map((t) => ({ ...t, namespace: tool.name }));
    return [];
  });
}

function textOf(content) {
  if (typeof content === "string") return content;
  if (Array.isArray(content)) return content.map((part) => part.text ?? "").join("");
  return JSON.stringify(content ?? "");
}

function sendEvents(response, events) {
  response.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
  for (const { event, data } of events) {
    if (event) response.write(`event: ${event}\n`);
    response.write(`data: ${typeof data === "string" ? data : JSON.stringify(data)}\n\n`);
  }
  response.end();
}

// Starts the model on 127.0.0.1 (a free port). `requests` holds every request
// served as { api, path, body, tools, results }; `unknown` every request no
// API took, answered 404.
export async function startModel() {
  const requests = [];
  const unknown = [];
  let calls = 0;
  const server = http.createServer((request, response) => {
    let raw = "";
    request.setEncoding("utf8");
    request.on("data", (chunk) => (raw += chunk));
    request.on("end", () => {
      const url = new URL(request.url, "http://127.0.0.1");
      const api = apis.find((candidate) => request.method === "POST" && candidate.matches(url));
      if (!api) {
        unknown.push(`${request.method} ${request.url}`);
        response.writeHead(404, { "content-type": "application/json" });
        return response.end(JSON.stringify({ error: { message: "not served by the scripted model", code: 404 } }));
      }
      const body = JSON.parse(raw);
      const record = { api: api.name, path: url.pathname, body, tools: api.tools(body), results: api.results(body) };
      requests.push(record);
      const tool = findInboxTool(record.tools);
      // A request without the tool (a title the host asks for on the side)
      // and the turn after the tool's result get text.
      const reply =
        tool && record.results.length === 0
          ? { call: { id: `call_${++calls}`, name: tool.name, namespace: tool.namespace, arguments: noteArguments } }
          : { text: tool ? finalText : "Groceries" };
      sendEvents(response, api.events(reply, body));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    unknown,
    // The requests that listed the inbox tool: the conversation's turns.
    turns: () => requests.filter((record) => findInboxTool(record.tools)),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
