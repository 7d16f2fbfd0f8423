#!/usr/bin/env bash
# Each folder of src/ is a layer and includes only the layers that its row of the table in
# docs/design.md names (the table is read from there: it is written nowhere else); and the
# platform's own headers (GTK, WebKit, GLib; libserialport; termios; inotify; emscripten) appear only
# in the files that implement them. Prints every #include that breaks this and fails
# when there is one.
# Usage: scripts/check-layers.sh [source-folder] [design-document]
#   (defaults: src, docs/design.md)
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-src}
design=${2:-docs/design.md}

# The rows after the "<!-- layers" marker, up to the first line that is not a table row:
# "layer|may include ...". The header and its rule are skipped.
table=$(awk '
  /^<!-- layers/ { inside = 1; next }
  inside && !/^\|/ { if (rows) exit; next }
  inside {
    split($0, cell, "|")
    name = cell[2]; allowed = cell[3]
    gsub(/[` ]/, "", name); gsub(/^ +| +$/, "", allowed)
    if (name == "Layer" || name ~ /^-+$/) next
    print name "|" allowed
    rows = 1
  }' "$design")
if [ -z "$table" ]; then
  echo "$design has no table of layers after its <!-- layers --> marker" >&2
  exit 2
fi

cd "$root"
# Every source file once (so a file with no include is still placed in a layer), then
# every #include line as "file:line:text".
{
  find . -type f \( -name '*.hpp' -o -name '*.cpp' \) | sed 's|^\./||; s|$|::|'
  grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.hpp' --include='*.cpp' . | sed 's|^\./||'
} | awk -v table="$table" '
BEGIN {
  n = split(table, rows, "\n")
  for (i = 1; i <= n; ++i) {
    split(rows[i], cell, "|")
    allowed[cell[1]] = " " cell[2] " "
  }
  # The platform headers, and the places (file or folder prefixes) that may include them.
  header[1] = "<(gtk|gdk|webkit2|jsc|glib|gio)[/.-]|<glib-unix\\.h>"; home[1] = " window/gtk/ demo/ "
  header[2] = "<libserialport\\.h>"; home[2] = " ports/port_list_libserialport.cpp "
  header[3] = "<termios\\.h>"; home[3] = " link/serial_port_posix.cpp sim/pty_pair.cpp "
  header[4] = "<sys/inotify\\.h>"; home[4] = " ports/folder_watch.cpp ports/port_users.cpp sim/pty_pair.cpp "
  header[5] = "<emscripten[/.]"; home[5] = " web/platform/ "
  status = 0
}
# A folder inside the folder of a layer is a layer of its own where the table has its row
# (window/gtk, web/platform).
function layer_of(path,    parts) {
  if (split(path, parts, "/") >= 3 && ((parts[1] "/" parts[2]) in allowed)) return parts[1] "/" parts[2]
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
