#!/usr/bin/env bash
# Fails when an include in src/ runs upward or between siblings. The layers,
# bottom to top (folders on one line are siblings and may not include each
# other):
#   core
#   diag movegen
#   position
#   eval                       (the UCI engine's evaluation)
#   classic perft search       (the console's search, perft, the UCI engine's search)
#   console uci                (the two programs)
#   tune                       (the tuner's tools: self-play data, the fit)
# A file may include its own folder and any folder of a lower layer.
set -u
cd "$(dirname "$0")/../../src" || exit 2

layer_of() {
  case "$1" in
    core) echo 0 ;;
    diag | movegen) echo 1 ;;
    position) echo 2 ;;
    eval) echo 3 ;;
    classic | perft | search) echo 4 ;;
    console | uci) echo 5 ;;
    tune) echo 6 ;;
    *) echo unknown ;;
  esac
}

bad=0
for dir in */; do
  dir=${dir%/}
  own=$(layer_of "$dir")
  if [ "$own" = unknown ]; then
    echo "src/$dir: a folder that has no layer (add it to tools/ci/check_layers.sh)"
    bad=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    [ "$target" = "$dir" ] && continue
    theirs=$(layer_of "$target")
    if [ "$theirs" = unknown ] || [ "$theirs" -ge "$own" ]; then
      echo "src/$file:$line: $dir (layer $own) includes $target (layer $theirs): $text"
      bad=1
    fi
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' -r "$dir")
done
if [ "$bad" = 0 ]; then echo "layers: every include in src/ points down"; fi
exit "$bad"
