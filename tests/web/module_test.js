// The WebAssembly module under Node against the Linux build: every bundled sample in three
// zones converts to the same USER.DAT, NAME.DAT, console text and exit status; IDENTIFY and
// USERDUMP say the same; the zone rules agree with the C library's on every day from 1800 to
// 2200; the made-up sysop password comes from a random source.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn } = require("node:child_process");
const support = require("./support.js");

let converter;
test.before(async () => {
  converter = await support.loadModule();
});

function assertSameRun(web, linux, what) {
  assert.strictEqual(web.status, linux.status, what + ": exit status");
  assert.strictEqual(support.text(web.stdout), support.text(linux.stdout), what + ": standard output");
  assert.strictEqual(support.text(web.stderr), support.text(linux.stderr), what + ": standard error");
}

function assertSameFiles(web, linux, names, what) {
  for (const name of names) {
    assert.ok(linux.files[name], what + ": the Linux build wrote " + name);
    assert.ok(web.files[name], what + ": the module wrote " + name);
    assert.ok(Buffer.from(web.files[name]).equals(Buffer.from(linux.files[name])), what + ": " + name + " byte for byte");
  }
}

for (const sample of support.samples()) {
  test("sample " + sample.program + ": IDENTIFY as on Linux", async () => {
    const linux = support.runLinux(["IDENTIFY"], sample.files);
    const web = await converter.run({ args: ["IDENTIFY"], files: sample.files, env: { TZ: "UTC" } });
    assertSameRun(web, linux, "IDENTIFY");
  });
  for (const zone of support.kZones) {
    test("sample " + sample.program + " in " + zone + ": conversion and USERDUMP as on Linux", async () => {
      const env = { TZ: zone, DODA_SYSOP_PASSWORD: support.kSysopPassword };
      const linux = support.runLinux([sample.program], sample.files, { input: "\r", tz: zone });
      const web = await converter.run({ args: [sample.program], files: sample.files, input: "\r", env });
      assertSameRun(web, linux, sample.program);
      assertSameFiles(web, linux, ["USER.DAT", "NAME.DAT"], sample.program);
      const output = { "USER.DAT": linux.files["USER.DAT"], "NAME.DAT": linux.files["NAME.DAT"] };
      for (const option of ["--check", "--csv", "--json"]) {
        const dumped = support.runLinux(["USERDUMP", option], output, { tz: zone });
        const webDumped = await converter.run({ args: ["USERDUMP", option], files: output, env: { TZ: zone } });
        assertSameRun(webDumped, dumped, "USERDUMP " + option);
      }
    });
  }
}

test("end of input at the prompt aborts as on Linux, nothing written", async () => {
  const sample = support.samples().find((s) => s.program === "TALQUIN");
  const linux = support.runLinux(["TALQUIN"], sample.files, { input: "" });
  const web = await converter.run({ args: ["TALQUIN"], files: sample.files, input: "", env: { TZ: "UTC" } });
  assertSameRun(web, linux, "TALQUIN at end of input");
  assert.strictEqual(web.status, 1);
  assert.deepStrictEqual(Object.keys(web.files).sort(), Object.keys(sample.files).sort());
});

test("without DODA_SYSOP_PASSWORD the sysop password is random, 8 letters and digits", async () => {
  const sample = support.samples().find((s) => s.program === "BRESKEL");
  const passwords = [];
  for (let n = 0; n < 2; n++) {
    const run = await converter.run({ args: ["BRESKEL"], files: sample.files, input: "\r", env: { TZ: "UTC" } });
    assert.strictEqual(run.status, 0, support.text(run.stderr));
    const dumped = await converter.run({
      args: ["USERDUMP", "--json", "--passwords"],
      files: { "USER.DAT": run.files["USER.DAT"], "NAME.DAT": run.files["NAME.DAT"] },
    });
    passwords.push(JSON.parse(support.text(dumped.stdout))[0].password);
  }
  for (const password of passwords) assert.match(password, /^[A-Z0-9]{8}$/);
  assert.notStrictEqual(passwords[0], passwords[1]);
});

// Every local midnight from 1800 to 2200, the hours around the clock changes from 1890 to 2100
// and local times over the whole 32-bit range, in zones with daylight-saving time at 02:00
// (New York, Berlin) and at midnight (Sao Paulo, where a midnight may not exist).
for (const zone of ["UTC", "America/New_York", "Europe/Berlin", "America/Sao_Paulo"]) {
  test("zone rules in " + zone + " as the C library's", async () => {
    // Into files: Node ends the module's process before a pipe has taken all of its output.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "web-zone-"));
    const table = (command, args, name) =>
      new Promise((resolve, reject) => {
        const file = path.join(dir, name);
        const out = fs.openSync(file, "w");
        const child = spawn(command, args, { stdio: ["ignore", out, "inherit"] });
        child.on("error", reject);
        child.on("exit", (status) => {
          fs.closeSync(out);
          if (status !== 0) reject(new Error(command + " ended with " + status));
          else resolve(fs.readFileSync(file, "latin1").split("\n"));
        });
      });
    try {
      const [nativeLines, webLines] = await Promise.all([
        table(process.env.RARADEDEDE_ZONE_TABLE_NATIVE, [zone], "native"),
        table(process.execPath, [path.join(support.webBuild, "bin/zone_table.js"), zone], "web"),
      ]);
      assert.ok(nativeLines.length > 400000, "the table covers the range");
      assert.strictEqual(webLines.length, nativeLines.length);
      const differing = nativeLines.findIndex((line, n) => line !== webLines[n]);
      assert.strictEqual(differing, -1, differing < 0 ? "" : "Linux: " + nativeLines[differing] + " / web: " + webLines[differing]);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}
