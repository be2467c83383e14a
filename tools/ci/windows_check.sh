#!/usr/bin/env bash
# Runs the Windows build (make windows) under Wine:
# - brevola-uci.exe: uci, isready, position startpos, go depth 5, go perft 5,
#   quit; each answer awaited before the next command. It must answer uciok
#   and readyok, report depth 5 and one bestmove, and count 4865609 nodes at
#   perft 5 over the 20 root moves.
# - brevola.exe: a typed session (help, board, perft 5, a move, a FEN, castling,
#   a Think with no time, exit) whose output and position log must be those of
#   the Linux build, byte for byte once CR LF line ends are made LF and the
#   clock figures are masked.
# Neither executable may need a DLL beside it.
# Usage: tools/ci/windows_check.sh [windows build folder [Linux build folder]]
# (build-windows and build). Exits 0 on success, 1 on a failure, 77 when Wine
# is not installed. Wine runs in a prefix of its own in a temporary folder,
# removed at the end.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
windows=$(realpath "${1:-$root/build-windows}")
linux=$(realpath "${2:-$root/build}")

wine=$(command -v wine64 || command -v wine || true)
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "windows_check: Wine is not installed (apt-get install wine64): skipped"
  exit 77
fi
wineserver=$(command -v wineserver || true)
[ -z "$wineserver" ] && [ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64
for exe in brevola.exe brevola-uci.exe; do
  [ -f "$windows/$exe" ] || { echo "windows_check: no $windows/$exe (make windows)"; exit 1; }
done
[ -x "$linux/brevola" ] || { echo "windows_check: no $linux/brevola (make build)"; exit 1; }

work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  [ -n "$wineserver" ] && "$wineserver" -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Only the system's own DLLs: the compiler's run-time is linked in.
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  for exe in brevola.exe brevola-uci.exe; do
    extra=$(x86_64-w64-mingw32-objdump -p "$windows/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
      grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-.*|advapi32|user32|ws2_32)\.dll$')
    [ -z "$extra" ] || fail "$exe needs $(echo $extra)"
  done
fi

mkdir -p "$WINEPREFIX"
started=$(date +%s%N)

# --- the UCI session, one answer awaited at a time.
transcript="$work/uci.txt"
: >"$transcript"
cd "$work" || exit 1
coproc UCI { exec "$wine" "$windows/brevola-uci.exe" 2>"$work/uci.err"; }
to_engine=${UCI[1]}
from_engine=${UCI[0]}
send() { echo "$1" >&"$to_engine"; }
# Reads lines until one matches $1 (an extended regex), at most $2 seconds
# between lines; false when none comes.
expect() {
  local line
  while IFS= read -r -t "$2" line <&"$from_engine"; do
    line=${line%$'\r'}
    echo "$line" >>"$transcript"
    [[ $line =~ $1 ]] && return 0
  done
  return 1
}
# The first start also sets up the Wine prefix: a generous first wait.
send "uci"
expect '^uciok$' 120 || fail "no uciok"
grep -qE '^id name Brevola [0-9]+\.[0-9]+\.[0-9]+$' "$transcript" || fail "no 'id name Brevola <version>'"
send "isready"
expect '^readyok$' 30 || fail "no readyok"
send "position startpos"
send "go depth 5"
expect '^bestmove ' 60 || fail "no bestmove after go depth 5"
grep -qE '^info depth 5 .* pv [a-h][1-8][a-h][1-8]' "$transcript" || fail "no info line of depth 5"
move='[a-h][1-8][a-h][1-8][qrbn]?'
grep -qE "^bestmove $move( ponder $move)?\$" "$transcript" || fail "the bestmove is not a move"
send "go perft 5"
expect '^Nodes searched: ' 120 || fail "no perft result"
[ "$(grep -cE '^[a-h][1-8][a-h][1-8]: [0-9]+$' "$transcript")" = 20 ] || fail "perft did not list 20 root moves"
grep -qx 'Nodes searched: 4865609' "$transcript" || fail "perft 5 from the start is not 4865609"
send "quit"
exec {to_engine}>&-
uci_pid=$UCI_PID
for _ in $(seq 300); do
  kill -0 "$uci_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$uci_pid" 2>/dev/null; then
  fail "brevola-uci.exe did not end 30 s after quit"
  kill "$uci_pid"
fi
wait "$uci_pid"
status=$?
[ "$status" = 0 ] || fail "brevola-uci.exe ended with status $status"
[ "$(grep -c '^bestmove ' "$transcript")" = 1 ] || fail "not exactly one bestmove"
if [ "$failed" = 1 ]; then
  echo "--- brevola-uci.exe said:"
  cat "$transcript"
  cat "$work/uci.err"
fi
uci_ms=$((($(date +%s%N) - started) / 1000000))

# --- the console session, against the Linux build.
session='?\nS\nP\n5\ne2e4\nF\nr3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ne1g1\nS\nP\n3\nT\nX\nn\nX\ny\n'
mask() {
  tr -d '\r' <"$1" | sed -E 's/(ms=|n\/s=|m\/s=|inizio )-?[0-9]+/\1#/g; s/ time=-?[0-9]+/ time=#/g'
}
mkdir -p "$work/linux" "$work/windows"
(cd "$work/linux" && printf "$session" | timeout 120 "$linux/brevola" >output.txt) ||
  fail "brevola ended with status $?"
(cd "$work/windows" && printf "$session" | timeout 120 "$wine" "$windows/brevola.exe" >output.txt 2>console.err) ||
  fail "brevola.exe ended with status $?"
mask "$work/linux/output.txt" >"$work/linux/masked.txt"
mask "$work/windows/output.txt" >"$work/windows/masked.txt"
diff -u "$work/linux/masked.txt" "$work/windows/masked.txt" >"$work/console.diff" ||
  { fail "the console's output differs from the Linux build's:"; head -n 40 "$work/console.diff"; }
diff <(tr -d '\r' <"$work/linux/brevola_fen.txt") <(tr -d '\r' <"$work/windows/brevola_fen.txt") ||
  fail "the position log differs from the Linux build's"
grep -q 'perft=4865609 ' "$work/windows/output.txt" || fail "the console's perft 5 is not 4865609"
crlf=$(grep -c $'\r$' "$work/windows/output.txt")
total_ms=$((($(date +%s%N) - started) / 1000000))

if [ "$failed" = 0 ]; then
  echo "windows_check: brevola-uci.exe and brevola.exe pass under $("$wine" --version 2>/dev/null)" \
    "(UCI ${uci_ms} ms, all ${total_ms} ms; the console wrote $crlf CR LF line ends)"
  exit 0
fi
echo "windows_check: FAILED"
exit 1
