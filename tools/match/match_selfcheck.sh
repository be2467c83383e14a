#!/bin/sh
# Quick check of tools/match/match.py: the referee cases and the fault handling
# (match.py --selfcheck), then two short real games of build/brevola-uci
# against itself and two against Stockfish, with the PGN checked.
# Exit 0 on success, 1 on a failure, 77 when Stockfish is missing.
# Takes about a minute; not part of the CTest suite.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$(dirname "$here")")
sf=${STOCKFISH:-/usr/games/stockfish}
engine=${BREVOLA_UCI:-$root/build/brevola-uci}

if [ ! -x "$sf" ]; then
    echo "skipped: no Stockfish at $sf (set STOCKFISH=...)"
    exit 77
fi
if [ ! -x "$engine" ]; then
    echo "FAILED: no engine at $engine (build it first)"
    exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

python3 "$here/match.py" --selfcheck --referee "$sf" || fail=1

# name|engine B|time control arguments
for match in "self|$engine|--tc 1+0.01 --maxplies 200" \
             "stockfish|$sf|--st 0.05 --maxplies 200"; do
    name=${match%%|*}
    rest=${match#*|}
    b=${rest%%|*}
    tcargs=${rest#*|}
    pgn="$tmp/$name.pgn"
    # shellcheck disable=SC2086 # the time control arguments are words
    if ! python3 "$here/match.py" --a-cmd "$engine" --b-cmd "$b" $tcargs --games 2 \
            --referee "$sf" --pgnout "$pgn" > "$tmp/$name.out" 2>&1; then
        echo "FAILED: match against $name exited non-zero"; cat "$tmp/$name.out"; fail=1
        continue
    fi
    games=$(grep -c '^\[Result "\(1-0\|0-1\|1/2-1/2\)"\]' "$pgn")
    ends=$(grep -v '^\[' "$pgn" | grep -c '\(^\| \)\(1-0\|0-1\|1/2-1/2\)$')
    if [ "$games" -ne 2 ] || [ "$ends" -ne 2 ] || ! grep -q '^Final result' "$tmp/$name.out"; then
        echo "FAILED: match against $name: $games results, $ends game ends in the PGN"
        cat "$tmp/$name.out"; fail=1
    else
        echo "match against $name: 2 games in the PGN ok"
    fi
    # not the tool's fault, but worth seeing
    grep '^\[Termination "\(time forfeit\|rules infraction\|abandoned\)"' "$pgn" | sed "s/^/note: $name: /"
done

[ $fail -eq 0 ] && echo "match selfcheck passed" || echo "match selfcheck FAILED"
exit $fail
