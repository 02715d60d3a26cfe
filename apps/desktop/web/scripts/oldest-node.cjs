// Preloaded (--require) into the web tests' Node.js processes: takes away
// every global that the oldest Node.js the project supports (Debian 12's)
// does not have, so that a test, or the code it covers, that leans on a newer
// one fails on every Node.js, not only on that one. The names are
// oldest-node-globals.json's, taken with node-globals.mjs under that Node.js.
// (Newer members of the built-ins, such as Array's toSorted, stay: Node.js's
// own modules use them. The type check's ES2022 library keeps them out of
// the TypeScript.)
'use strict';
const oldest = require('./oldest-node-globals.json');

const keep = new Set(oldest.globals);
for (const name of Object.getOwnPropertyNames(globalThis)) {
  if (keep.has(name)) continue;
  if (!Reflect.deleteProperty(globalThis, name)) {
    process.stderr.write(`[swaylet] cannot take away the global ${name}, which Node.js ${oldest.node} lacks\n`);
    process.exit(70);
  }
}
