// The page as a person working on a cryptogram uses it, in headless
// Chromium against the real server: sets a letter and sees the solve keep
// it; gives two cipher letters one plain letter and sees the clash marked
// and nothing sent until it is mended; takes the second reading; reloads
// and finds the work restored from the address; asks for two hints
// without the answer showing, checks their letters, and shows the answer;
// sees the Encrypt tab's key and its puzzle check; meets the page's
// errors and advice; copies the decoding and the key; and uses it at
// phone width. Writes screenshots at 1280 and 390 px wide into FOLDER:
// solve-1280.png, hints-1280.png, encrypt-1280.png, solve-390.png,
// hints-390.png.
//
//   node workbench_test.mjs PROGRAM FOLDER
//
// Exits with status 1 on any failure, a missing browser or package
// included: this test never skips.
import assert from "node:assert/strict";
import { join } from "node:path";
import {
  decoding, kFail, kFailPlain, waitForDecoding, waitForFinish, withPage,
} from "./harness.mjs";

const [program, folder] = process.argv.slice(2);
if (!program || !folder) {
  console.error("usage: node workbench_test.mjs PROGRAM FOLDER");
  process.exit(2);
}

const kMailPlain = "THE ONLY PEOPLE WHO NEVER MAIL ARE THOSE WHO NEVER TRY.";
const kSentence = "Kind words cost nothing but mean a great deal.";
// The plain letter of each cipher letter of kFail.
const kFailKey = {};
[...kFail].forEach((c, i) => { if (/[A-Z]/.test(c)) kFailKey[c] = kFailPlain[i]; });

// Clashing known letters: one plain letter given to two cipher letters.
function clashes(known) {
  const plains = known.split(",").filter(Boolean).map((pair) => pair.split("=")[1]);
  return new Set(plains).size !== plains.length;
}

