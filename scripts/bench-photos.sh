#!/usr/bin/env bash
# Times an unattended ZIP run of a folder of files that do not compress, as photos, films and
# archives are to deflate (COUNT files of SIZE MiB of random data, 8 of 128), size limit off,
# against Info-ZIP "zip -r -0" storing the same folder into the destination (goal 1.2) and
# against "cp -r" of the folder, side by side, the order alternating between rounds. The
# program's archive must store every file (no larger than the files and their headers) and pass
# unzip -t, 7z t, bsdtar and Python's zipfile.
# Usage: scripts/bench-photos.sh [build folder]   (env: COUNT, SIZE, ROUNDS, GOAL)
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
bench_init photos "${1:-}" zip unzip 7z bsdtar
count=${COUNT:-8}
size=${SIZE:-128}

mkdir -p "$work/src/photos"
for ((i = 0; i < count; i++)); do
  head -c $((size << 20)) /dev/urandom >"$work/src/photos/IMG_$((1000 + i)).jpg"
done
bytes=$((count * (size << 20)))

ours() { bench_ours "$work/home" "$work/dest-ours"; }
stored() { (cd "$work" && bench_measure zip -q -r -0 dest-zip/izip.zip src); }
copied() { bench_measure cp -r "$work/src" "$work/dest-cp"; }
fresh() { # the program's home and destination, and the anchors' outputs
  bench_home "$work/home" 0 "$work/src/photos" chkMaxZIPsize=0
  rm -rf "$work/dest-ours" "$work/dest-zip" "$work/dest-cp"
  mkdir -p "$work/dest-ours" "$work/dest-zip"
}

# Every reader nobody here wrote takes the archive, every entry is stored, and the archive holds
# little more than the files: a local header and a directory record each, and the end records.
check_archive() {
  local archive
  archive=$(find "$work/dest-ours" -name '*.zip')
  bench_check_zip "$work/dest-ours" "$count"
  7z t "$archive" >/dev/null || bench_fail "$archive fails 7z t"
  rm -rf "$work/bsdtar" && mkdir "$work/bsdtar"
  bsdtar -xf "$archive" -C "$work/bsdtar" || bench_fail "bsdtar cannot read $archive"
  diff -r "$work/bsdtar$work/src/photos" "$work/src/photos" >/dev/null ||
    bench_fail "bsdtar reads other bytes from $archive"
  rm -rf "$work/bsdtar"
  /usr/bin/python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    assert all(i.compress_type == zipfile.ZIP_STORED for i in z.infolist()), "not all stored"
' "$archive" || bench_fail "Python's zipfile refuses $archive or finds an entry deflated"
  (($(stat -c %s "$archive") <= bytes + count * 512 + 4096)) ||
    bench_fail "$archive is larger than the files and their headers"
}

for ((round = 0; round < rounds; round++)); do
  bench_warm "$work/src"
  fresh
  bench_pair zip "$round" ours stored
  check_archive
  unzip -tqq "$work/dest-zip/izip.zip" >/dev/null || bench_fail "zip's archive fails unzip -t"
  fresh
  bench_pair copy "$round" ours copied
  check_archive
done

row="ZIP run, $count random files of $size MiB, no limit"
bench_header "$row"
bench_report zip "$row" "zip -r -0" "${GOAL:-1.2}" photos-zip
bench_report copy "$row" "cp -r" - photos-copy
