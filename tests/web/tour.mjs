// The browser edition tried as a person would, without a VEK: the simulated VEK on a
// pseudo-terminal that Chromium lists as USB 10C4:EA60 (rig.mjs), the page served from this
// machine, Debian's Chromium opening it; the tour waits for the settings, saves them, and
// keeps a screenshot of each step. Run by scripts/try-web.sh inside a private mount and
// network namespace, as root. On a desktop (DISPLAY set) the browser's window shows.
import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { chromium } from "playwright-core";

import * as rig from "./rig.mjs";

const site = process.env.VEK_WEB_SITE;
const shots = process.env.VEK_TOUR_SCREENS;

rig.prepare();
const server = spawn("node", [path.join(import.meta.dirname, "../../scripts/serve-web.mjs"), site, "0"],
                     { stdio: ["ignore", "pipe", "inherit"] });
const origin = await new Promise((resolve) => {
  readline.createInterface({ input: server.stdout }).on("line", (line) => {
    const found = line.match(/^Open (http:\/\/127\.0\.0\.1:\d+)\/$/);
    if (found) resolve(found[1]);
  });
});
rig.grant(origin, true);
const vek = await rig.simulated_vek();
const port = rig.plug(0, vek.port);
const browser = await chromium.launch({
  executablePath: process.env.VEK_CHROMIUM || "/usr/bin/chromium",
  headless: !process.env.DISPLAY,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
let status = 0;
try {
  const page = await browser.newPage({ viewport: { width: 400, height: 540 } });
  page.on("console", (message) => console.log("console: " + message.text()));
  await page.goto(origin + "/");
  const frame = page.frameLocator("#vek-page");
  const shot = async (name) => {
    const file = path.join(shots, name + ".png");
    await page.screenshot({ path: file });
    console.log(file);
  };
  await frame.locator('body[data-state="settings"]').waitFor({ timeout: 20000 });
  await frame.locator(".version").filter({ hasText: "VEK" }).waitFor({ timeout: 20000 });
  await shot("1-settings");
  await frame.getByRole("button", { name: "Save" }).click();
  await frame.getByText("Saved!").waitFor({ timeout: 20000 });
  await shot("2-saved");
  console.log("The simulated VEK received: " + vek.frames.join(" | "));
} catch (error) {
  console.error("The tour stopped: " + error.message);
  status = 1;
} finally {
  await browser.close();
  rig.unplug(port);
  await vek.quit();
  server.kill();
}
process.exit(status);
