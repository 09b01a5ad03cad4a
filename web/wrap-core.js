// Wraps the compiled core (varkon-core.js as the compiler wrote it) for the
// page: the script defines VARKON_CORE_SOURCE, the core's text, from which
// the page starts its conversion worker, a worker being the one place where
// a page opened from a folder can run it off the main thread; and
// VARKON_PROTOCOL, the table of what the core hands the page
// (core/protocol.js), which the page and the worker read their indices from.
//   node wrap-core.js COMPILED_CORE OUTPUT
'use strict';
const fs = require('fs');
const { forPage } = require('./core/protocol.js');
const [compiled, output] = process.argv.slice(2);
const source = fs.readFileSync(compiled, 'utf8');
const protocol = 'var VARKON_PROTOCOL = ' + JSON.stringify(forPage()) + ';\n';
fs.writeFileSync(output,
    '// The converter\'s core, compiled to WebAssembly, as text for the page\'s worker,\n' +
    '// and the table of what it hands the page.\n' +
    protocol +
    'var VARKON_CORE_SOURCE = ' + JSON.stringify(protocol + source) + ';\n');
