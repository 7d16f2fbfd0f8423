#!/usr/bin/env bash
# Builds the .deb from a configured build folder and checks it the way a user meets it:
# Debian's own checker (lintian) finds no error and no warning in it, the launcher and
# the AppStream metadata validate, the package installs with dpkg, puts
# every file where the desktop, software centres and udev look for them, the binary starts
# far enough to report a missing display, and removing the package takes every file away
# again.
# Usage: scripts/test-package.sh [build-folder]   (default: build)
# Installing needs root; without it the install and removal checks are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

build=${1:-build}
package=vek-config
unwrap_message='called `Result::unwrap()` on an `Err` value'
metainfo=/usr/share/metainfo/org.example.veltrix.vek_config.metainfo.xml
installed_files=(
  /usr/bin/vek-config
  /usr/share/applications/vek-config.desktop
  /usr/share/icons/hicolor/scalable/apps/vek-config.svg
  "$metainfo"
  /usr/lib/udev/rules.d/60-vek-config.rules
  /usr/share/man/man1/vek-config.1.gz
  /usr/share/doc/vek-config/copyright
  /usr/share/doc/vek-config/changelog.gz
)
# Each language of po/: the program's catalog, and the launcher's and metainfo's texts.
languages=()
for po in po/*.po; do languages+=("$(basename "$po" .po)"); done
for language in "${languages[@]}"; do installed_files+=("/usr/share/locale/$language/LC_MESSAGES/vek-config.mo"); done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "FAIL: $build is not a configured build folder (no CPackConfig.cmake)" >&2
  exit 1
fi

# --- The package itself -------------------------------------------------------------
build_targets "$build" vek-config vek_package_docs vek_translations vek_launcher
out="$build/package"
rm -rf "$out"
(cd "$build" && cpack -G DEB -B package >/dev/null)
debs=("$out"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack did not produce exactly one .deb in $out" >&2
  exit 1
fi
deb=${debs[0]}
pass "built $deb"

# Errors and warnings fail; the info tags that remain are named in README.md.
if lintian_output=$(lintian --fail-on error,warning "$deb" 2>&1); then
  pass "lintian: no error or warning"
else
  fail "lintian: $lintian_output"
fi

if desktop-file-validate "$build/packaging/vek-config.desktop"; then
  pass "launcher validates"
else
  fail "desktop-file-validate rejects $build/packaging/vek-config.desktop"
fi

[ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "package name is not $package"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package has no maintainer"
contents=$(dpkg-deb -c "$deb" | awk '{print substr($6, 2)}')
for file in "${installed_files[@]}"; do
  grep -qx "$file" <<<"$contents" || fail "package does not hold $file"
done
pass "package holds: ${installed_files[*]}"

# The metainfo as the package carries it (with the screenshot address filled in). The
# tree check also finds a file not named after its ID, or a launcher it names that the
# package lacks.
unpacked="$out/root"
dpkg-deb -x "$deb" "$unpacked"
if appstreamcli validate --no-net "$unpacked$metainfo"; then
  pass "AppStream metadata validates"
else
  fail "appstreamcli validate rejects $metainfo"
fi
if appstreamcli validate-tree --no-net "$unpacked"; then
  pass "AppStream metadata matches the package's launcher"
else
  fail "appstreamcli validate-tree rejects the package's files"
fi
# Software centres show the newest release as the version; it has to follow project().
for language in "${languages[@]}"; do
  for key in Name GenericName Comment Keywords; do
    grep -q "^$key\[$language\]=" "$unpacked/usr/share/applications/vek-config.desktop" ||
      fail "the launcher has no $key[$language]"
  done
  grep -q "<summary xml:lang=\"$language\">" "$unpacked$metainfo" || fail "the metainfo has no $language summary"
done
pass "launcher and metainfo in: ${languages[*]}"
release=$(grep -o '<release version="[^"]*"' "$unpacked$metainfo" | head -n1 | cut -d'"' -f2)
version=$(dpkg-deb -f "$deb" Version)
[ "$release" = "$version" ] || fail "newest AppStream release is $release, the package is $version"
changelog_version=$(zcat "$unpacked/usr/share/doc/$package/changelog.gz" | head -n1 | sed -n 's/^[^ ]* (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "newest changelog entry is $changelog_version, the package is $version"

# --- Installed on this system ---------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing and removing $package needs root (dpkg -i); run this script as root to check them"
  if [ "$failures" -ne 0 ]; then exit 1; fi
  exit 0
fi

# Several worktrees may run this at once; dpkg takes one package operation at a time.
exec 9>/tmp/vek-config-package-test.lock
flock 9

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  echo "FAIL: $package is already installed here; remove it first (dpkg -r $package) so the test owns what it checks" >&2
  exit 1
fi

remove_package() { dpkg -P "$package" >/dev/null 2>&1 || true; }
trap remove_package EXIT

if ! dpkg -i "$deb"; then
  echo "FAIL: dpkg -i $deb" >&2
  exit 1
fi
pass "installed with dpkg -i"

# A minimal image may tell dpkg to leave manual pages and documents out (path-exclude);
# what it leaves out cannot be checked there.
excluded() { grep -hs '^path-exclude' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* | awk '{print $2}' |
  while read -r pattern; do case "$1" in $pattern) echo yes ;; esac; done | grep -q yes; }
for file in "${installed_files[@]}"; do
  if excluded "$file"; then
    echo "note: dpkg here is set to leave out $file"
    continue
  fi
  [ -f "$file" ] || fail "$file is missing after installation"
done
[ -x /usr/bin/vek-config ] || fail "/usr/bin/vek-config is not executable"
[ "$(command -v vek-config)" = /usr/bin/vek-config ] || fail "vek-config is not found on PATH as /usr/bin/vek-config"

# Every library the binary loads resolves, and comes from a package it depends on.
depends=$(dpkg-query -W -f='${Depends}' "$package")
ldd_output=$(ldd /usr/bin/vek-config)
if grep -q "not found" <<<"$ldd_output"; then
  fail "unresolved libraries: $(grep 'not found' <<<"$ldd_output" | tr -s ' \t\n' ' ')"
fi
for soname in $(objdump -p /usr/bin/vek-config | awk '$1 == "NEEDED" {print $2}'); do
  path=$(awk -v so="$soname" '$1 == so && $2 == "=>" {print $3}' <<<"$ldd_output")
  [ -n "$path" ] || continue
  # /lib and /usr/lib are one folder on Debian; dpkg knows each file under one of them.
  owner=$( (dpkg -S "$path" || dpkg -S "/usr${path#/usr}" || dpkg -S "${path#/usr}") 2>/dev/null | head -n1 | cut -d: -f1)
  if [ -z "$owner" ]; then
    fail "no package owns $path ($soname)"
  elif ! tr ',|' '\n\n' <<<"$depends" | awk '{print $1}' | grep -qxF "$owner"; then
    fail "$soname comes from $owner, which is not in Depends: $depends"
  fi
done
pass "libraries resolve and are covered by Depends: $depends"

# Without any display the window cannot open; the program must say so and stop rather
# than hang.
status=0
stderr=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 /usr/bin/vek-config 2>&1 >/dev/null) || status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
  fail "vek-config without a display exited with status $status (expected a failure report)"
elif ! grep -qF "$unwrap_message" <<<"$stderr"; then
  fail "vek-config without a display did not report the failure: $stderr"
else
  pass "vek-config without a display stops with: $(head -n1 <<<"$stderr")"
fi

# The manual page is found by man and names the program's options.
if excluded /usr/share/man/man1/vek-config.1.gz; then
  echo "note: dpkg here leaves manual pages out; man vek-config not checked"
elif man_text=$(MANPAGER=cat man 1 vek-config 2>/dev/null) && grep -q -- "--motion" <<<"$man_text"; then
  pass "man vek-config shows the manual page"
else
  fail "man vek-config does not show the manual page"
fi

if desktop-file-validate /usr/share/applications/vek-config.desktop; then
  pass "installed launcher validates"
else
  fail "installed launcher does not validate"
fi
if appstreamcli validate --no-net "$metainfo"; then
  pass "installed AppStream metadata validates"
else
  fail "installed AppStream metadata does not validate"
fi
launcher=/usr/share/applications/vek-config.desktop
icon_name=$(sed -n 's/^Icon=//p' "$launcher")
# The main entry and each action.
for exec_word in $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$launcher"); do
  [ "$(command -v "$exec_word")" = /usr/bin/vek-config ] || fail "launcher Exec=$exec_word does not start /usr/bin/vek-config"
done
icon=/usr/share/icons/hicolor/scalable/apps/$icon_name.svg
if [ ! -f "$icon" ]; then
  fail "launcher Icon=$icon_name has no icon in the hicolor theme"
elif ! grep -q '<svg' "$icon"; then
  fail "$icon is not an SVG document"
fi

# One line for each of the VEK's USB identities, so that every key applies to the same
# match; the identities the same as the AppStream metadata's, which the build makes from the
# same list.
rule=/usr/lib/udev/rules.d/60-vek-config.rules
rule_lines=$(grep -v '^[[:space:]]*#' "$rule" | grep -v '^[[:space:]]*$' || true)
[ -n "$rule_lines" ] || fail "udev rule has no line"
while IFS= read -r rule_line; do
  for part in 'SUBSYSTEM=="tty"' 'ATTRS{idVendor}=="' 'ATTRS{idProduct}=="' 'TAG+="uaccess"' 'ENV{ID_MM_DEVICE_IGNORE}="1"'; do
    grep -qF "$part" <<<"$rule_line" || fail "udev rule line lacks $part: $rule_line"
  done
done <<<"$rule_lines"
rule_identities=$(sed -n 's/.*ATTRS{idVendor}=="\([0-9a-f]*\)", ATTRS{idProduct}=="\([0-9a-f]*\)".*/\1:\2/p' <<<"$rule_lines" | sort)
metainfo_identities=$(sed -n 's/.*<modalias>usb:v\([0-9A-F]*\)p\([0-9A-F]*\)d\*<\/modalias>.*/\1:\2/p' \
  "$metainfo" | tr 'A-F' 'a-f' | sort)
[ "$rule_identities" = "$metainfo_identities" ] ||
  fail "udev rule ($rule_identities) and AppStream metadata ($metainfo_identities) name other USB identities"
pass "installed files in place"

# --- Removed again --------------------------------------------------------------------
if ! dpkg -r "$package"; then
  fail "dpkg -r $package"
fi
trap - EXIT
# With a postrm script dpkg keeps the package's record until it is purged.
status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
[ "$status" = "deinstall ok config-files" ] || fail "after dpkg -r the package status is: $status"
for file in "${installed_files[@]}"; do
  [ ! -e "$file" ] || fail "$file is still there after dpkg -r"
done
pass "removed with dpkg -r; no file left behind"
dpkg -P "$package" >/dev/null || fail "dpkg -P $package"
status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
case "$status" in
  "" | "unknown ok not-installed" | "purge ok not-installed") pass "purged" ;;
  *) fail "after dpkg -P the package status is: $status" ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
