#!/usr/bin/env bash
# Builds the utility and its benchmark, then runs the benchmark against the simulated VEK
# (under Xvfb when there is no display) and prints its table. Arguments go to the
# benchmark: --smoke for a quick run, --figure N for one figure, --log FILE to keep the
# program's diagnostic lines.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bash scripts/install-deps.sh
configure_and_build build -DVEK_BUILD_TESTS=ON -- vek_bench vek-config
on_some_display ./build/bench/vek_bench "$@"
