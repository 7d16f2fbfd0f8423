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

declare -A allowed=(
  [base]="base"
  [link]="base link"
  [device]="base link device"
  [page]="page"
  [window]="base page window"
  [window/gtk]="base page window window/gtk"
  [commands]="base link device page window commands"
  [sim]="base link device sim"
  [main]="base link device page window window/gtk commands main"
  [demo]="base link device page window window/gtk commands sim demo"
)

# The platform's headers, and where they may be included (paths under src/).
declare -A platform_headers=(
  ['<(gtk|gdk|webkit2|jsc|glib|gio)[/.-]|<glib-unix\.h>']="window/gtk/ demo/"
  ['<libserialport\.h>']="link/port_list_libserialport.cpp"
  ['<termios\.h>']="link/serial_port_posix.cpp sim/pty_pair.cpp"
  ['<sys/inotify\.h>']="link/folder_watch.cpp"
)

# The layer a file belongs to: window/gtk is its own, everything else is its folder.
layer_of() {
  case "$1" in
    window/gtk/*) echo window/gtk ;;
    *) echo "${1%%/*}" ;;
  esac
}

status=0
while IFS= read -r file; do
  layer=$(layer_of "$file")
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "src/$file: not in a known layer"
    status=1
    continue
  fi
  while IFS= read -r include; do
    path=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$include")
    included=$(layer_of "$path")
    case " ${allowed[$layer]} " in
      *" $included "*) ;;
      *) echo "src/$file: $layer may not include $path"; status=1 ;;
    esac
  done < <(grep -E '^\s*#\s*include "[a-z_]+/' "$file" || true)
  for pattern in "${!platform_headers[@]}"; do
    while IFS= read -r include; do
      permitted=0
      for place in ${platform_headers[$pattern]}; do
        case "$file" in "$place"*) permitted=1 ;; esac
      done
      if [ "$permitted" -eq 0 ]; then
        echo "src/$file: the platform's $(sed -E 's/.*(<[^>]+>).*/\1/' <<<"$include") belongs to its own files"
        status=1
      fi
    done < <(grep -E "^\s*#\s*include $pattern" "$file" || true)
  done
done < <(find . -type f \( -name '*.hpp' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

[ "$status" -eq 0 ] && echo "layers: every include points down, and the platform stays in its own files"
exit "$status"
