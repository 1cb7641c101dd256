// What the tests of the page and of the WebAssembly module share: where the builds are, the
// bundled samples, a run of a Linux program the way an operator runs it, the module loaded.
// scripts/test-web.sh sets the paths.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");

const root = path.resolve(__dirname, "../..");
const linuxBin = process.env.RARADEDEDE_LINUX_BIN || path.join(root, "build/bin");
const webBuild = process.env.RARADEDEDE_WEB_BUILD || path.join(root, "build-web");
const site = path.join(webBuild, "site");
// The sysop password setting of every compared run, so that the programs that use it write the
// same bytes in both builds.
const kSysopPassword = "WEBTEST7";
const kZones = ["UTC", "America/New_York", "Europe/Berlin"];

let samplesDir = null;
// The bundled samples (make_samples), one directory per program: {program, dir, files}.
function samples() {
  if (!samplesDir) {
    samplesDir = fs.mkdtempSync(path.join(os.tmpdir(), "web-samples-"));
    process.on("exit", () => fs.rmSync(samplesDir, { recursive: true, force: true }));
    const made = spawnSync(path.join(linuxBin, "make_samples"), [samplesDir], { encoding: "utf8" });
    if (made.status !== 0) throw new Error("make_samples failed: " + made.stderr);
  }
  return fs.readdirSync(samplesDir).sort().map((program) => {
    const dir = path.join(samplesDir, program);
    const files = {};
    for (const name of fs.readdirSync(dir)) files[name] = new Uint8Array(fs.readFileSync(path.join(dir, name)));
    return { program, dir, files };
  });
}

// Runs a Linux program in a scratch copy of `files`: standard input `input`, the zone `tz`.
// Gives the exit status, both outputs and every file of the directory afterwards.
function runLinux(args, files, { input = "", tz = "UTC", password = kSysopPassword } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "web-linux-"));
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    const env = { PATH: process.env.PATH, TZ: tz };
    if (password !== null) env.DODA_SYSOP_PASSWORD = password;
    const ran = spawnSync(path.join(linuxBin, args[0]), args.slice(1), { cwd: dir, input, env });
    const out = {};
    for (const name of fs.readdirSync(dir)) out[name] = new Uint8Array(fs.readFileSync(path.join(dir, name)));
    return { status: ran.status, stdout: new Uint8Array(ran.stdout), stderr: new Uint8Array(ran.stderr), files: out };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function loadModule() {
  const converter = require(path.join(root, "web/converter.js"));
  return converter.load({
    factory: require(path.join(webBuild, "bin/raradedede.js")),
    wasmBytes: fs.readFileSync(path.join(webBuild, "bin/raradedede.wasm")),
  });
}

const text = (bytes) => Buffer.from(bytes).toString("latin1");

module.exports = { root, linuxBin, webBuild, site, kSysopPassword, kZones, samples, runLinux, loadModule, text };
