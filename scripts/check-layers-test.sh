#!/usr/bin/env bash
# The layer check itself, tested: on a copy of src/ it passes as the tree stands (with the
# table of docs/design.md), and each of these includes, put where it does not belong,
# makes it fail and name it; a design document without the table fails the check too.
set -euo pipefail
cd "$(dirname "$0")/.."
copy=$(mktemp -d /tmp/vek-layers.XXXXXX)
trap 'rm -rf "$copy"' EXIT

failures=0
check() {
  local what=$1 file=$2 line=$3 expected=$4
  rm -rf "$copy/src"
  cp -r src "$copy/src"
  printf '%s\n' "$line" >>"$copy/src/$file"
  local output status=0
  output=$(bash scripts/check-layers.sh "$copy/src") || status=$?
  if [ "$status" -eq 0 ] || ! grep -qF "$expected" <<<"$output"; then
    echo "FAIL: $what: the check said (status $status): $output" >&2
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

cp -r src "$copy/src"
if ! bash scripts/check-layers.sh "$copy/src" >/dev/null; then
  echo "FAIL: the check rejects the tree as it stands" >&2
  exit 1
fi
check "the GTK window included by the handlers" commands/command.cpp '#include "window/gtk/webview_window.hpp"' \
  'src/commands/command.cpp: commands may not include window/gtk/webview_window.hpp'
check "GTK itself included by the handlers" commands/command.cpp '#include <gtk/gtk.h>' \
  "src/commands/command.cpp: the platform's <gtk/gtk.h> belongs to its own files"
check "the GTK window included by the window interface" window/window.hpp '#include "window/gtk/post_queue.hpp"' \
  'src/window/window.hpp: window may not include window/gtk/post_queue.hpp'
check "libserialport outside its port list" device/discovery.cpp '#include <libserialport.h>' \
  "src/device/discovery.cpp: the platform's <libserialport.h> belongs to its own files"
check "an include that reaches up" link/message.cpp '#include "device/device.hpp"' \
  'src/link/message.cpp: link may not include device/device.hpp'
check "the system's ports reaching up into the device" ports/system_devices.cpp '#include "device/discovery.hpp"' \
  'src/ports/system_devices.cpp: ports may not include device/discovery.hpp'
check "the system's ports reaching up into the handlers" ports/port_list.hpp '#include "commands/app_state.hpp"' \
  'src/ports/port_list.hpp: ports may not include commands/app_state.hpp'
check "the wire reaching sideways into the system's ports" link/device_worker.cpp '#include "ports/port_list.hpp"' \
  'src/link/device_worker.cpp: link may not include ports/port_list.hpp'
check "the window reaching into the application's page" window/window.hpp '#include "page/page_text.hpp"' \
  'src/window/window.hpp: window may not include page/page_text.hpp'

printf 'no table here\n' >"$copy/design.md"
if bash scripts/check-layers.sh src "$copy/design.md" >/dev/null 2>&1; then
  echo "FAIL: the check passed without a table of layers" >&2
  failures=$((failures + 1))
else
  echo "ok: no table of layers, no pass"
fi

[ "$failures" -eq 0 ]
