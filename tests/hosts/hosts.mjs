// The hosts under test, each configured as the README tells a user to (the
// server's entry in the host's own settings file), plus what points the
// host at the scripted model and keeps it off the network: its model
// provider setting, and its telemetry and update checks switched off.
// `server` is the server's entry: { command, args, env, startupSeconds },
// the last for a server slow to start, given to hosts that wait less.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { hostBin } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const installedVersion = (pkg) =>
  JSON.parse(fs.readFileSync(path.join(here, "node_modules", pkg, "package.json"), "utf8")).version;

export const prompt = "Save a note about groceries in my Mirrow inbox";

const json = (value) => JSON.stringify(value, null, 2) + "\n";
const tomlString = (text) => JSON.stringify(text);

export const hosts = [
  {
    name: "opencode",
    version: installedVersion("opencode-ai"),
    program: hostBin("opencode"),
    // opencode joins the server's name and the tool's with "_".
    toolName: "mirrow_append_to_inbox",
    configure(home, server, modelUrl) {
      home.write(
        ".config/opencode/opencode.json",
        json({
          $schema: "https://opencode.ai/config.json",
          mcp: {
            mirrow: {
              type: "local",
              command: [server.command, ...(server.args ?? [])],
              environment: server.env,
              enabled: true,
              ...(server.startupSeconds && { timeout: server.startupSeconds * 1000 }),
            },
          },
          autoupdate: false,
          share: "disabled",
          model: "scripted/scripted-model",
          small_model: "scripted/scripted-model",
          provider: {
            scripted: {
              npm: "@ai-sdk/openai-compatible",
              name: "Scripted model",
              options: { baseURL: `${modelUrl}/v1`, apiKey: "scripted" },
              models: { "scripted-model": { name: "Scripted model", tool_call: true } },
            },
          },
        }),
      );
      // At every start opencode installs its plugin kit from npm into its
      // configuration folder unless a lock file there already names it, as
      // after its first start online; that folder is laid so here.
      home.write(".config/opencode/node_modules/.keep", "");
      home.write(
        ".config/opencode/package-lock.json",
        json({ lockfileVersion: 3, packages: { "": { dependencies: { "@opencode-ai/plugin": "*" } } } }),
      );
      // Its models list, update check, default plugins and language servers
      // come from the network unless these say no (its settings file has no
      // switch for most of them).
      return {
        OPENCODE_DISABLE_MODELS_FETCH: "1",
        OPENCODE_DISABLE_AUTOUPDATE: "1",
        OPENCODE_DISABLE_DEFAULT_PLUGINS: "1",
        OPENCODE_DISABLE_LSP_DOWNLOAD: "1",
      };
    },
    session: () => ["run", prompt],
    // A chat-completions tool result has no error flag: opencode says so in
    // the text it gives the model.
    markedAsError: (result) => /^MCP error -?\d+: /.test(result.text),
    health: { args: ["mcp", "list"], connected: /✓ mirrow\s+connected/ },
  },
  {
    name: "Gemini CLI",
    version: installedVersion("@google/gemini-cli"),
    program: hostBin("gemini"),
    toolName: "mcp_mirrow_append_to_inbox",
    configure(home, server, modelUrl) {
      home.write(
        ".gemini/settings.json",
        json({
          mcpServers: {
            mirrow: {
              command: server.command,
              args: server.args ?? [],
              env: server.env,
              // Its health check waits 5 s for a server that names no timeout.
              ...(server.startupSeconds && { timeout: server.startupSeconds * 1000 }),
            },
          },
          security: { auth: { selectedType: "gemini-api-key" } },
          model: { name: "gemini-2.5-flash" },
          privacy: { usageStatisticsEnabled: false },
          telemetry: { enabled: false },
          general: { enableAutoUpdate: false, enableAutoUpdateNotification: false },
        }),
      );
      // Gemini CLI starts a folder's servers only once the user trusts it.
      home.write(".gemini/trustedFolders.json", json({ [home.project]: "TRUST_FOLDER" }));
      return { GEMINI_API_KEY: "scripted", GOOGLE_GEMINI_BASE_URL: modelUrl };
    },
    // Without a terminal to approve in, --approval-mode yolo lets the call run.
    session: () => ["--approval-mode", "yolo", "-p", prompt],
    markedAsError: (result) => result.error,
    health: { args: ["mcp", "list"], connected: /✓ mirrow: .* - Connected/ },
  },
  {
    name: "Codex CLI",
    version: installedVersion("@openai/codex"),
    program: hostBin("codex"),
    // Codex groups a server's tools in a namespace of its own.
    toolName: "mcp__mirrow/append_to_inbox",
    configure(home, server, modelUrl) {
      const env = Object.entries(server.env ?? {}).map(([key, value]) => `${key} = ${tomlString(value)}\n`);
      home.write(
        ".codex/config.toml",
        [
          `model = "scripted-model"\nmodel_provider = "scripted"\ncheck_for_update_on_startup = false\n`,
          // Its plugin catalogue is fetched from the network unless switched off.
          `\n[features]\nplugins = false\n\n[analytics]\nenabled = false\n`,
          `\n[model_providers.scripted]\nname = "Scripted model"\nbase_url = ${tomlString(`${modelUrl}/v1`)}\n`,
          `wire_api = "responses"\nenv_key = "SCRIPTED_API_KEY"\n`,
          `\n[mcp_servers.mirrow]\ncommand = ${tomlString(server.command)}\n`,
          `args = [${(server.args ?? []).map(tomlString).join(", ")}]\n`,
          // Without it Codex sends the first turn without the tools of a
          // server that is still starting.
          `required = true\n`,
          server.startupSeconds ? `startup_timeout_sec = ${server.startupSeconds}\n` : "",
          env.length ? `\n[mcp_servers.mirrow.env]\n${env.join("")}` : "",
        ].join(""),
      );
      return { SCRIPTED_API_KEY: "scripted" };
    },
    session: () => ["exec", "--skip-git-repo-check", prompt],
    // `codex mcp list` reads the configuration without starting the server:
    // its health check is a session, in which the tool reaches the model.
    // Codex marks only a JSON-RPC error ("tool call error: ..."); a tool
    // result with isError, the form of a refusal in the 2026-07-28 revision
    // Codex speaks, reaches the model as its text alone, marked nowhere.
    markedAsError: null,
    health: null,
  },
];

// The tool's name as the host spelled it to the model.
export const spelledName = (tool) => (tool.namespace ? `${tool.namespace}/${tool.name}` : tool.name);
