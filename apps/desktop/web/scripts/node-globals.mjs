// Prints the names on this Node.js's global object, as JSON. Run under the
// oldest Node.js the project supports, its output is oldest-node-globals.json,
// which oldest-node.cjs keeps the tests to:
//   node scripts/node-globals.mjs > scripts/oldest-node-globals.json
const globals = Object.getOwnPropertyNames(globalThis).sort();
process.stdout.write(`${JSON.stringify({ node: process.versions.node, globals }, null, 1)}\n`);
