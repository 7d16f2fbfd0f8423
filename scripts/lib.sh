# What the scripts share; sourced by them (". scripts/lib.sh"), never run on its own.

# The one way a build folder is configured: RelWithDebInfo and the project's options as
# given.
#   configure [--source DIR] BUILD [cmake option...]
configure() {
  local source=.
  if [ "$1" = --source ]; then
    source=$2
    shift 2
  fi
  cmake -S "$source" -B "$@" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}

# The one way a build folder is configured and built: RelWithDebInfo, the project's
# options as given, every core.
#   configure_and_build [--source DIR] BUILD [cmake option...] [-- target...]
# --source names another CMake project than the tree's own (the fuzz targets').
configure_and_build() {
  local source=. build options=() targets=()
  if [ "$1" = --source ]; then
    source=$2
    shift 2
  fi
  build=$1
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  if [ $# -gt 0 ]; then shift; targets=("$@"); fi
  configure --source "$source" "$build" ${options[@]+"${options[@]}"}
  build_targets "$build" ${targets[@]+"${targets[@]}"}
}

# Builds a folder that is configured already, on every core: the targets given, or all.
#   build_targets BUILD [target...]
build_targets() {
  local build=$1
  shift
  cmake --build "$build" -j"$(nproc)" ${1+--target "$@"}
}

# Runs the command on a private virtual X display (Xvfb) of its own.
#   on_virtual_display COMMAND [argument...]
on_virtual_display() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
}

# Runs the command where a window can open: on the desktop's display when there is one,
# otherwise on a virtual display.
on_some_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    on_virtual_display "$@"
  else
    "$@"
  fi
}

# Compiles the shared C++ and the browser's host to WebAssembly with Debian's emscripten,
# the static files of the browser edition going to SITE.
#   build_web_module BUILD SITE [target...]
build_web_module() {
  local build=$1 site=$2
  shift 2
  # Debian's emscripten runs its tools with the system's Node.js, which finds their
  # modules (acorn) only where Debian keeps them.
  export NODE_PATH=/usr/share/nodejs
  # Built for size: the module is fetched each time the page opens.
  emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=MinSizeRel -DVEK_WEB_OUTPUT="$site" >/dev/null
  cmake --build "$build" -j"$(nproc)" ${1+--target "$@"}
}
