// The page in Debian's Chromium, driven by playwright-core and served from 127.0.0.1 only: for
// every bundled sample in three zones the files are picked, converted and downloaded, and the
// downloads equal the Linux build's output byte for byte; IDENTIFY's verdict, the run
// configuration file the form makes for each layout, the browser's zone, the warning for a
// wrong package's files before Convert, and the page opened from a file:// URL with no network.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");
const support = require("./support.js");

// The browser's own zone in these tests; the others are chosen on the page.
const kBrowserZone = "America/New_York";

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error("no chromium on PATH (set CHROMIUM)");
}

const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// The site's files, nothing else; on the loopback address only.
function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = path.basename(decodeURIComponent(new URL(request.url, "http://x").pathname)) || "index.html";
    const file = path.join(dir, name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": kTypes[path.extname(name)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

let browser;
let server;
let base;
test.before(async () => {
  server = await serve(support.site);
  base = "http://127.0.0.1:" + server.address().port + "/";
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
});
test.after(async () => {
  await browser?.close();
  server?.close();
});

// A fresh page on `url`, ready; every request it makes after loading is recorded.
async function openPage(url = base + "index.html") {
  const context = await browser.newContext({ acceptDownloads: true, timezoneId: kBrowserZone });
  const page = await context.newPage();
  page.requestsAfterLoad = [];
  await page.goto(url);
  await page.waitForSelector("body[data-ready=true]");
  page.on("request", (request) => page.requestsAfterLoad.push(request.url()));
  return page;
}

const pickDir = fs.mkdtempSync(path.join(os.tmpdir(), "web-pick-"));
process.on("exit", () => fs.rmSync(pickDir, { recursive: true, force: true }));

function writeFiles(files) {
  const dir = fs.mkdtempSync(path.join(pickDir, "files-"));
  return Object.keys(files).map((name) => {
    fs.writeFileSync(path.join(dir, name), files[name]);
    return path.join(dir, name);
  });
}

async function pick(page, files) {
  await page.setInputFiles("#pick", writeFiles(files));
  await page.waitForFunction(() => window.raradededeTimings.checked !== undefined && !document.getElementById("config-step").hidden);
}

async function chooseZone(page, zone) {
  await page.fill("#zone", zone);
}

async function downloadBytes(page, id) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#" + id)]);
  return new Uint8Array(fs.readFileSync(await download.path()));
}

async function convert(page) {
  const before = await page.evaluate(() => window.raradededeTimings.converted);
  await page.click("#convert");
  await page.waitForFunction((b) => window.raradededeTimings.converted !== b || document.getElementById("check").textContent.startsWith("Nothing"), before);
}

function verdictOf(identifyStdout) {
  const lines = support.text(identifyStdout).split("\n");
  const blank = lines.indexOf("");
  return lines.slice(blank + 1).join("\n").trim();
}

const samples = support.samples();

