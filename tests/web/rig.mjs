// The machine as the browser edition's tests show it to Chromium, inside the private mount
// and network namespace that scripts/test-web.sh starts them in (nothing changes outside):
// simulated VEKs on pseudo-terminals that Chromium lists as USB serial ports, plugged in and
// out by udev's own events, and the policy that grants them to the page or not.
//
// Chromium lists udev's devices of subsystem tty whose numbers fall on a "serial" line of
// /proc/tty/drivers, opens their DEVNAME, and takes their USB identity from udev's record.
// libudev reads a device only from a folder on sysfs itself. So each port borrows a real
// sysfs folder of a virtual terminal (tty63, tty62, ...), whose uevent a written one
// covers; /sys/class/tty lists only those; /proc/tty/drivers gains a serial line for the
// pseudo-terminals; /run/udev/data holds the ports' records; /etc/chromium the policy.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

const tools = process.env.VEK_TEST_TOOLS;  // the desktop build's tests/ folder
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vek-browser-rig-"));
const kRealRun = path.join(scratch, "run");

function mount(...args) { execFileSync("mount", args); }

// Once, before Chromium first starts.
export function prepare() {
  fs.mkdirSync(kRealRun);
  mount("--bind", "/run", kRealRun);
  mount("-t", "tmpfs", "tmpfs", "/run");
  for (const entry of fs.readdirSync(kRealRun)) {
    if (entry !== "udev") fs.symlinkSync(path.join(kRealRun, entry), path.join("/run", entry));
  }
  fs.mkdirSync("/run/udev/data", { recursive: true });
  // Its presence makes libudev's monitor join udev's group, which the events go to.
  fs.writeFileSync("/run/udev/control", "");
  mount("-t", "tmpfs", "tmpfs", "/sys/class/tty");
  const drivers = path.join(scratch, "drivers");
  fs.writeFileSync(drivers, fs.readFileSync("/proc/tty/drivers", "utf8") + "vek_test_ptys         /dev/pts      136 0-1048575 serial\n");
  mount("--bind", drivers, "/proc/tty/drivers");
  const chromium = path.join(scratch, "chromium");
  fs.cpSync("/etc/chromium", chromium, { recursive: true });
  fs.mkdirSync(path.join(chromium, "policies", "managed"), { recursive: true });
  mount("--bind", chromium, "/etc/chromium");
}

// Grants the VEK's bridge to the page's origin, as an administrator's policy does, or
// nothing (each person then chooses the port).
export function grant(origin, granted) {
  const file = "/etc/chromium/policies/managed/vek-tests.json";
  if (!granted) {
    fs.rmSync(file, { force: true });
    return;
  }
  fs.writeFileSync(file, JSON.stringify({
    SerialAllowUsbDevicesForUrls: [{ devices: [{ vendor_id: 0x10c4, product_id: 0xea60 }], urls: [origin] }],
  }));
}

// A simulated VEK on a pseudo-terminal of its own (tests/tools/simulated_vek.cpp): the
// frames it receives, as lines of hex, and its unplugging.
export async function simulated_vek(options = []) {
  const child = spawn(path.join(tools, "vek_simulated_vek"), options, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const frames = [];
  const port = await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error("the simulated VEK ended: " + code)));
    lines.on("line", (line) => {
      if (line.startsWith("port=")) resolve(line.slice(5));
      if (line.startsWith("frame=")) frames.push(line.slice(6));
    });
  });
  return {
    port,
    frames,
    unplug() { child.stdin.write("unplug\n"); },
    quit() { child.stdin.end("quit\n"); return new Promise((resolve) => child.once("close", resolve)); },
  };
}

// The desktop's session over its own simulated VEK, saving `json`: the frames on its wire.
export function desktop_frames(json) {
  return execFileSync(path.join(tools, "vek_desktop_session"), [json], { encoding: "utf8" })
    .split("\n").filter((line) => line.startsWith("frame=")).map((line) => line.slice(6));
}

function event(action, properties) {
  execFileSync(path.join(tools, "vek_send_uevent"), ["ACTION=" + action, ...properties]);
}

let sequence = 1;

// The pseudo-terminal as /dev/ttyUSB<place>, USB 10C4:EA60 (or the identity given), on a
// sysfs folder of its own; with `announce`, udev's event says it came.
export function plug(place, terminal, { vendor = "10c4", product = "ea60", announce = false } = {}) {
  const number = Number(path.basename(terminal));
  const folder = `/sys/devices/virtual/tty/tty${63 - place}`;
  const uevent = path.join(scratch, `uevent-${place}`);
  const properties = [`MAJOR=136`, `MINOR=${number}`, `DEVNAME=pts/${number}`];
  fs.writeFileSync(uevent, properties.join("\n") + "\n");
  mount("--bind", uevent, path.join(folder, "uevent"));
  fs.symlinkSync(folder, `/sys/class/tty/ttyUSB${place}`);
  const identity = [
    "E:ID_BUS=usb", `E:ID_VENDOR_ID=${vendor}`, `E:ID_MODEL_ID=${product}`,
    "E:ID_MODEL_ENC=USB\\x20to\\x20UART\\x20Bridge", `E:ID_SERIAL_SHORT=000${place}`,
  ];
  fs.writeFileSync(`/run/udev/data/c136:${number}`, ["I:1", ...identity].join("\n") + "\n");
  const port = {
    place, number, folder,
    properties: [`DEVPATH=${folder.slice(4)}`, "SUBSYSTEM=tty", ...properties,
                 ...identity.map((line) => line.slice(2))],
  };
  if (announce) event("add", [...port.properties, `SEQNUM=${sequence++}`]);
  return port;
}

// Takes the port away again, as the kernel does when its device is unplugged.
export function unplug(port, { announce = false } = {}) {
  fs.rmSync(`/sys/class/tty/ttyUSB${port.place}`);
  fs.rmSync(`/run/udev/data/c136:${port.number}`);
  execFileSync("umount", [path.join(port.folder, "uevent")]);
  if (announce) event("remove", [...port.properties, `SEQNUM=${sequence++}`]);
}
