#!/usr/bin/env bash
# Checks the release archives that make release writes:
# - each of brevola-VERSION-linux-x86-64.tar.xz, -linux-x86-64-v3.tar.xz,
#   -windows-x86-64.zip and -windows-x86-64-v3.zip unpacks into one folder of
#   its own name holding exactly the two programs (.exe on Windows),
#   README.md, LICENSE and CHANGELOG.md; the Linux programs are stripped, the
#   Windows ones need no DLL but the system's;
# - every program answers --version with "Brevola VERSION (KIND build)", and
#   every brevola-uci's bench counts the bench signature (the Windows programs
#   under Wine).
# Then it runs the bench of the Linux portable and x86-64-v3 brevola-uci in
# turn, ROUNDS (3) times each at depth SPEED_DEPTH (15), and prints their
# nodes per second side by side with the ratio: a report, no assertion.
# VERSION is the one CMake wrote into the release builds' core/version.h.
# Usage: tools/ci/release_check.sh [dist folder [release build folder]]
# (dist and build-release). Exits 0 on success, 1 on a failure.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
# The source file that writes the bench signature, as "BenchSignature = N".
signature_header=${BREVOLA_SIGNATURE_HEADER:-$root/src/search/bench.h}
dist=$(realpath "${1:-$root/dist}")
release=$(realpath "${2:-$root/build-release}")
rounds=${ROUNDS:-3}
speed_depth=${SPEED_DEPTH:-15}

signature=$(sed -n 's/.*BenchSignature = \([0-9][0-9]*\).*/\1/p' "$signature_header" 2>/dev/null | head -n 1)
if [ -z "$signature" ]; then
  echo "release_check: no 'BenchSignature = <nodes>' in $signature_header"
  exit 1
fi
version_header=$release/linux-portable/generated/core/version.h
version=$(sed -n 's/.*[^A-Za-z]Version = "\([^"]*\)".*/\1/p' "$version_header" 2>/dev/null)
if [ -z "$version" ]; then
  echo "release_check: no version in $version_header (make release)"
  exit 1
fi

wine=$(command -v wine64 || command -v wine || true)
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "release_check: Wine is not installed (apt-get install wine64); the Windows programs need it"
  exit 1
fi
wineserver=$(command -v wineserver || true)
[ -z "$wineserver" ] && [ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64

# The x86-64-v3 programs run only on a processor with its instructions; on
# another their files are checked but they are not run.
v3_cpu=1
for flag in avx avx2 bmi1 bmi2 f16c fma abm movbe xsave; do
  grep -qw "$flag" /proc/cpuinfo 2>/dev/null || v3_cpu=0
done
[ "$v3_cpu" = 1 ] || echo "release_check: this processor lacks x86-64-v3: those programs are not run"

work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  [ -n "$wineserver" ] && WINEPREFIX="$work/wine" "$wineserver" -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# run OS PROGRAM ARGS...: the program's standard output, CR LF made LF.
run() {
  local os=$1
  shift
  if [ "$os" = windows ]; then
    (cd "$work" && timeout 300 "$wine" "$@" 2>/dev/null) | tr -d '\r'
  else
    (cd "$work" && timeout 300 "$@") | tr -d '\r'
  fi
  return "${PIPESTATUS[0]}"
}

# check OS ARCH KIND FORMAT
check() {
  local os=$1 arch=$2 kind=$3 format=$4
  local name="brevola-$version-$os-$arch" exe=""
  local archive="$dist/$name.$format" into="$work/$name.unpacked"
  [ "$os" = windows ] && exe=.exe
  if [ ! -f "$archive" ]; then
    fail "no $archive"
    return
  fi
  mkdir -p "$into"
  (cd "$into" && cmake -E tar xf "$archive") || {
    fail "$archive does not unpack"
    return
  }
  local expected found
  expected=$(printf '%s\n' "$name/" "$name/CHANGELOG.md" "$name/LICENSE" "$name/README.md" \
    "$name/brevola$exe" "$name/brevola-uci$exe" | sort)
  found=$(cd "$into" && find . -mindepth 1 | sed 's|^\./||; s|^[^/]*$|&/|' | sort)
  if [ "$found" != "$expected" ]; then
    fail "$archive holds"$'\n'"$found"$'\n'"instead of"$'\n'"$expected"
    return
  fi
  local dir="$into/$name" program
  local runs=1
  [ "$kind" = x86-64-v3 ] && runs=$v3_cpu
  for program in brevola brevola-uci; do
    local file="$dir/$program$exe"
    if [ "$os" = linux ]; then
      [ -x "$file" ] || fail "$name/$program is not executable"
      if command -v readelf >/dev/null && readelf -S "$file" | grep -q '\.symtab'; then
        fail "$name/$program is not stripped"
      fi
    elif command -v x86_64-w64-mingw32-objdump >/dev/null; then
      local extra
      extra=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' |
        grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-.*|advapi32|user32|ws2_32)\.dll$')
      [ -z "$extra" ] || fail "$name/$program$exe needs $(echo $extra)"
    fi
    [ "$runs" = 1 ] || continue
    local said
    said=$(run "$os" "$file" --version </dev/null)
    local status=$?
    [ "$status" = 0 ] || fail "$name/$program$exe --version ended with status $status"
    [ "$said" = "Brevola $version ($kind build)" ] ||
      fail "$name/$program$exe --version said '$said', not 'Brevola $version ($kind build)'"
  done
  if [ "$runs" = 0 ]; then
    echo "release_check: $name: files only"
    return
  fi
  local nodes
  nodes=$(run "$os" "$dir/brevola-uci$exe" bench </dev/null | sed -n 's/^Nodes searched: //p')
  if [ "$nodes" = "$signature" ]; then
    echo "release_check: $name: bench $nodes, --version 'Brevola $version ($kind build)'"
  else
    fail "$name/brevola-uci$exe bench counted '$nodes' nodes, not the signature $signature"
  fi
}

check linux x86-64 portable tar.xz
check linux x86-64-v3 x86-64-v3 tar.xz
check windows x86-64 portable zip
check windows x86-64-v3 x86-64-v3 zip

# The speed of the two Linux programs, in turn so that both meet the same
# load on the machine.
portable="$work/brevola-$version-linux-x86-64.unpacked/brevola-$version-linux-x86-64/brevola-uci"
v3="$work/brevola-$version-linux-x86-64-v3.unpacked/brevola-$version-linux-x86-64-v3/brevola-uci"
if [ "$failed" = 0 ] && [ "$v3_cpu" = 1 ]; then
  speed() { run linux "$1" bench "$speed_depth" </dev/null | sed -n 's/^Nodes\/second: //p'; }
  echo "release_check: bench $speed_depth nodes per second, portable against x86-64-v3 (a report)"
  ratios=()
  for round in $(seq "$rounds"); do
    a=$(speed "$portable")
    b=$(speed "$v3")
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) printf "%.2f", b / a; else print "?" }')
    ratios+=("$ratio")
    printf 'release_check:   round %d: portable %9s n/s   x86-64-v3 %9s n/s   %s times\n' \
      "$round" "$a" "$b" "$ratio"
  done
  echo "release_check: x86-64-v3 against portable: $(printf '%s\n' "${ratios[@]}" | sort -n |
    sed -n '1p;$p' | paste -sd' ' | awk '{ print $1 " to " $2 " times" }') over $rounds rounds"
fi

if [ "$failed" = 0 ]; then
  echo "release_check: the four archives of Brevola $version pass (bench signature $signature)"
  exit 0
fi
echo "release_check: FAILED"
exit 1