for (const sample of samples) {
  test("sample " + sample.program + ": verdict, then converted in three zones as on Linux", async () => {
    const identify = support.runLinux(["IDENTIFY"], sample.files);
    // A page for each zone: Chromium holds back the eleventh download of one page.
    for (const zone of support.kZones) {
      const page = await openPage();
      await pick(page, sample.files);
      assert.strictEqual(await page.textContent("#verdict"), verdictOf(identify.stdout));
      if (identify.status === 0) assert.strictEqual(await page.inputValue("#program"), sample.program);
      else await page.selectOption("#program", sample.program);  // the files cannot tell
      assert.strictEqual(await page.isHidden("#fit-warning"), true, "no warning for the sample's own program");
      await page.fill("#sysop-password", support.kSysopPassword);
      // The browser's own zone as the page found it, the others chosen.
      if (zone === kBrowserZone) assert.strictEqual(await page.inputValue("#zone"), zone);
      else await chooseZone(page, zone);
      await convert(page);
      const linux = support.runLinux([sample.program], sample.files, { input: "\r", tz: zone });
      assert.strictEqual(linux.status, 0);
      for (const [id, name] of [["download-user-dat", "USER.DAT"], ["download-name-dat", "NAME.DAT"]]) {
        const bytes = await downloadBytes(page, id);
        assert.ok(Buffer.from(bytes).equals(Buffer.from(linux.files[name])), sample.program + " in " + zone + ": " + name);
      }
      const output = { "USER.DAT": linux.files["USER.DAT"], "NAME.DAT": linux.files["NAME.DAT"] };
      for (const [id, option] of [["download-users-csv", "--csv"], ["download-users-json", "--json"]]) {
        const bytes = await downloadBytes(page, id);
        const dumped = support.runLinux(["USERDUMP", option], output, { tz: zone });
        assert.strictEqual(support.text(bytes), support.text(dumped.stdout), sample.program + " in " + zone + ": " + option);
      }
      const check = support.runLinux(["USERDUMP", "--check"], output, { tz: zone });
      assert.strictEqual(check.status, 0);
      assert.ok((await page.textContent("#check")).includes(support.text(check.stdout).trim()));
      // The defaults screen and the summary, laid out: every line the Linux program printed
      // before the prompt, and the end of the run.
      const shown = await page.textContent("#console");
      const screen = support.text(linux.stdout).split("If these are correct")[0];
      for (const line of screen.split("\r\n")) assert.ok(shown.includes(line.trimEnd()), "console shows " + JSON.stringify(line));
      assert.ok(shown.includes("Program Complete!"));
      assert.ok(!/[\b\r\x1b]/.test(shown), "no control characters on the page");
      const rows = await page.$$eval("#users tbody tr", (r) => r.length);
      assert.strictEqual(rows * 834, linux.files["USER.DAT"].length, "a table row per user");
      assert.deepStrictEqual(page.requestsAfterLoad.filter((url) => !url.startsWith("blob:")), [], "no request after load");
      await page.context().close();
    }
  });
}

// The form's file for each layout, as the layout table gives its lines, and what the program
// made of it on its defaults screen.
const kForms = [
  { program: "TALQUIN", values: { days: "30", main: "95", flags1: "abz", flags2: "A, B x", flags3: "123", flags4: "", exemptions: "c", restrictions: "zz", option: "3" },
    cfg: "30\r\n95\r\nABZ\r\nABX\r\n\r\n\r\nC\r\nZ\r\n3\r\n",
    screen: ["Those active within the last 30 days", "Default Main Level  : 89", "Default Flag Set 3  :                       None"] },
  { program: "SOLVANK", values: { days: "0", main: "0", xfer: "12", flags1: "d", flags2: "", exemptions: "", restrictions: "t", option: "7" },
    cfg: "0\r\n0\r\n12\r\nD\r\n\r\n\r\nT\r\n7\r\n",
    screen: ["Users to Import     : ALL", "Default Xfer Level  : 12", "Default Main Level  : Use Remote Access Level"] },
  { program: "FOXMERE", values: { days: "-5", main: "40", option: "2" },
    cfg: "-5\r\n40\r\n2\r\n",
    screen: ["Users to Import     : ALL", "Default Main Level  : 40"] },
];

test("the form writes the run configuration file of each layout", async () => {
  const page = await openPage();
  await pick(page, samples.find((s) => s.program === "TALQUIN").files);
  for (const form of kForms) {
    await page.selectOption("#program", form.program);
    for (const [key, value] of Object.entries(form.values)) await page.fill("#cfg-" + key, value);
    assert.deepStrictEqual(await page.$$eval("#config-form input", (inputs) => inputs.map((i) => i.name)), Object.keys(form.values));
    assert.strictEqual(await page.textContent("#cfg-name"), form.program + ".CFG");
    assert.strictEqual(await page.textContent("#cfg-text"), form.cfg);
    const files = Object.assign({}, samples.find((s) => s.program === form.program).files, { [form.program + ".CFG"]: Buffer.from(form.cfg) });
    const linux = support.runLinux([form.program], files);
    for (const line of form.screen) assert.ok(support.text(linux.stdout).includes(line), form.program + ": " + line);
  }
  await page.context().close();
});

