// Checks a server.json against server.rules.json beside this script (the
// registry's published rules for the fields this project uses), with the
// tools pinned in packaging/tools. Prints every error.
// Usage: node packaging/registry/validate.mjs SERVER_JSON
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(new URL("../tools/package.json", import.meta.url));
const Ajv = require("ajv");
const addFormats = require("ajv-formats");

const schema = JSON.parse(readFileSync(new URL("server.rules.json", import.meta.url)));
const document = JSON.parse(readFileSync(process.argv[2]));
const ajv = new Ajv({ allErrors: true });
addFormats(ajv);
const validate = ajv.compile(schema);
if (!validate(document)) {
  for (const error of validate.errors) console.error(`${process.argv[2]}: ${error.instancePath || "/"} ${error.message}`);
  process.exit(1);
}
console.log(`${process.argv[2]}: valid against ${schema.$id}`);
