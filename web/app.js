// The page: files in, IDENTIFY's table and verdict, the run configuration as a form, the
// conversion, USERDUMP's table and check, downloads. Every program runs in the WebAssembly
// module (converter.js), each run in a fresh instance; this file only lays out what they print.
// Nothing is sent anywhere: the files stay in this page's memory.
(function () {
  "use strict";

  const $ = (id) => document.getElementById(id);
  const state = {
    converter: null,
    programs: [],        // {name, package, schema, mainWording, xferWording, files}
    files: new Map(),    // upper-cased name -> {name, bytes}
    identified: null,    // {best: program name or null}
    dryRunSerial: 0,
  };
  // When the page's steps finished, in milliseconds since the page began to load (for the tests
  // and the curious).
  const timings = (window.raradededeTimings = {});

  // ---- Text ----

  // Code page 437, the DOS character set the programs print and store, bytes 0x80 to 0xFF.
  const kCp437High =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" +
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

  function cp437(bytes) {
    let text = "";
    for (const byte of bytes) text += byte < 0x80 ? String.fromCharCode(byte) : kCp437High[byte - 0x80];
    return text;
  }

  const utf8 = (bytes) => new TextDecoder("utf-8").decode(bytes);

  // Console text as a screen shows it: a carriage return goes back to the start of the line, a
  // backspace one column back, a line feed to the next line; later characters overwrite.
  function layOut(text) {
    const lines = [[]];
    let row = 0;
    let column = 0;
    for (const c of text) {
      if (c === "\r") column = 0;
      else if (c === "\n") {
        row += 1;
        if (lines.length <= row) lines.push([]);
      } else if (c === "\b") column = Math.max(0, column - 1);
      else if (c >= " " || c === "\t") {
        const line = lines[row];
        while (line.length < column) line.push(" ");
        line[column] = c;
        column += 1;
      }
    }
    return lines.map((line) => line.join("").replace(/\s+$/, "")).join("\n").replace(/^\n+/, "");
  }

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) made.textContent = text;
    if (className) made.className = className;
    return made;
  }

  function fillTable(table, headings, rows) {
    table.replaceChildren();
    const head = table.createTHead().insertRow();
    for (const heading of headings) head.appendChild(element("th", heading));
    const body = table.createTBody();
    for (const cells of rows) {
      const row = body.insertRow();
      for (const cell of cells) row.appendChild(element("td", String(cell)));
    }
  }

  // ---- Runs ----

  // The files the programs get: the board's, without run configuration files (the form makes
  // the one a converter reads) and without an older USER.DAT or NAME.DAT, so that what a run
  // leaves under those names is always its own output.
  function inputFiles() {
    const files = {};
    for (const { name, bytes } of state.files.values()) {
      if (!/\.CFG$|^(USER|NAME)\.DAT$/i.test(name)) files[name] = bytes;
    }
    return files;
  }

  function zone() {
    return $("zone").value.trim();
  }

  function zoneIsValid(name) {
    try {
      new Intl.DateTimeFormat("en-US", { timeZone: name });
      return name !== "";
    } catch (e) {
      return false;
    }
  }

  function run(args, files, input, env) {
    return state.converter.run({ args, files, input: input || "", env: Object.assign({ TZ: zone() }, env) });
  }

  // ---- The programs and the form ----

  // The lines of the run configuration file by layout: [key, label, kind].
  const kLayouts = {
    standard: [
      ["days", "Days of inactivity (0: every user)", "number"],
      ["main", "Default main level", "level"],
      ["flags1", "Default flag set 1", "flags"],
      ["flags2", "Default flag set 2", "flags"],
      ["flags3", "Default flag set 3", "flags"],
      ["flags4", "Default flag set 4", "flags"],
      ["exemptions", "Default exemptions", "flags"],
      ["restrictions", "Default restrictions", "flags"],
      ["option", "Option value (0 to 5)", "option"],
    ],
    main_xfer: [
      ["days", "Days of inactivity (0: every user)", "number"],
      ["main", "Default main level", "level"],
      ["xfer", "Default transfer level", "level"],
      ["flags1", "Default main flags", "flags"],
      ["flags2", "Default transfer flags", "flags"],
      ["exemptions", "Default exemptions", "flags"],
      ["restrictions", "Default restrictions", "flags"],
      ["option", "Option value (0 to 5)", "option"],
    ],
    short: [
      ["days", "Days of inactivity (0: every user)", "number"],
      ["main", "Default main level", "level"],
      ["option", "Option value (0 to 5)", "option"],
    ],
  };

  function program() {
    return state.programs.find((p) => p.name === $("program").value);
  }

  // The form's fields for the chosen program, filled from `values` (a parsed .CFG) or with the
  // defaults that take every user.
  function buildForm(values) {
    const chosen = program();
    const form = $("config-form");
    form.replaceChildren();
    for (const [key, label, kind] of kLayouts[chosen.schema]) {
      const row = element("label", undefined, "field");
      let wording = "";
      if (key === "main" && chosen.mainWording) wording = " (0: " + chosen.mainWording + ")";
      if (key === "xfer" && chosen.xferWording) wording = " (0: " + chosen.xferWording + ")";
      row.appendChild(element("span", label + wording));
      const input = element("input");
      input.name = key;
      input.id = "cfg-" + key;
      if (kind === "flags") {
        input.type = "text";
        input.maxLength = 40;
        input.placeholder = "letters A to Z, e.g. ABZ";
      } else {
        input.type = "number";
        input.step = "1";
        if (kind === "level") { input.min = "0"; input.max = "90"; }
        if (kind === "option") { input.min = "0"; input.max = "5"; }
        if (kind === "number") input.min = "0";
      }
      input.value = values && values[key] !== undefined ? values[key] : kind === "flags" ? "" : "0";
      input.addEventListener("input", configChanged);
      row.appendChild(input);
      form.appendChild(row);
    }
    $("package").textContent = chosen.package + "; reads " + chosen.files.join(", ");
    configChanged();
  }

  // The run configuration file the form makes: one value per line, DOS line ends. The program's
  // own reader takes it, with its range checks; the defaults screen shows what it made of it.
  function cfgText() {
    const lines = [];
    for (const [key, , kind] of kLayouts[program().schema]) {
      const value = $("cfg-" + key).value;
      if (kind === "flags") {
        const letters = new Set(value.toUpperCase().replace(/[^A-Z]/g, ""));
        lines.push([...letters].sort().join(""));
      } else {
        const number = /^\s*[-+]?\d+/.exec(value);
        lines.push(number ? String(parseInt(number[0], 10)) : "0");
      }
    }
    return lines.join("\r\n") + "\r\n";
  }

  // A dropped run configuration file read into the form's values the way the programs read it:
  // the line's first characters (10 for numbers, 40 for flag sets), cut at a TAB.
  function parseCfg(bytes, schema) {
    const lines = cp437(bytes).split(/\r?\n/);
    const values = {};
    kLayouts[schema].forEach(([key, , kind], n) => {
      let text = (lines[n] || "").slice(0, kind === "flags" ? 40 : 10).split("\t")[0];
      if (kind === "flags") values[key] = [...new Set(text.toUpperCase().replace(/[^A-Z]/g, ""))].sort().join("");
      else {
        const number = /^\s*[-+]?\d+/.exec(text);
        values[key] = number ? String(parseInt(number[0], 10)) : "0";
      }
    });
    return values;
  }

  function cfgName() {
    return program().name + ".CFG";
  }

  function droppedCfg() {
    const dropped = state.files.get(cfgName().toUpperCase());
    return dropped ? parseCfg(dropped.bytes, program().schema) : undefined;
  }

  function configFiles() {
    const files = inputFiles();
    files[cfgName()] = new TextEncoder().encode(cfgText());
    return files;
  }

  // The program's own check of the files, before Convert: a run that gets no Enter shows the
  // defaults and stops, and writes its fit warning, if any, to standard error.
  async function configChanged() {
    $("cfg-name").textContent = cfgName();
    $("cfg-text").textContent = cfgText();
    const serial = ++state.dryRunSerial;
    const result = await run([program().name], configFiles(), "");
    if (serial !== state.dryRunSerial) return;
    // Standard error also tells what Enter would do (the files found, where the output goes,
    // what it replaces): the box shows the rest, the warnings.
    const facts = /^[A-Z]+: (found |writes USER\.DAT and NAME\.DAT to |replaces )/;
    const warning = cp437(result.stderr).split("\n").filter((line) => !facts.test(line)).join("\n").trim();
    $("fit-warning").textContent = warning;
    $("fit-warning").hidden = warning === "";
    timings.checked = performance.now();
  }

  // ---- Files and IDENTIFY ----

  async function addFiles(fileList) {
    for (const file of fileList) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      state.files.set(file.name.toUpperCase(), { name: file.name, bytes });
    }
    const list = $("file-list");
    list.replaceChildren();
    for (const { name, bytes } of state.files.values()) list.appendChild(element("li", name + " (" + bytes.length + " bytes)"));
    await identify();
  }

  const kIdentifyRow =
    /^(\S+)\s{2,}(.*?)\s+(-?\d+)\s+(-?\d+)\s+(agrees|differs)\s+(\d+%)\s+(\d+%)\s+(\d+%)\s+(\S+)\s+(\d+ of \d+)$/;

  async function identify() {
    const result = await run(["IDENTIFY"], inputFiles(), "");
    const lines = cp437(result.stdout).split("\n");
    const rows = [];
    const verdict = [];
    for (const line of lines.slice(1)) {
      const match = kIdentifyRow.exec(line);
      if (match && verdict.length === 0) rows.push(match.slice(1));
      else if (line.trim() !== "") verdict.push(line);
    }
    fillTable($("identify-table"), ["Program", "Package", "Score", "Users", "Length", "Names", "Dates", "Sound", "Own", "Files"], rows);
    $("identify-table").hidden = rows.length === 0;
    $("verdict").textContent = verdict.join("\n");
    $("verdict").className = result.status === 0 ? "verdict fits" : "verdict";
    const named = /^Run (\S+)\.$/.exec(verdict[0] || "");
    state.identified = { best: named ? named[1] : rows.length ? rows[0][0] : null };
    $("identify-step").hidden = false;
    $("config-step").hidden = false;
    timings.identified = performance.now();
    const choice = state.identified.best || $("program").value;
    $("program").value = choice;
    buildForm(droppedCfg());
  }

  // ---- Convert ----

  function download(name, bytes, type) {
    const link = element("a", name);
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    link.id = "download-" + name.replace(/\W/g, "-").toLowerCase();
    return link;
  }

  const kUserColumns = [
    ["#", (u) => u.index + (u.sysop ? "*" : "")],
    ["Alias", (u) => u.alias],
    ["Real name", (u) => u.real_name],
    ["Level", (u) => u.level],
    ["Xfer", (u) => u.xfer_level],
    ["Last on", (u) => u.last_on_date || ""],
    ["First on", (u) => u.first_on_date || ""],
    ["Expires", (u) => u.expire_date || ""],
    ["Flags 1", (u) => u.flags1_letters],
    ["Flags 2", (u) => u.flags2_letters],
    ["Exempt", (u) => u.exemptions_letters],
    ["Restrict", (u) => u.restrictions_letters],
  ];

  async function convert() {
    const started = performance.now();
    $("convert").disabled = true;
    try {
      const password = $("sysop-password").value;
      const env = password !== "" ? { DODA_SYSOP_PASSWORD: password } : {};
      const result = await run([program().name], configFiles(), "\r", env);
      $("console").textContent = layOut(cp437(result.stdout));
      const notes = cp437(result.stderr).trim();
      $("notes").textContent = notes;
      $("notes").hidden = notes === "";
      $("result-step").hidden = false;
      const written = {};
      for (const name of ["USER.DAT", "NAME.DAT"]) if (result.files[name]) written[name] = result.files[name];
      const links = $("downloads");
      links.replaceChildren();
      if (!written["USER.DAT"]) {
        $("check").textContent = "Nothing was written (exit status " + result.status + ").";
        $("check").className = "verdict";
        $("users").replaceChildren();
        return;
      }
      const [json, csv, check] = await Promise.all([
        run(["USERDUMP", "--json"], written, ""),
        run(["USERDUMP", "--csv"], written, ""),
        run(["USERDUMP", "--check"], written, ""),
      ]);
      const users = JSON.parse(utf8(json.stdout));
      fillTable($("users"), kUserColumns.map((c) => c[0]), users.map((u) => kUserColumns.map((c) => c[1](u))));
      $("check").textContent = (check.status === 0 ? "USERDUMP --check: " : "USERDUMP --check found faults: ") +
        utf8(check.stdout).trim() + (check.stderr.length ? "\n" + utf8(check.stderr).trim() : "");
      $("check").className = check.status === 0 ? "verdict fits" : "verdict";
      links.append("Download: ", download("USER.DAT", written["USER.DAT"], "application/octet-stream"), " ",
        download("NAME.DAT", written["NAME.DAT"], "application/octet-stream"), " ",
        download("users.csv", csv.stdout, "text/csv"), " ", download("users.json", json.stdout, "application/json"));
      timings.converted = performance.now();
      timings.convertMs = timings.converted - started;
    } finally {
      $("convert").disabled = !zoneIsValid(zone());
    }
  }

  // ---- Set-up ----

  function setUpZone() {
    const own = Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
    $("browser-zone").textContent = own;
    $("zone").value = own;
    const names = typeof Intl.supportedValuesOf === "function" ? Intl.supportedValuesOf("timeZone") : [];
    const list = $("zones");
    for (const name of ["UTC", ...names]) {
      const option = element("option");
      option.value = name;
      list.appendChild(option);
    }
    $("zone").addEventListener("input", () => {
      const valid = zoneIsValid(zone());
      $("zone").classList.toggle("invalid", !valid);
      $("convert").disabled = !valid;
      if (valid && state.files.size) configChanged();
    });
  }

  function setUpFiles() {
    const drop = $("drop");
    drop.addEventListener("dragover", (event) => {
      event.preventDefault();
      drop.classList.add("over");
    });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (event) => {
      event.preventDefault();
      drop.classList.remove("over");
      addFiles(event.dataTransfer.files);
    });
    $("pick").addEventListener("change", (event) => addFiles(event.target.files));
  }

  async function start() {
    setUpZone();
    state.converter = await RaradededeConverter.load();
    const listed = await state.converter.run({ args: ["PROGRAMS"] });
    for (const line of utf8(listed.stdout).split("\n")) {
      if (!line) continue;
      const [name, pkg, schema, mainWording, xferWording, files] = line.split("\t");
      state.programs.push({ name, package: pkg, schema, mainWording, xferWording, files: files.split(" ") });
      const option = element("option", name + " (" + pkg + ")");
      option.value = name;
      $("program").appendChild(option);
    }
    $("program").addEventListener("change", () => buildForm(droppedCfg()));
    $("show-password").addEventListener("change", (event) => {
      $("sysop-password").type = event.target.checked ? "text" : "password";
    });
    $("convert").addEventListener("click", convert);
    setUpFiles();
    timings.loaded = performance.now();
    $("load-status").textContent = "Ready: the converters are loaded (" + Math.round(timings.loaded) + " ms).";
    document.body.dataset.ready = "true";
  }

  start().catch((error) => {
    $("load-status").textContent = "The converters could not be loaded: " + error;
  });
})();
