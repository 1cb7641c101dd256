// Runs the programs of the WebAssembly module (raradedede.js and its .wasm): every converter,
// IDENTIFY and USERDUMP. Each run gets a fresh instance of the compiled module, with the given
// files in an empty directory of its in-memory file system, the given standard input and
// environment (TZ, DODA_SYSOP_PASSWORD), and gives back the exit status, standard output and
// error as bytes and every file the directory holds afterwards. Nothing is kept from one run to
// the next, so the zone and every cache inside the module start afresh.
//
// In a page: a classic script (it works from a file:// URL) that defines RaradededeConverter;
// RaradededeConverter.load() compiles the module from raradededeWasmBase64 (raradedede-wasm.js)
// and the factory createRaradedede (raradedede.js). Under Node: require() it and call
// load({factory, wasmBytes}).
(function (root) {
  "use strict";

  const kDirectory = "/board";

  function bytesOf(input) {
    if (input instanceof Uint8Array) return input;
    const bytes = new Uint8Array(input.length);
    for (let i = 0; i < input.length; i++) bytes[i] = input.charCodeAt(i) & 0xff;
    return bytes;
  }

  function decodeBase64(text) {
    if (typeof Buffer !== "undefined") return new Uint8Array(Buffer.from(text, "base64"));
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  class Converter {
    constructor(factory, compiled) {
      this.factory = factory;
      this.compiled = compiled;
    }

    // options: args (the program name first: ["TALQUIN"], ["USERDUMP", "--check"]), files
    // ({name: Uint8Array}), input (text or bytes for standard input; "" ends it at once), env
    // ({TZ: "Europe/Berlin"}; a variable given as undefined or null is left unset).
    async run(options) {
      const input = bytesOf(options.input || "");
      const stdout = [];
      const stderr = [];
      const runtimeMessages = [];
      let next = 0;
      const compiled = this.compiled;
      const instance = await this.factory({
        noInitialRun: true,
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiled, imports).then((made) => receive(made, compiled));
          return {};
        },
        preRun: [
          (module) => {
            module.FS.init(
              () => (next < input.length ? input[next++] : null),
              (byte) => { if (byte !== null && byte !== undefined) stdout.push(byte & 0xff); },
              (byte) => { if (byte !== null && byte !== undefined) stderr.push(byte & 0xff); });
            for (const name of ["TZ", "DODA_SYSOP_PASSWORD"]) delete module.ENV[name];
            for (const [name, value] of Object.entries(options.env || {})) {
              if (value === undefined || value === null) delete module.ENV[name];
              else module.ENV[name] = String(value);
            }
          },
        ],
        // The runtime's own messages (an abort), never the programs' output.
        print: (text) => runtimeMessages.push(text),
        printErr: (text) => runtimeMessages.push(text),
        // Ending the program ends the call, never the Node process or the page.
        quit: (status, error) => { throw error; },
      });
      const fs = instance.FS;
      fs.mkdir(kDirectory);
      for (const [name, bytes] of Object.entries(options.files || {})) {
        fs.writeFile(kDirectory + "/" + name, bytes);
      }
      fs.chdir(kDirectory);
      const status = instance.callMain(options.args);
      const files = {};
      for (const name of fs.readdir(kDirectory)) {
        const path = kDirectory + "/" + name;
        if (name !== "." && name !== ".." && fs.isFile(fs.stat(path).mode)) files[name] = fs.readFile(path);
      }
      return {
        status,
        stdout: new Uint8Array(stdout),
        stderr: new Uint8Array(stderr),
        files,
        runtimeMessages,
      };
    }
  }

  // factory: createRaradedede; wasmBytes: the module's bytes (default: raradededeWasmBase64).
  async function load(options) {
    const given = options || {};
    const factory = given.factory || root.createRaradedede;
    const wasmBytes = given.wasmBytes || decodeBase64(root.raradededeWasmBase64);
    const compiled = await WebAssembly.compile(wasmBytes);
    return new Converter(factory, compiled);
  }

  const api = { load, bytesOf };
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.RaradededeConverter = api;
})(typeof globalThis !== "undefined" ? globalThis : this);
