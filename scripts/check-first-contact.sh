#!/usr/bin/env bash
# Runs the README's first command exactly as it is written, the way a newcomer meets it:
# no display, and a tree with no earlier build. Fails unless the command exits with 0,
# prints the six screenshots' paths, and each of them is a 320 by 480 picture of the
# window with something in it, written by this run.
#
# In a tree without build/ (CI's clean clone) the command runs right here, so whatever
# it starts can only be what it has just built. In a tree that has a build/ already, a
# stale program there could pass for a fresh one: the command then runs in a fresh clone
# of HEAD instead.
#
# Installs only what the README's command installs for itself, until the command has run:
# the tools that look at the pictures come afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

readme_command=$(awk '/^    [^ ]/ { sub(/^    /, ""); sub(/[[:space:]]+#.*$/, ""); print; exit }' README.md)
if [ -z "$readme_command" ]; then
  echo "FAIL: the README opens with no command" >&2
  exit 1
fi

tree=$PWD
if [ -e build ]; then
  scratch=$(mktemp -d /tmp/vek-first-contact.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
  git clone --quiet "$PWD" "$scratch/clone"
  tree=$scratch/clone
  echo "first contact: build/ exists here, so in a fresh clone of HEAD: $tree"
fi

log=$(mktemp /tmp/vek-first-contact-log.XXXXXX)
started=$(date +%s)
echo "first contact: $readme_command"
status=0
(cd "$tree" && env -u DISPLAY -u WAYLAND_DISPLAY bash -c "$readme_command") >"$log" 2>&1 || status=$?

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  fail "'$readme_command' exited with status $status"
fi

mapfile -t screens < <(grep -E '\.png$' "$log" || true)
expected=(1-searching 2-connecting 3-reading-settings 4-settings 5-saved 6-accelerometer-test)
if [ "${#screens[@]}" -ne "${#expected[@]}" ]; then
  fail "printed ${#screens[@]} screenshot paths, not ${#expected[@]}: ${screens[*]:-none}"
fi

# The demo that ran is the one this run built, where the README says the program is.
demo=$tree/build/vek-demo
if [ ! -x "$demo" ]; then
  fail "no $demo after the command"
elif [ "$(stat -c %Y "$demo")" -lt "$started" ]; then
  fail "$demo is older than this run"
fi

bash scripts/install-deps.sh test >/dev/null
for i in "${!expected[@]}"; do
  want="$tree/build/demo-screens/${expected[$i]}.png"
  got=${screens[$i]:-}
  if [ "$got" != "$want" ]; then
    fail "screenshot $((i + 1)) is '$got', expected $want"
    continue
  fi
  if [ ! -f "$got" ] || [ "$(stat -c %Y "$got")" -lt "$started" ]; then
    fail "$got was not written by this run"
    continue
  fi
  # A window with its page in it has many colours (text, borders, the chart); an empty
  # or black window has one or two.
  read -r width height colours < <(identify -format '%w %h %k\n' "$got")
  if [ "$width" != 320 ] || [ "$height" != 480 ]; then
    fail "$got is ${width}x${height}, not 320x480"
  elif [ "$colours" -lt 64 ]; then
    fail "$got has $colours colours: no window content"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "first contact: $failures check(s) failed (the command's output: $log)" >&2
  exit 1
fi
rm -f "$log"
echo "first contact: '$readme_command' exited with 0 and wrote the six screens"
