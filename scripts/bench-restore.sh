#!/usr/bin/env bash
# Times the restore window, driven offscreen:
#  1. searching 100 archives holding 100,000 entries in all, for every name and for a few;
#  2. restoring a whole archive into an empty folder against "unzip" of the same archive, side
#     by side, the order alternating between rounds: 10,000 files of 1-20 KiB (goal 0.6 times
#     unzip's time), two files of 256 MiB (goal 0.5) and, as "many-large", eight of 64 MiB
#     (goal 0.3). The restored files must equal unzip's, and the peak memory must not grow
#     with the size of the entries.
# Usage: scripts/bench-restore.sh [build folder]   (env: ROUNDS, QUICK=1 for smaller sizes)
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
bench_init restore "${1:-}" unzip
tool=$build/tests/ui/bench_restore
[ -x "$tool" ] || bench_fail "build first: $tool is missing"
[ "${QUICK:-0}" = 1 ] && scale=8 || scale=1

/usr/bin/python3 - "$work" "$scale" <<'PY'
import os, random, sys, zipfile
root, scale = sys.argv[1], int(sys.argv[2])
rnd = random.Random(7)
words = [''.join(rnd.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rnd.randint(2, 9)))
         for _ in range(3000)]
def text(size):
    out, n = [], 0
    while n < size:
        line = ' '.join(rnd.choice(words) for _ in range(rnd.randint(3, 12))) + '\n'
        out.append(line); n += len(line)
    return ''.join(out)[:size].encode()
# 100 archives of 1,000 small entries each; one name in 500 is a report.
many = os.path.join(root, 'many'); os.makedirs(many)
payload = text(200)
for a in range(100):
    with zipfile.ZipFile(os.path.join(many, 'Bench_BackUp_d2026%04d.zip' % a), 'w',
                         zipfile.ZIP_DEFLATED) as z:
        for e in range(1000):
            n = a * 1000 + e
            name = 'home/user/dir%03d/%s%06d.%s' % (n // 300, 'report' if n % 500 == 0 else 'file',
                                                  n, 'doc' if n % 500 == 0 else 'txt')
            z.writestr(name, payload)
# One archive of 10,000 files of 1-20 KiB.
files = os.path.join(root, 'files'); os.makedirs(files)
with zipfile.ZipFile(os.path.join(files, 'Files_BackUp_d20261210.zip'), 'w',
                     zipfile.ZIP_DEFLATED) as z:
    for i in range(10000 // scale):
        z.writestr('home/user/dir%02d/file%05d.txt' % (i // 200, i), text(rnd.randint(1, 20) * 1024))
# Archives of a few large files: each 4 MiB block shifted, so that no file repeats another.
block = text(4 << 20)
def large(name, count, mib):
    folder = os.path.join(root, name); os.makedirs(folder)
    with zipfile.ZipFile(os.path.join(folder, 'Large_BackUp_d20261210.zip'), 'w',
                         zipfile.ZIP_DEFLATED, allowZip64=True) as z:
        for i in range(count):
            with z.open('home/user/big%d.dat' % i, 'w', force_zip64=True) as f:
                for j in range(mib // 4):
                    k = (i * 64 + j) * 7919 % len(block)
                    f.write(block[k:] + block[:k])
large('large', 2, 256 // scale)
large('many-large', 8, 64 // scale)
PY

cat "$work"/many/*.zip "$work"/files/*.zip "$work"/*large/*.zip >/dev/null # warm the cache
export QUILLARO_HOME=$work/home QT_QPA_PLATFORM=offscreen

for pattern in '*' 'report*.doc'; do
  read -r _ seconds _ _ rows < <("$tool" search "$work/many" "$pattern")
  printf 'search 100 archives, 100000 entries, pattern %-12s %6.3f s, %6d rows\n' \
    "\"$pattern\"" "$seconds" "$rows"
done

# The window's own restore time (its search and start-up aside), with the tool's peak memory.
ours() {
  local measured
  rm -rf "$work/ours" && mkdir "$work/ours"
  measured=$(bench_measure "$tool" restore "$work/$set" "$work/ours") || exit 1
  echo "$(sed -n 's/^restore \([0-9.]*\) s.*/\1/p' "$work/stdout") ${measured#* }"
}
theirs() {
  rm -rf "$work/unzip" && mkdir "$work/unzip"
  bench_measure unzip -qq -o "$work/$set"/*.zip -d "$work/unzip"
}

listing() { (cd "$1" && find . -type f -printf '%P %s %T@\n' | sort); }

for set in files large many-large; do
  for ((round = 0; round < rounds; round++)); do
    bench_pair "$set" "$round" ours theirs
    diff -r "$work/unzip" "$work/ours" >/dev/null || bench_fail "restored files differ from unzip's"
    [ "$(listing "$work/unzip")" = "$(listing "$work/ours")" ] ||
      bench_fail "restored files' sizes or times differ from unzip's"
  done
done
rm -rf "$work/unzip" "$work/ours"

bench_header "restoring a whole archive with the restore window, against unzip into an empty folder"
bench_report files "restore, $((10000 / scale)) files of 1-20 KiB" "unzip" 0.6 restore-files
bench_report large "restore, 2 files of $((256 / scale)) MiB" "unzip" 0.5 restore-large
bench_report many-large "restore, 8 files of $((64 / scale)) MiB (many-large)" "unzip" 0.3 \
  restore-many-large
