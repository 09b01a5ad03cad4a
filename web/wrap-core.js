// Wraps the compiled core (varkon-core.js as the compiler wrote it) for the
// page: the script defines VARKON_CORE_SOURCE, the core's text, from which
// the page starts its conversion worker, a worker being the one place where
// a page opened from a folder can run it off the main thread.
//   node wrap-core.js COMPILED_CORE OUTPUT
'use strict';
const fs = require('fs');
const [compiled, output] = process.argv.slice(2);
const source = fs.readFileSync(compiled, 'utf8');
fs.writeFileSync(output,
    '// The converter\'s core, compiled to WebAssembly, as text for the page\'s worker.\n' +
    'var VARKON_CORE_SOURCE = ' + JSON.stringify(source) + ';\n');
