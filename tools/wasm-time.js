// Runs the WebAssembly program (emscripten's loader) and appends to FILE the milliseconds from
// just before its start (its static constructors, then main) to its exit: the time of the run
// itself, without node's start or the compiling of the WebAssembly. For tools/wasm.sh's figures.
//   node [NODE OPTIONS] tools/wasm-time.js FILE PROGRAM.js [ARGUMENTS...]
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const [file, program, ...args] = process.argv.slice(2);
const loader = path.resolve(program);
// The loader takes the program's arguments from the command line, and its settings from a
// Module it finds in its scope: it runs as a function of one.
process.argv = [process.argv[0], loader, ...args];
let start = 0;
const settings = {
    preRun: [() => { start = performance.now(); }],
    onExit: () => { fs.appendFileSync(file, (performance.now() - start).toFixed(2) + '\n'); },
};
const run = vm.runInThisContext('(function (Module, require, __filename, __dirname) {' + fs.readFileSync(loader, 'utf8') + '\n})',
                                { filename: loader });
run(settings, require, loader, path.dirname(loader));
