#!/usr/bin/env bash
# Runs a command as in a desktop session with assistive technologies: in a D-Bus session
# bus of its own, on which the accessibility bus (AT-SPI) starts when first asked for.
# Its runtime folder is its own too, so that sessions running side by side (parallel
# tests) never share an accessibility bus.
#   scripts/in-accessibility-session.sh COMMAND [ARGUMENT...]
set -euo pipefail
runtime=$(mktemp -d /tmp/vek-a11y-session.XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
unset AT_SPI_BUS_ADDRESS WEBKIT_A11Y_BUS_ADDRESS NO_AT_BRIDGE DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$runtime
status=0
# The bus daemons' own chatter (activation notices) is not the test's.
dbus-run-session -- "$@" 2> >(grep -v -E 'Failed to set fd limit|Activating service|Successfully activated|SpiRegistry daemon' >&2) || status=$?
exit "$status"
