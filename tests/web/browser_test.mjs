// The browser edition in a real Chromium (Debian's, headless, driven by playwright-core,
// which downloads no browser), served from this machine, against the simulated VEK on a
// pseudo-terminal that Chromium lists as a USB serial port (rig.mjs). Run by
// scripts/test-web.sh inside a private mount and network namespace, as root.
//
// Every case shares its steps: the VEKs plugged in, the policy that grants them (or none),
// a fresh browser opening the page, then what the case does and checks in the page.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";

import * as rig from "./rig.mjs";

const site = process.env.VEK_WEB_SITE;
const kWait = 20000;
const kSaveJson = JSON.stringify({ firing_mode: 1, wifi_mode: 0, name: "" });

let server;
let origin;

before(async () => {
  rig.prepare();
  server = spawn("node", [path.join(import.meta.dirname, "../../scripts/serve-web.mjs"), site, "0"],
                 { stdio: ["ignore", "pipe", "inherit"] });
  origin = await new Promise((resolve) => {
    readline.createInterface({ input: server.stdout }).on("line", (line) => {
      const found = line.match(/^Open (http:\/\/127\.0\.0\.1:\d+)\/$/);
      if (found) resolve(found[1]);
    });
  });
});

after(() => server.kill());

// A fresh Chromium on the page, in the browser's language given; the frame that holds the
// utility's page, and what the browser's console said.
async function open_page(locale = "en-US") {
  const browser = await chromium.launch({
    executablePath: process.env.VEK_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  const page = await browser.newPage({ locale });
  const console_lines = [];
  page.on("console", (message) => console_lines.push(message.text()));
  page.on("pageerror", (error) => console_lines.push("page error: " + error.message));
  await page.goto(origin + "/");
  const frame = page.frameLocator("#vek-page");
  await page.waitForFunction(() => {
    const inner = document.getElementById("vek-page").contentWindow;
    return inner !== null && inner.vek !== undefined;
  }, null, { timeout: kWait });
  const inner = page.frames().find((candidate) => candidate !== page.mainFrame());
  return { browser, page, frame, inner, console_lines };
}

function state_is(inner, state) {
  return inner.waitForFunction((wanted) => document.body.dataset.state === wanted, state, { timeout: kWait });
}

// A case: the VEKs to plug in (options for each), whether the policy grants them, and what
// it does in the page (in the browser's language given).
async function run_case(boards, granted, steps, locale = undefined) {
  rig.grant(origin, granted);
  const veks = [];
  const ports = [];
  for (const [place, options] of boards.entries()) {
    const vek = await rig.simulated_vek(options);
    veks.push(vek);
    ports.push(rig.plug(place, vek.port));
  }
  const opened = await open_page(locale);
  try {
    await steps({ ...opened, veks, ports });
  } catch (error) {
    error.message += "\nThe browser's console:\n" + opened.console_lines.join("\n");
    throw error;
  } finally {
    await opened.browser.close();
    for (const port of ports) {
      if (port.plugged !== false) rig.unplug(port);
    }
    for (const vek of veks) await vek.quit();
  }
}

test("found, read and saved: the desktop's frames on the wire, and \"Saved!\"", () =>
  run_case([[]], true, async ({ frame, inner, veks }) => {
    await state_is(inner, "settings");
    assert.equal(await frame.locator(".version").textContent(), "VEK 2.1.0");
    assert.equal(await frame.locator(".firing").inputValue(), "1");
    // The focus goes to the firing mode list once the version has been said, and the
    // keyboard goes round the pane's controls by their names, as on the desktop.
    await inner.waitForFunction(() => document.activeElement === document.querySelector(".firing"), null,
                                { timeout: kWait });
    const focused_name = () => inner.evaluate(() => {
      const focused = document.activeElement;
      return focused.labels && focused.labels.length > 0 ? focused.labels[0].textContent : focused.textContent;
    });
    const named = [await focused_name()];
    for (let i = 0; i < 3; ++i) {
      await inner.page().keyboard.press("Tab");
      named.push(await focused_name());
    }
    assert.deepEqual(named, ["Firing mode:", "Save", "Close", "Firing mode:"]);
    await frame.getByRole("button", { name: "Save" }).click();
    await frame.getByText("Saved!").waitFor({ timeout: kWait });
    assert.deepEqual(veks[0].frames, rig.desktop_frames(kSaveJson));
  }));

test("a VEK that never answers its settings: the page asks again, then says what to do", () =>
  run_case([["--no-settings"]], true, async ({ frame, inner }) => {
    await state_is(inner, "reading");
    await frame.getByText("The VEK is not answering.", { exact: false }).waitFor({ timeout: kWait });
    assert.equal(await inner.evaluate(() => document.body.dataset.state), "reading");
  }));

test("a hostile version text is shown as text and runs nothing", () => {
  const hostile = "VEK 1\"); window.__pwned = 1; (\"</script><img src=x onerror=\"window.__pwned=1\">\u2028x";
  return run_case([["--version", hostile]], true, async ({ frame, inner }) => {
    await state_is(inner, "settings");
    await inner.waitForFunction(() => document.querySelector(".version").textContent.length > 0, null, { timeout: kWait });
    assert.equal(await frame.locator(".version").textContent(), hostile);
    await inner.waitForTimeout(300);  // an image's error handler would have run by now
    assert.equal(await inner.evaluate(() => typeof window.__pwned), "undefined");
    assert.equal(await frame.locator(".version img").count(), 0);
  });
});

test("a board that answers otherwise beside a VEK: the VEK is found, the board let go", () =>
  run_case([["--version", "BOOTLOADER 1.0"], []], true, async ({ frame, inner, veks }) => {
    await state_is(inner, "settings");
    assert.equal(await frame.locator(".version").textContent(), "VEK 2.1.0");
    assert.deepEqual(veks[0].frames, ["03 00 01"], "the board heard anything but the identification");
  }));

test("unplugged and plugged in again: the page searches, then finds the VEK anew", () =>
  run_case([[]], true, async ({ frame, inner, veks, ports }) => {
    await state_is(inner, "settings");
    veks[0].unplug();
    rig.unplug(ports[0], { announce: true });
    ports[0].plugged = false;
    await state_is(inner, "gone");
    await frame.getByText("VEK disconnected. Searching for VEK...").waitFor({ timeout: kWait });
    const again = await rig.simulated_vek(["--version", "VEK 2.1.1"]);
    veks.push(again);
    ports.push(rig.plug(1, again.port, { announce: true }));
    await state_is(inner, "settings");
    await inner.waitForFunction(() => document.querySelector(".version").textContent === "VEK 2.1.1", null,
                                { timeout: kWait });
  }));

test("nothing granted: \"Choose VEK...\" opens the browser's chooser with the bridge's identity", () =>
  run_case([[]], false, async ({ page, frame, inner }) => {
    const choose = frame.getByRole("button", { name: "Choose VEK..." });
    await choose.waitFor({ timeout: kWait });
    // What the page asks of the browser's chooser, passed on to it.
    await page.evaluate(() => {
      const request = navigator.serial.requestPort.bind(navigator.serial);
      window.asked = [];
      navigator.serial.requestPort = (options) => {
        window.asked.push(options);
        return request(options);
      };
    });
    // From the keyboard: Tab to the button, Enter presses it.
    for (let i = 0; i < 4 && !(await inner.evaluate(() => document.activeElement.dataset.action === "choose_port")); ++i) {
      await page.keyboard.press("Tab");
    }
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.asked.length === 1, null, { timeout: kWait });
    assert.deepEqual(await page.evaluate(() => window.asked[0]),
                     { filters: [{ usbVendorId: 0x10c4, usbProductId: 0xea60 }] });
    // Nobody chose: the page goes on searching, the button still offered.
    assert.equal(await inner.evaluate(() => document.body.dataset.state), "searching");
    assert.ok(await choose.isVisible());
  }));

test("in the browser's language: the sentences of po/ and the document's language", () =>
  run_case([[]], true, async ({ page, frame, inner }) => {
    await state_is(inner, "settings");
    assert.equal(await inner.evaluate(() => document.documentElement.lang), "de");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "de");
    await frame.getByRole("button", { name: "Speichern" }).click();
    await frame.getByText("Gespeichert!").waitFor({ timeout: kWait });
    assert.equal(await frame.locator("label[for=firing-mode]").textContent(), "Auslösemodus:");
  }, "de-DE"));
