#!/usr/bin/env bash
# Runs a program where the serial-port listing shows one USB-serial bridge, /dev/ttyUSB9
# with USB identity 10c4:ea60, which is really the given pseudo-terminal. Everything is
# made inside a private mount namespace, so the rest of the system sees none of it.
#
# usage (as root): unshare --mount --propagation private bash fake_usb_port.sh SCRATCH PTY PROGRAM [ARG]...
#   SCRATCH: an empty folder, only mounted on inside the namespace
#   PTY:     the pseudo-terminal's path, e.g. /dev/pts/7
set -euo pipefail
scratch=$1
pty=$2
shift 2

mount -t tmpfs bench-fake-usb "$scratch"

# The device tree as the kernel shows a USB-serial adapter: the port under its USB
# interface, under the USB device that carries the identity.
usb=$scratch/devices/pci0000:00/0000:00:14.0/usb1/1-9
port=$usb/1-9:1.0/ttyUSB9
mkdir -p "$port/tty/ttyUSB9"
ln -s ../../../ttyUSB9 "$port/tty/ttyUSB9/device"
echo 10c4 >"$usb/idVendor"
echo ea60 >"$usb/idProduct"
echo 1 >"$usb/busnum"
echo 9 >"$usb/devnum"
mount -t tmpfs bench-fake-tty /sys/class/tty
ln -s "$port/tty/ttyUSB9" /sys/class/tty/ttyUSB9

# /dev gets a fresh folder of links to the real entries, plus the new port (in place of
# any ttyUSB9 that the real /dev may hold).
mkdir "$scratch/dev"
mount --rbind /dev "$scratch/dev"
mount -t tmpfs bench-fake-dev /dev
for entry in "$scratch"/dev/* "$scratch"/dev/.[!.]*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  [ "${entry##*/}" != ttyUSB9 ] || continue
  ln -s "$entry" "/dev/${entry##*/}"
done
ln -s "$scratch/dev/${pty#/dev/}" /dev/ttyUSB9

exec "$@"