test("a dropped run configuration file fills the form", async () => {
  const page = await openPage();
  const sample = samples.find((s) => s.program === "SOLVANK");
  const files = Object.assign({}, sample.files, { "solvank.cfg": Buffer.from("14\tdays\r\n95\r\n3\r\nqa1\r\n\r\nE\r\n\r\n4\r\n") });
  delete files["SOLVANK.CFG"];
  await pick(page, files);
  assert.strictEqual(await page.textContent("#cfg-text"), "14\r\n95\r\n3\r\nAQ\r\n\r\nE\r\n\r\n4\r\n");
  await page.context().close();
});

test("the browser's zone is shown and taken; another IANA zone can be chosen", async () => {
  const page = await openPage();
  assert.strictEqual(await page.textContent("#browser-zone"), kBrowserZone);
  assert.strictEqual(await page.inputValue("#zone"), kBrowserZone);
  await chooseZone(page, "Not/AZone");
  assert.strictEqual(await page.isDisabled("#convert"), true);
  await chooseZone(page, "Europe/Berlin");
  assert.strictEqual(await page.isDisabled("#convert"), false);
  await page.context().close();
});

test("the sysop password is hidden unless asked, and given to the program as typed", async () => {
  const page = await openPage();
  const sample = samples.find((s) => s.program === "BRESKEL");
  await pick(page, sample.files);
  await page.fill("#sysop-password", "PASS4WEB");
  assert.strictEqual(await page.getAttribute("#sysop-password", "type"), "password");
  await page.check("#show-password");
  assert.strictEqual(await page.getAttribute("#sysop-password", "type"), "text");
  await chooseZone(page, "UTC");
  await convert(page);
  const linux = support.runLinux(["BRESKEL"], sample.files, { input: "\r", password: "PASS4WEB" });
  const bytes = await downloadBytes(page, "download-user-dat");
  assert.ok(Buffer.from(bytes).equals(Buffer.from(linux.files["USER.DAT"])));
  assert.ok(!(await page.textContent("body")).includes("PASS4WEB"), "the password appears nowhere on the page");
  await page.context().close();
});

test("a wrong package's files show the program's warning before Convert", async () => {
  const page = await openPage();
  const sample = samples.find((s) => s.program === "PELKARN");
  await pick(page, sample.files);
  await page.selectOption("#program", "SOLVANK");
  await page.waitForSelector("#fit-warning:not([hidden])");
  const linux = support.runLinux(["SOLVANK"], Object.assign({ "SOLVANK.CFG": Buffer.from("0\r\n0\r\n0\r\n\r\n\r\n\r\n\r\n0\r\n") }, sample.files));
  assert.match(support.text(linux.stderr), /SOLVANK: warning: /);
  // The box holds the warnings of standard error, not the lines on what Enter would do.
  const warnings = support.text(linux.stderr).split("\n").filter((line) => /^SOLVANK: (warning:|IDENTIFY) /.test(line));
  assert.strictEqual(await page.textContent("#fit-warning"), warnings.join("\n"));
  assert.strictEqual(await page.isHidden("#result-step"), true, "shown before any conversion");
  await page.context().close();
});

test("the page works from a file:// URL with the network cut after load", async () => {
  const page = await openPage("file://" + path.join(support.site, "index.html"));
  await page.context().setOffline(true);
  const sample = samples.find((s) => s.program === "TALQUIN");
  await pick(page, sample.files);
  await page.fill("#sysop-password", support.kSysopPassword);
  await chooseZone(page, "Europe/Berlin");
  await convert(page);
  const linux = support.runLinux(["TALQUIN"], sample.files, { input: "\r", tz: "Europe/Berlin" });
  const bytes = await downloadBytes(page, "download-user-dat");
  assert.ok(Buffer.from(bytes).equals(Buffer.from(linux.files["USER.DAT"])));
  assert.deepStrictEqual(page.requestsAfterLoad.filter((url) => !url.startsWith("blob:")), []);
  const timings = await page.evaluate(() => window.raradededeTimings);
  console.log("# load " + Math.round(timings.loaded) + " ms, convert " + Math.round(timings.convertMs) + " ms");
  await page.context().close();
});