await withPage(program, async ({ url, page, problems }) => {
  const solves = [];  // the bodies of the page's solve requests, in order
  page.on("request", (r) => {
    if (r.url().endsWith("/api/solve/stream")) solves.push(JSON.parse(r.postData()));
  });
  await page.goto(url);
  const cryptogram = page.getByRole("textbox", { name: "Cryptogram" });
  const box = (cipher) => page.getByRole("textbox", { name: "plain letter for cipher " + cipher });
  const told = page.locator("#told");

  // On opening, the cryptogram box has the focus and an example for a placeholder.
  assert.equal(await page.evaluate(() => document.activeElement.id), "cryptogram");
  assert.match(await cryptogram.getAttribute("placeholder"), /^e\.g\. [A-Z]/);

  await cryptogram.fill(kFail);
  await cryptogram.press("Control+Enter");
  await waitForDecoding(page, kFailPlain);

  // Set cipher I to M: the search runs again keeping it. A letter set
  // shows in every box of its cipher letter.
  await box("I").first().press("m");
  await waitForDecoding(page, kMailPlain);
  await box("U").first().press("h");
  assert.deepEqual(await box("U").evaluateAll((boxes) => boxes.map((b) => b.value)), ["H", "H", "H", "H"]);
  await box("U").first().press("Backspace");
  await waitForDecoding(page, kMailPlain);
  assert.equal(solves.at(-1).known, "I=M");
  assert.ok((await box("I").first().getAttribute("class")).includes("set"));

  // From the keyboard: one box takes the Tab stop, the arrow keys move it,
  // and Enter keeps the letter the solver found.
  assert.equal(await page.locator("#grid input[tabindex='0']").count(), 1);
  await box("C").first().focus();
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")),
               "plain letter for cipher U");
  await page.keyboard.press("Enter");
  assert.equal(await box("U").first().inputValue(), "H");
  await waitForDecoding(page, kMailPlain);
  assert.equal(solves.at(-1).known, "I=M,U=H");
  await page.keyboard.press("Backspace");
  assert.equal(await box("U").first().inputValue(), "");
  await waitForDecoding(page, kMailPlain);

  // Cipher C set to M as well: both are marked where they stand, and
  // nothing is sent until one of them changes.
  const before = solves.length;
  await box("C").first().fill("M");
  await page.locator("#clash").waitFor();
  assert.equal(await page.locator("#clash").textContent(),
               "M is given to both C and I: change one of them. Nothing is solved until then.");
  for (const cipher of ["C", "I"]) {
    assert.ok((await box(cipher).evaluateAll((b) => b.map((x) => x.getAttribute("aria-invalid"))))
                .every((v) => v === "true"), cipher);
    assert.equal(await page.getByRole("combobox", { name: "plain letter for cipher " + cipher })
                   .getAttribute("aria-invalid"), "true");
  }
  assert.match(await page.locator("#status").textContent(), /^Not solved: /);
  assert.ok(await page.locator("#work").evaluate((w) => w.classList.contains("stale")));
  // Mended from the key: C is given T there, and the search runs again.
  await page.getByRole("combobox", { name: "plain letter for cipher C" }).selectOption("T");
  await page.locator("#clash").waitFor({ state: "hidden" });
  await waitForDecoding(page, kMailPlain);
  assert.equal(solves.length, before + 1, "one solve, after the clash was mended");
  assert.equal(solves.at(-1).known, "C=T,I=M");

  // Take the second reading: its letters become the user's, and it comes first.
  await page.getByRole("button", { name: "Clear my letters" }).click();
  await waitForDecoding(page, kFailPlain);
  const second = await page.locator("#others li .reading > span:first-child").first().textContent();
  assert.notEqual(second, kFailPlain);
  await page.getByRole("button", { name: "Use reading 2: " + second }).click();
  await waitForDecoding(page, second);
  assert.equal(await page.locator("#grid input:not(.set)").count(), 0, "every letter is the user's");

  // Reload: the cryptogram and the letters come back from the address.
  assert.match(new URL(page.url()).hash, /^#c=.+&k=/);
  await page.reload();
  await waitForDecoding(page, second);
  assert.equal(await cryptogram.inputValue(), kFail);
  assert.equal(await page.locator("#grid input:not(.set)").count(), 0);
  assert.equal(solves.at(-1).known.split(",").length, Object.keys(kFailKey).length);

  // The Copy buttons copy the decoding and the key.
  await page.getByRole("button", { name: "Copy decoding" }).click();
  await page.locator("#copied").filter({ hasText: "Copied the decoding." }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), second);
  await page.getByRole("button", { name: "Copy key" }).click();
  await page.locator("#copied").filter({ hasText: "Copied the key." }).waitFor();
  const copiedKey = (await page.evaluate(() => navigator.clipboard.readText())).split("\n");
  assert.equal(copiedKey[0], "Cipher: " + Object.keys(kFailKey).sort().join(""));

  // Hints: the decoding hides; two letters revealed, the surest first,
  // and nothing else of the answer shows.
  await page.getByRole("button", { name: "Clear my letters" }).click();
  await page.getByRole("button", { name: "Hints instead of the answer" }).click();
  assert.equal(await page.getByRole("button", { name: "Hints instead of the answer" })
                 .getAttribute("aria-pressed"), "true");
  await waitForFinish(page);
  assert.equal(solves.at(-1).known, "", "hints compare with the solver's own reading");
  const hidden = async () => {
    assert.equal(await page.locator("#grid input[placeholder]:not([placeholder=''])").count(), 0);
    assert.equal(await page.locator("#others-part").isHidden(), true);
    assert.equal(await page.locator("#confidence").isHidden(), true);
    assert.equal(await page.locator("#copy-decoding").isHidden(), true);
  };
  await hidden();
  assert.equal(await told.getAttribute("aria-live"), "polite");
  const revealed = [];
  for (let i = 0; i < 2; i++) {
    await page.getByRole("button", { name: "Reveal a letter" }).click();
    await page.waitForFunction((n) => /^Cipher [A-Z] is [A-Z]: /.test(
        document.getElementById("told").textContent) &&
        new Set([...document.querySelectorAll("#grid input.set")].map((b) => b.dataset.cipher)).size === n,
        i + 1);
    const [, cipher, plain] = /^Cipher ([A-Z]) is ([A-Z]): /.exec(await told.textContent());
    assert.equal(plain, kFailKey[cipher], await told.textContent());
    assert.ok(!revealed.includes(cipher));
    revealed.push(cipher);
    await hidden();
  }
  // G (E) occurs most often, and every reading reads it alike: it comes first.
  assert.equal(revealed[0], "G");

  // Check: a wrong letter of the user's is marked, the hints' are right.
  await box("C").first().fill("Q");
  await page.getByRole("button", { name: "Check my letters" }).click();
  await told.filter({ hasText: "2 of your 3 letters agree" }).waitFor();
  assert.equal(await told.textContent(),
               "2 of your 3 letters agree with the likeliest reading; these do not: C→Q.");
  assert.ok((await box("C").first().getAttribute("class")).includes("wrong"));
  assert.ok((await box(revealed[0]).first().getAttribute("class")).includes("right"));
  await hidden();
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(folder, "hints-1280.png"), fullPage: true });

  // The answer is one click away, and hides again.
  await page.getByRole("button", { name: "Show the answer" }).click();
  assert.equal(await box("W").first().getAttribute("placeholder"), "O");
  assert.equal(await page.locator("#others-part").isVisible(), true);
  await page.getByRole("button", { name: "Hide the answer" }).click();
  await hidden();
  await page.getByRole("button", { name: "Hints instead of the answer" }).click();
  await page.getByRole("button", { name: "Clear my letters" }).click();

  // The Example button fills in a cryptogram and solves it.
  await page.getByRole("button", { name: "Example" }).click();
  await waitForFinish(page);
  assert.notEqual(await cryptogram.inputValue(), kFail);
  assert.match(await decoding(page), /^[A-Z ,.]+$/);
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(folder, "solve-1280.png"), fullPage: true });

  // Errors take the place of the results; a share out of range is refused
  // beside its field, and nothing is sent.
  await cryptogram.fill("A".repeat(4001));
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  await page.locator("#error").filter({ hasText: "4000" }).waitFor();
  // The browser logs the answer 400; that one is expected.
  const refused = problems.findIndex((p) => p.includes("status of 400"));
  assert.ok(refused >= 0, problems.join("\n"));
  problems.splice(refused, 1);
  assert.equal(await page.locator("#work").isHidden(), true);
  await cryptogram.fill("");
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  await page.locator("#error").filter({ hasText: "Type or paste a cryptogram first." }).waitFor();
  assert.equal(await page.locator("#work").isHidden(), true);
  const sent = solves.length;
  await cryptogram.fill(kFail);
  await page.getByLabel("Words that may stay unmatched (%)").fill("150");
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  await page.locator("#skip-error").waitFor();
  assert.equal(await page.locator("#skip-error").textContent(), "Give a share from 0 to 100.");
  assert.equal(await page.getByLabel("Words that may stay unmatched (%)").getAttribute("aria-invalid"), "true");
  assert.equal(solves.length, sent, "nothing sent with a share of 150");
  await page.getByLabel("Words that may stay unmatched (%)").fill("10");
  await page.locator("#skip-error").waitFor({ state: "hidden" });

  // Advice that fits the case: a text without letters.
  await cryptogram.fill("123 456!");
  await page.getByRole("button", { name: "Solve", exact: true }).click();
  await page.locator("#status").filter({ hasText: "the text has no letters A to Z" }).waitFor();
  assert.doesNotMatch(await page.locator("#status").textContent(), /raise the share/);

  // The Encrypt tab shows the key and checks the puzzle.
  await page.getByRole("tab", { name: "Encrypt" }).click();
  await page.getByLabel("Sentence").fill(kSentence);
  await page.getByRole("button", { name: "Encrypt", exact: true }).click();
  await page.locator("#made-key li").first().waitFor();
  const made = await page.locator("#made").textContent();
  const plainLetters = [...new Set(kSentence.toUpperCase().replace(/[^A-Z]/g, ""))].sort();
  assert.equal(await page.locator("#made-key li").count(), plainLetters.length);
  for (const item of await page.locator("#made-key li").all()) {
    const [, plain, cipher] = /^([A-Z]) becomes ([A-Z])$/.exec(await item.getAttribute("aria-label"));
    const at = kSentence.toUpperCase().indexOf(plain);
    assert.equal(made[at].toUpperCase(), cipher, plain);
  }
  await page.getByRole("button", { name: "Check this puzzle" }).click();
  await page.locator("#verdict").filter({ hasText: /^The solver (reads|'s likeliest)/ }).waitFor();
  assert.match(await page.locator("#verdict").textContent(),
               /^The solver reads it as your sentence\. (Sure|A close call): .*reading \d /);
  assert.equal(await page.locator("#close-readings li").count(), 4);
  assert.equal(await page.locator("#verdict").getAttribute("aria-live"), "polite");
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(folder, "encrypt-1280.png"), fullPage: true });

  // At phone width: no sideways scrolling, a key that wraps, and every
  // control at least 44 by 44 px.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.getByRole("tab", { name: "Solve" }).click();
  await cryptogram.fill(kFail);
  await cryptogram.press("Control+Enter");
  await waitForDecoding(page, kFailPlain);
  const phone = async (name) => {
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390), name);
    const small = await page.evaluate(() =>
      [...document.querySelectorAll("button, input, select, textarea")]
        .filter((e) => e.offsetParent !== null)
        .map((e) => ({ e, r: e.getBoundingClientRect() }))
        .filter(({ r }) => r.width < 44 || r.height < 44)
        .map(({ e, r }) => (e.id || e.getAttribute("aria-label") || e.textContent) + " " +
                           r.width.toFixed(1) + "x" + r.height.toFixed(1)));
    assert.deepEqual(small, [], name);
  };
  await phone("solved");
  const rows = await page.locator("#key li").evaluateAll((items) => new Set(items.map((i) => i.offsetTop)).size);
  assert.ok(rows > 1, "the key wraps");
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(folder, "solve-390.png"), fullPage: true });
  await page.getByRole("button", { name: "Hints instead of the answer" }).click();
  await waitForFinish(page);
  await page.getByRole("button", { name: "Reveal a letter" }).click();
  await told.filter({ hasText: /^Cipher/ }).waitFor();
  await phone("hints");
  await page.screenshot({ path: join(folder, "hints-390.png"), fullPage: true });

  // No request ever carried clashing letters.
  assert.deepEqual(solves.filter((s) => clashes(s.known)), []);
});
