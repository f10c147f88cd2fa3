// Drives the program's web page in headless Chromium: starts the real
// server on a free port, solves a cryptogram, sets a letter and sees the
// page solve again with it, makes a puzzle on the Encrypt tab and solves
// it, tells a close call, solves and sets letters in the case of a
// mixed-case cryptogram, watches a long search's progress and stops it,
// solves a cryptogram in groups of five (a screenshot, SCREENSHOT), and
// stops the server; then, on a server with a sentence model, sees the page
// name the model that settled a close call.
//
//   node page_test.mjs PROGRAM SCREENSHOT.png
//
// Exits with status 1 on any failure, a missing browser or package
// included: this test never skips.
import assert from "node:assert/strict";
import { decoding, kFail, kFailPlain, waitForDecoding, withPage } from "./harness.mjs";

const [program, screenshot] = process.argv.slice(2);
if (!program || !screenshot) {
  console.error("usage: node page_test.mjs PROGRAM SCREENSHOT.png");
  process.exit(2);
}

const kSentence = "Please remember to lock the door when you leave the house.";
// A text of 1863, in the public domain, enciphered and written in groups of five.
const kGroupsPlain =
  "FOUR SCORE AND SEVEN YEARS AGO OUR FATHERS BROUGHT FORTH ON THIS CONTINENT A NEW NATION " +
  "CONCEIVED IN LIBERTY AND DEDICATED TO THE PROPOSITION THAT ALL MEN ARE CREATED EQUAL";
const kGroups = kGroupsPlain.replace(/ /g, "")
  .replace(/[A-Z]/g, (c) => "QWERTYUIOPASDFGHJKLZXCVBNM"[c.charCodeAt(0) - 65])
  .replace(/(.{5})(?=.)/g, "$1 ");

// The "Use this reading" buttons' texts: the other readings, in order.
const otherReadings = async (page) =>
  (await page.locator("#others li .reading > span:first-child").allTextContents());

