#!/usr/bin/env bash
# Builds the utility and its benchmark, then runs the benchmark against the simulated VEK
# (under Xvfb when there is no display) and prints its table. Arguments go to the
# benchmark: --smoke for a quick run, --figure N for one figure, --log FILE to keep the
# program's diagnostic lines.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEK_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)" --target vek_bench vek-config
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ./build/bench/vek_bench "$@"
fi
exec ./build/bench/vek_bench "$@"
