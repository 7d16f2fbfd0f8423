#!/usr/bin/env bash
# Each folder of src/ is a layer and includes only the layers below it; the platform (the
# GTK + WebKitGTK window in window/gtk) is a layer of its own that only the programs'
# entries (main, demo) may include, and the platform's own headers (GTK, WebKit, GLib;
# libserialport; termios; inotify) appear only in the files that implement it. Prints
# every #include that breaks this and fails when there is one.
#   base < link < device;  page < window < platform (window/gtk);  commands over device
#   and window;  sim over device;  main and demo on top.
# Usage: scripts/check-layers.sh [source-folder]   (default: src)
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-src}
cd "$root"

# Every source file once (so a file with no include is still placed in a layer), then
# every #include line as "file:line:text".
{
  find . -type f \( -name '*.hpp' -o -name '*.cpp' \) | sed 's|^\./||; s|$|::|'
  grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.hpp' --include='*.cpp' . | sed 's|^\./||'
} | awk '
BEGIN {
  allowed["base"] = " base "
  allowed["link"] = " base link "
  allowed["device"] = " base link device "
  allowed["page"] = " page "
  allowed["window"] = " base page window "
  allowed["window/gtk"] = " base page window window/gtk "
  allowed["commands"] = " base link device page window commands "
  allowed["sim"] = " base link device sim "
  allowed["main"] = " base link device page window window/gtk commands main "
  allowed["demo"] = " base link device page window window/gtk commands sim demo "
  # The platform headers, and the places (file or folder prefixes) that may include them.
  header[1] = "<(gtk|gdk|webkit2|jsc|glib|gio)[/.-]|<glib-unix\\.h>"; home[1] = " window/gtk/ demo/ "
  header[2] = "<libserialport\\.h>"; home[2] = " link/port_list_libserialport.cpp "
  header[3] = "<termios\\.h>"; home[3] = " link/serial_port_posix.cpp sim/pty_pair.cpp "
  header[4] = "<sys/inotify\\.h>"; home[4] = " link/folder_watch.cpp "
  status = 0
}
function layer_of(path) {
  if (path ~ /^window\/gtk\//) return "window/gtk"
  sub(/\/.*/, "", path)
  return path
}
function at_home(file, places,    n, list, i) {
  n = split(places, list, " ")
  for (i = 1; i <= n; ++i) if (index(file, list[i]) == 1) return 1
  return 0
}
{
  colon = index($0, ":")
  file = substr($0, 1, colon - 1)
  rest = substr($0, colon + 1)
  text = substr(rest, index(rest, ":") + 1)
  layer = layer_of(file)
  if (!(layer in allowed)) {
    if (!(file in reported)) { print "src/" file ": not in a known layer"; reported[file] = 1; status = 1 }
    next
  }
  if (match(text, /#[[:space:]]*include[[:space:]]*"[a-z_]+\/[^"]*"/)) {
    path = substr(text, RSTART, RLENGTH)
    sub(/^[^"]*"/, "", path); sub(/"$/, "", path)
    if (index(allowed[layer], " " layer_of(path) " ") == 0) {
      print "src/" file ": " layer " may not include " path
      status = 1
    }
  }
  for (i = 1; i in header; ++i) {
    if (match(text, "#[[:space:]]*include[[:space:]]*(" header[i] ")") && !at_home(file, home[i])) {
      name = text; sub(/^[^<]*/, "", name); sub(/>.*/, ">", name)
      print "src/" file ": the platform'"'"'s " name " belongs to its own files"
      status = 1
    }
  }
}
END {
  if (status == 0) print "layers: every include points down, and the platform stays in its own files"
  exit status
}'
