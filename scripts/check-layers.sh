#!/usr/bin/env bash
# Each folder of src/ is a layer and includes only the layers below it. Prints every
# #include that reaches up (or sideways) and fails when there is one.
#   base < link < device;  page < window;  commands over device and window;
#   sim over device;  main and demo on top.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
  [base]="base"
  [link]="base link"
  [device]="base link device"
  [page]="page"
  [window]="base page window"
  [commands]="base link device page window commands"
  [sim]="base link device sim"
  [main]="base link device page window commands main"
  [demo]="base link device page window commands sim demo"
)

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r hit; do
    included=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$hit")
    case " ${allowed[$layer]} " in
      *" $included "*) ;;
      *) echo "src/$hit: $layer may not include $included"; status=1 ;;
    esac
  done < <(grep -rnE '#include "[a-z_]+/' "$layer" || true)
done
# Every folder of src/ is a known layer.
for folder in */; do
  folder=${folder%/}
  if [ -z "${allowed[$folder]+set}" ]; then echo "src/$folder: not a known layer"; status=1; fi
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