await withPage(program, async ({ url, page }) => {
  await page.goto(url);
  assert.equal(await page.title(), "Quillenbrooke: solve cryptograms");
  const cryptogram = page.getByRole("textbox", { name: "Cryptogram" });

  // Type the cryptogram, solve, and see the likeliest decoding first.
  await cryptogram.fill(kFail);
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  await waitForDecoding(page, kFailPlain);
  assert.match(await page.locator("#confidence").textContent(),
               /^Sure: it is about [\d,]+ times as likely as the closest other, reading \d below\.$/);
  const others = await otherReadings(page);
  assert.equal(others.length, 4, "top 5: the first and four more");
  assert.ok(others.some((t) => t.includes("NEVER MAIL")), others.join("\n"));
  // The key lists every cipher letter of the cryptogram, with its count.
  const key = page.locator("#key li");
  assert.equal(await key.count(), new Set(kFail.replace(/[^A-Z]/g, "")).size);
  assert.equal(await key.filter({ hasText: /^\s*G/ }).locator(".count").textContent(),
               "×" + (kFail.split("G").length - 1));

  // Set the F of FAIL (cipher I) to F: the page solves again, keeping it,
  // and every reading keeps it (MAIL and JAIL are gone).
  await page.getByRole("textbox", { name: "plain letter for cipher I" }).first().press("f");
  await waitForDecoding(page, kFailPlain);
  assert.equal(await page.locator("#work-title").textContent(), "Likeliest decoding, keeping your letters");
  const at = kFail.indexOf("I");
  const kept = await otherReadings(page);
  assert.ok(kept.length > 0);
  assert.ok(kept.every((t) => t[at] === "F"), kept.join("\n"));
  // A set letter looks different from a found one, in the grid and the key.
  const setBox = page.getByRole("textbox", { name: "plain letter for cipher I" }).first();
  assert.equal(await setBox.inputValue(), "F");
  assert.match(await setBox.getAttribute("class"), /\bset\b/);
  const foundBox = page.getByRole("textbox", { name: "plain letter for cipher C" }).first();
  assert.equal(await foundBox.inputValue(), "");
  assert.equal(await foundBox.getAttribute("placeholder"), "T");
  assert.doesNotMatch(await foundBox.getAttribute("class") ?? "", /\bset\b/);
  assert.equal(await page.getByRole("combobox", { name: "plain letter for cipher I" }).inputValue(), "F");

  // The Encrypt tab makes a puzzle, and "Solve this" solves it.
  await page.getByRole("tab", { name: "Encrypt" }).click();
  await page.getByLabel("Sentence").fill(kSentence);
  await page.getByLabel("Sentence").press("Control+Enter");  // as good as the Encrypt button
  await page.waitForFunction(() => document.getElementById("made").textContent.length > 0);
  const made = await page.locator("#made").textContent();
  assert.equal(made.length, kSentence.length);
  assert.notEqual(made, kSentence.toUpperCase());
  await page.getByRole("button", { name: "Solve this" }).click();
  await waitForDecoding(page, kSentence.toUpperCase());
  assert.equal(await page.locator("#grid input.set").count(), 0, "a new puzzle starts without letters");

  // Two readings nearly as likely: the page says it is a close call.
  const kHardToFail = "DI DH CMXG IV LMDT, JEI DI DH OVXHQ KQPQX IV CMPQ IXDQG IV HEZZQQG.";
  await cryptogram.fill(kHardToFail);
  await cryptogram.press("Control+Enter");
  await page.waitForFunction(() =>
    document.getElementById("status").textContent.includes(" keys in ") &&
    document.getElementById("confidence").textContent !== "");
  assert.match(await decoding(page), /^IT IS HARD TO /);
  assert.match(await page.locator("#confidence").textContent(),
               /^A close call: reading \d is nearly as likely\. Check it below\.$/);
  // No sentence model ranked it: the page names none.
  assert.equal(await page.locator("#ranked-by").isHidden(), true);

  // A cryptogram in mixed case decodes in its case; the key stays upper case.
  const kFailMixed = "Cug wkrn egwerg duw kgmgf ijxr jfg cuwog duw kgmgf cfn.";
  const kFailMixedPlain = "The only people who never fail are those who never try.";
  await cryptogram.fill(kFailMixed);
  await cryptogram.press("Control+Enter");
  await waitForDecoding(page, kFailMixedPlain);
  assert.ok((await otherReadings(page)).includes(
      "The only people who never mail are those who never try."));
  await page.getByRole("textbox", { name: "plain letter for cipher I" }).first().fill("F");
  await waitForDecoding(page, kFailMixedPlain);
  assert.equal(await page.getByRole("textbox", { name: "plain letter for cipher I" }).first().inputValue(), "f");
  assert.equal(await page.getByRole("combobox", { name: "plain letter for cipher I" }).inputValue(), "F");

  // A long search shows its progress and likeliest decodings as it goes,
  // until Stop.
  const kLong = "ABCDE FGHIJ KLMNO PQRST";
  await cryptogram.fill(kLong);
  await cryptogram.press("Control+Enter");
  await page.waitForFunction(() =>
    document.getElementById("status").textContent.startsWith("Searching… ") &&
    [...document.querySelectorAll("#grid input")].every((b) => b.placeholder));
  await page.getByRole("button", { name: "Stop" }).click();
  await page.waitForFunction(() =>
    document.getElementById("status").textContent.startsWith("Stopped. The likeliest so far: "));
  assert.equal(await page.getByRole("button", { name: "Stop" }).isDisabled(), true);

  // A cryptogram in groups of five is read without word breaks: the
  // decoding comes with its words parted, each letter over its cipher letter.
  await cryptogram.fill(kGroups);
  assert.equal(await page.getByLabel("Word breaks").inputValue(), "auto");
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  await waitForDecoding(page, kGroupsPlain);
  assert.match(await page.locator("#status").textContent(), /^Read without word breaks: /);
  assert.equal(await page.locator("#grid .cell .cipher").first().textContent(), kGroups[0]);
  await page.mouse.move(0, 0);
  await page.screenshot({ path: screenshot, fullPage: true });
}, ["--no-sentence-model"]);

// With a sentence model, a close call that the 3-gram loses (THE WIG ...
// YET OTHERS) is settled by it, and the page says which model ordered it.
const kSentenceModel = "distilbert/distilgpt2";
const kPig = "ISO NRT, RK R FH CZI HRUIFBOC, TRYOU LU SFH FCW NZAB FCW DFXZC. " +
             "QOI ZISOAU ISRCB SRU SOFAI RU DRT.";
const kPigPlain = "THE PIG, IF I AM NOT MISTAKEN, GIVES US HAM AND PORK AND BACON. " +
                  "LET OTHERS THINK HIS HEART IS BIG.";
await withPage(program, async ({ url, page }) => {
  await page.goto(url);
  await page.getByRole("textbox", { name: "Cryptogram" }).fill(kPig);
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  await waitForDecoding(page, kPigPlain);
  assert.equal(await page.locator("#ranked-by").textContent(),
               "Ordered by the sentence model " + kSentenceModel + ", which read each reading whole.");
  assert.equal(await page.locator("#ranked-by").isVisible(), true);
}, ["--sentence-model", kSentenceModel]);
