#!/usr/bin/env bash
# Runs the command on a virtual X display of its own: for a test that opens windows but
# needs neither the keyboard nor the screen's pixels, so that it can run beside the tests
# that share the suite's display.
#   on-virtual-display.sh COMMAND [argument...]
set -euo pipefail
. "$(dirname "$0")/lib.sh"
on_virtual_display "$@"
