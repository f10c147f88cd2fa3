// Drives the program's web page in headless Chromium: starts the real
// server on a free port, solves a cryptogram, pins a letter and sees the
// page solve again with it, saves a screenshot of the solved page, makes a
// puzzle on the Encrypt tab and solves it, solves and pins in the case of a
// mixed-case cryptogram, watches a long search's progress and stops it,
// solves a cryptogram in groups of five (a second screenshot,
// SCREENSHOT-groups.png), and stops the server.
//
//   node page_test.mjs PROGRAM SCREENSHOT.png
//
// Exits with status 1 on any failure, a missing browser or package
// included: this test never skips.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const [program, screenshot] = process.argv.slice(2);
if (!program || !screenshot) {
  console.error("usage: node page_test.mjs PROGRAM SCREENSHOT.png");
  process.exit(2);
}

const kFail = "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.";
const kFailPlain = "THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY.";
const kSentence = "Please remember to lock the door when you leave the house.";
// A text of 1863, in the public domain, enciphered and written in groups of five.
const kGroupsPlain =
  "FOUR SCORE AND SEVEN YEARS AGO OUR FATHERS BROUGHT FORTH ON THIS CONTINENT A NEW NATION " +
  "CONCEIVED IN LIBERTY AND DEDICATED TO THE PROPOSITION THAT ALL MEN ARE CREATED EQUAL";
const kGroups = kGroupsPlain.replace(/ /g, "")
  .replace(/[A-Z]/g, (c) => "QWERTYUIOPASDFGHJKLZXCVBNM"[c.charCodeAt(0) - 65])
  .replace(/(.{5})(?=.)/g, "$1 ");
// A sanitized build loads and searches slowly; nothing here is timed.
const kWait = 120_000;

