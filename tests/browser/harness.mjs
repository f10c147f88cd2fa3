// What the browser tests share: the real server on a free port, headless
// Chromium, and waits for what the page reports.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

// A sanitized build loads and searches slowly; nothing here is timed.
export const kWait = 120_000;

// A cryptogram whose likeliest readings differ in one letter (FAIL, MAIL, JAIL).
export const kFail = "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.";
export const kFailPlain = "THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY.";

// Starts `quillenbrooke serve --port 0 OPTIONS...` in `folder` and resolves with its address.
function startServer(program, folder, options) {
  const server = spawn(program, ["serve", "--port", "0", ...options], {
    cwd: folder,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise((resolve) => server.on("exit", (code, signal) => resolve({ code, signal })));
  const address = new Promise((resolve, reject) => {
    let out = "";
    server.stdout.setEncoding("utf8");
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const match = out.match(/^Serving on (http:\/\/127\.0\.0\.1:\d+\/)$/m);
      if (match) resolve(match[1]);
    });
    server.on("error", reject);
    exited.then(({ code }) => reject(new Error("the server ended first, status " + code + ": " + out)));
  });
  return { server, exited, address };
}

// Runs `body({url, context, page, problems})` against a fresh server
// (started with `options`) and browser, then stops the server by SIGTERM
// and checks that it ended cleanly and that the page logged no error. Sets
// the exit status: 1 on any failure, a missing browser or package included.
export async function withPage(program, body, options = []) {
  const folder = mkdtempSync(join(tmpdir(), "qb-browser-"));
  const { server, exited, address } = startServer(program, folder, options);
  let context;
  try {
    const url = await address;
    context = await chromium.launchPersistentContext(join(folder, "profile"), {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: [
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
      ],
      viewport: { width: 1280, height: 900 },
    });
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
    const page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(kWait);
    const problems = [];
    page.on("pageerror", (e) => problems.push("page error: " + e.message));
    page.on("console", (m) => m.type() === "error" && problems.push("console: " + m.text()));
    await body({ url, context, page, problems });
    assert.deepEqual(problems, []);
    await context.close();
    context = undefined;

    // A stop by SIGTERM is clean.
    server.kill("SIGTERM");
    assert.deepEqual(await exited, { code: 0, signal: null });
    console.log("browser test passed");
  } catch (e) {
    console.error(e);
    process.exitCode = 1;
  } finally {
    if (context) await context.close().catch(() => {});
    if (server.exitCode === null && server.signalCode === null) server.kill("SIGKILL");
    rmSync(folder, { recursive: true, force: true });
  }
}

// The grid as the page draws it: each box's letter (the user's, else the
// solver's shown as its placeholder, "_" for none), words parted by spaces,
// and whether the last search has finished with its decodings drawn. Given
// `want`, whether the grid reads so and the search has finished. Runs in
// the page, so it holds all it needs.
function gridState(want) {
  const text = [...document.querySelectorAll("#grid .word")].map((word) =>
    [...word.querySelectorAll(".cell")].map((cell) => {
      const box = cell.querySelector("input");
      return box ? box.value || box.placeholder || "_" : cell.textContent;
    }).join("")).join(" ");
  const done = /( keys?| climbs?) in /.test(document.getElementById("status").textContent) &&
               !document.getElementById("work").classList.contains("stale");
  return want === undefined ? { text, done } : text === want && done;
}

// The grid's text.
export const decoding = async (page) => (await page.evaluate(gridState)).text;

// Waits until the grid reads `plain` and its search has finished.
export const waitForDecoding = (page, plain) => page.waitForFunction(gridState, plain);

// Waits until the last search has finished.
export const waitForFinish = (page) => page.waitForFunction(() =>
  /( keys?| climbs?) in /.test(document.getElementById("status").textContent) &&
  !document.getElementById("work").classList.contains("stale"));
