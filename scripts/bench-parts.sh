#!/usr/bin/env bash
# Times an unattended ZIP run of several parts with the profile's password against the same run
# without it, side by side, the order alternating between rounds: each part is enciphered and
# delivered while the next one is packed. Every deciphered part must equal the plain run's part
# of that name byte for byte; with BASELINE naming another build's program, the plain parts
# must equal that build's too.
#   SIZE: MiB of text (2048) in COUNT files (32); PART: the maximum archive size in MB (100).
# Usage: scripts/bench-parts.sh [build folder]   (env: SIZE, COUNT, PART, ROUNDS, GOAL, BASELINE)
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
bench_init parts "${1:-}" unzip cmp
size=${SIZE:-2048} count=${COUNT:-32} part=${PART:-100}
bench_large_files "$work/src/large" "$count" $((size / count))

password=benchmark
export BENCH_CIPHER_KEY="K8:w-${password}Rb\\7@"
export BENCH_CIPHER_TOOL=$build/tests/crypto/bench_clsBlowfish
[ -x "$BENCH_CIPHER_TOOL" ] || cmake --build "$build" -j3 --target bench_clsBlowfish >/dev/null
settings=(chkMaxZIPsize=1 "txtMaxZIPsize=$part")
secret=("${settings[@]}" chkEncrypt=1 chkRemeberPassword=1 "txtEncryptPassword=$password")

ours() { bench_ours "$work/home" "$work/dest-ours"; }
plain() { bench_ours "$work/home-plain" "$work/dest-plain"; }

# Each enciphered part deciphers to the plain run's part of its name, byte for byte.
same_parts() {
  local cry n=0
  for cry in "$work"/dest-ours/*.zip.cry; do
    "$BENCH_CIPHER_TOOL" decrypt "$cry" "$work/check.zip" "$BENCH_CIPHER_KEY" >/dev/null ||
      bench_fail "$cry cannot be deciphered"
    cmp -s "$work/check.zip" "$work/dest-plain/$(basename "${cry%.cry}")" ||
      bench_fail "$(basename "$cry") differs from the plain run's part"
    n=$((n + 1))
  done
  rm -f "$work/check.zip"
  ((n >= 2)) || bench_fail "the run wrote $n parts; make SIZE larger or PART smaller"
}

# The plain parts are those another build writes of the same tree.
same_as_baseline() {
  [ -n "${BASELINE:-}" ] || return 0
  bench_home "$work/home-base" 0 "$work/src/large" "${settings[@]}"
  rm -rf "$work/dest-base" && mkdir -p "$work/dest-base"
  QUILLARO_HOME=$work/home-base "$BASELINE" /run /profile:Standard "/dir:$work/dest-base" ||
    bench_fail "the baseline run ended with $?"
  local zip
  for zip in "$work"/dest-plain/*.zip; do
    cmp -s "$zip" "$work/dest-base/$(basename "$zip")" || bench_fail "$(basename "$zip") differs from the baseline's"
  done
  [ "$(ls "$work/dest-plain" | grep -c '\.zip$')" = "$(ls "$work/dest-base" | grep -c '\.zip$')" ] ||
    bench_fail "the baseline wrote another number of parts"
}

for ((round = 0; round < rounds; round++)); do
  bench_warm "$work/src"
  bench_home "$work/home" 0 "$work/src/large" "${secret[@]}"
  bench_home "$work/home-plain" 0 "$work/src/large" "${settings[@]}"
  rm -rf "$work/dest-ours" "$work/dest-plain"
  mkdir -p "$work/dest-ours" "$work/dest-plain"
  bench_pair parts "$round" ours plain
  bench_check_zip "$work/dest-ours" "$count"
  bench_check_zip "$work/dest-plain" "$count"
  same_parts
  ((round > 0)) || same_as_baseline
done

row="ZIP run, $size MiB of text in $part MB parts, encrypted"
bench_header "$row"
bench_report parts "$row" "the same run without password" "${GOAL:-1.15}" parts