// Starts `quillenbrooke serve --port 0` and resolves with its address.
function startServer(folder) {
  const server = spawn(program, ["serve", "--port", "0"], {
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

const folder = mkdtempSync(join(tmpdir(), "qb-browser-"));
const { server, exited, address } = startServer(folder);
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
    viewport: { width: 1000, height: 900 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(kWait);
  const problems = [];
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("console", (m) => m.type() === "error" && problems.push("console: " + m.text()));

  await page.goto(url);
  assert.equal(await page.title(), "Quillenbrooke: solve cryptograms");

  // Type the cryptogram, solve, and see the likeliest decoding first.
  await page.getByRole("textbox", { name: "Cryptogram" }).fill(kFail);
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  const best = page.locator("#best");
  await page.waitForFunction(
    (plain) => document.getElementById("best")?.getAttribute("aria-label") === plain &&
               document.getElementById("status").textContent.includes(" keys in "),
    kFailPlain);
  assert.equal(await page.locator("#confidence").textContent(),
               "Sure: no other reading comes close.");
  const others = await page.locator("#others li").allTextContents();
  assert.equal(others.length, 4, "top 5: the first and four more");
  assert.ok(others.some((t) => t.includes("NEVER MAIL")), others.join("\n"));
  const keyTable = await page.locator("#key").innerText();
  assert.match(keyTable, /Cipher/);

  // Pin the F of FAIL (cipher I): the page solves again, keeping it.
  await best.getByRole("button", { name: "F, cipher I, pin it" }).click();
  await page.waitForFunction(() =>
    document.getElementById("results-title").textContent.endsWith("keeping I→F") &&
    document.getElementById("status").textContent.includes(" keys in "));
  assert.equal(await best.getAttribute("aria-label"), kFailPlain);
  const pins = page.locator("#pin-list li");
  assert.equal(await pins.count(), 1);
  assert.match(await pins.first().innerText(), /^I → F/);
  await pins.first().getByRole("button", { name: "Unpin I as F" }).waitFor();
  const pinnedOthers = await page.locator("#others li").allTextContents();
  // Every decoding keeps the pinned letter: MAIL and JAIL are gone.
  const at = kFail.indexOf("I");
  assert.ok(pinnedOthers.length > 0);
  assert.ok(pinnedOthers.every((t) => t[at] === "F"), pinnedOthers.join("\n"));
  await best.getByRole("button", { name: "F, cipher I, pinned" }).first().waitFor();

  await page.mouse.move(0, 0);  // no hover left on the picture
  await page.screenshot({ path: screenshot, fullPage: true });

  // The Encrypt tab makes a puzzle, and "Solve this" solves it.
  await page.getByRole("tab", { name: "Encrypt" }).click();
  await page.getByLabel("Sentence").fill(kSentence);
  await page.getByLabel("Sentence").press("Control+Enter");  // as good as the Encrypt button
  const made = page.locator("#made");
  await page.waitForFunction(() => document.getElementById("made").textContent.length > 0);
  const cryptogram = await made.textContent();
  assert.equal(cryptogram.length, kSentence.length);
  assert.notEqual(cryptogram, kSentence.toUpperCase());
  await page.getByRole("button", { name: "Solve this" }).click();
  await page.waitForFunction(
    (plain) => document.getElementById("best")?.getAttribute("aria-label") === plain &&
               document.getElementById("status").textContent.includes(" keys in "),
    kSentence.toUpperCase());
  assert.equal(await page.locator("#pin-list li").count(), 0, "a new puzzle starts without pins");

  // Two readings nearly as likely: the page says it is a close call.
  const kHardToFail = "DI DH CMXG IV LMDT, JEI DI DH OVXHQ KQPQX IV CMPQ IXDQG IV HEZZQQG.";
  await page.getByRole("textbox", { name: "Cryptogram" }).fill(kHardToFail);
  await page.getByRole("textbox", { name: "Cryptogram" }).press("Control+Enter");
  await page.waitForFunction(() =>
    document.getElementById("results-title").textContent === "Likeliest decoding" &&
    document.getElementById("status").textContent.includes(" keys in ") &&
    document.getElementById("best")?.getAttribute("aria-label")?.startsWith("IT IS HARD TO "));
  assert.match(await page.locator("#confidence").textContent(), /^A close call: two readings/);

  // A cryptogram in mixed case decodes in its case; pins and the key stay
  // upper case.
  const kFailMixed = "Cug wkrn egwerg duw kgmgf ijxr jfg cuwog duw kgmgf cfn.";
  const kFailMixedPlain = "The only people who never fail are those who never try.";
  await page.getByRole("textbox", { name: "Cryptogram" }).fill(kFailMixed);
  await page.getByRole("textbox", { name: "Cryptogram" }).press("Control+Enter");
  await page.waitForFunction(
    (plain) => document.getElementById("best")?.getAttribute("aria-label") === plain &&
               document.getElementById("status").textContent.includes(" keys in "),
    kFailMixedPlain);
  assert.ok((await page.locator("#others li").allTextContents()).includes(
      "The only people who never mail are those who never try."));
  await best.getByRole("button", { name: "T, cipher C, pin it" }).first().waitFor();
  await best.getByRole("button", { name: "f, cipher i, pin it" }).click();
  await page.waitForFunction(() =>
    document.getElementById("results-title").textContent.endsWith("keeping I→F") &&
    document.getElementById("status").textContent.includes(" keys in "));
  assert.equal(await best.getAttribute("aria-label"), kFailMixedPlain);
  assert.match(await page.locator("#pin-list li").first().innerText(), /^I → F/);
  await best.getByRole("button", { name: "f, cipher i, pinned" }).first().waitFor();
  const keyLetters = await page.locator("#key-plain td").allTextContents();
  assert.ok(keyLetters.length > 0 && keyLetters.every((c) => /^[A-Z?]$/.test(c)),
            keyLetters.join(" "));

  // A long search shows its progress and likeliest decodings as it goes,
  // until Stop.
  const kLong = "ABCDE FGHIJ KLMNO PQRST";
  await page.getByRole("textbox", { name: "Cryptogram" }).fill(kLong);
  await page.getByRole("textbox", { name: "Cryptogram" }).press("Control+Enter");
  await page.waitForFunction((length) =>
    document.getElementById("status").textContent.startsWith("Searching… ") &&
    document.getElementById("best")?.getAttribute("aria-label")?.length === length, kLong.length);
  await page.getByRole("button", { name: "Stop" }).click();
  await page.waitForFunction(() =>
    document.getElementById("status").textContent.startsWith("Stopped. The likeliest so far: "));
  assert.equal(await page.getByRole("button", { name: "Stop" }).isDisabled(), true);

  // A cryptogram in groups of five is read without word breaks: the
  // decoding comes with its words parted, each letter over its cipher letter.
  await page.getByRole("textbox", { name: "Cryptogram" }).fill(kGroups);
  assert.equal(await page.getByLabel("Word breaks").inputValue(), "auto");
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  await page.waitForFunction(
    (plain) => document.getElementById("best")?.getAttribute("aria-label") === plain &&
               document.getElementById("status").textContent.includes(" climbs in "),
    kGroupsPlain);
  assert.match(await page.locator("#status").textContent(), /^Read without word breaks: /);
  await best.getByRole("button", { name: "F, cipher " + kGroups[0] + ", pin it" }).first().waitFor();
  await page.mouse.move(0, 0);
  await page.screenshot({ path: screenshot.replace(/\.png$/, "") + "-groups.png", fullPage: true });

  assert.deepEqual(problems, []);
  await context.close();
  context = undefined;

  // A stop by SIGTERM is clean.
  server.kill("SIGTERM");
  const end = await exited;
  assert.deepEqual(end, { code: 0, signal: null });
  console.log("browser test passed; screenshot: " + screenshot);
} catch (e) {
  console.error(e);
  process.exitCode = 1;
} finally {
  if (context) await context.close().catch(() => {});
  if (server.exitCode === null && server.signalCode === null) server.kill("SIGKILL");
  rmSync(folder, { recursive: true, force: true });
}
