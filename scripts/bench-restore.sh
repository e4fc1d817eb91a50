#!/usr/bin/env bash
# Times the restore window, driven offscreen:
#  1. searching 100 archives holding 100,000 entries in all, for every name and for a few;
#  2. restoring a whole archive of 10,000 files against "unzip" of the same archive into an
#     empty folder, side by side (the window should stay at or below 1.2 times unzip's time);
#  3. peak memory restoring small files against restoring two 256 MiB files (it should not
#     grow with the size of the entries).
# Usage: scripts/bench-restore.sh [build folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
tool=$build/tests/ui/bench_restore
[ -x "$tool" ] || { echo "build first: $tool is missing" >&2; exit 1; }
command -v unzip >/dev/null || { echo "Info-ZIP unzip is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-restore.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUILLARO_HOME=$work/home QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"
unset DISPLAY WAYLAND_DISPLAY

/usr/bin/python3 - "$work" <<'PY'
import os, random, sys, zipfile
root = sys.argv[1]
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
    for i in range(10000):
        z.writestr('home/user/dir%02d/file%05d.txt' % (i // 200, i), text(rnd.randint(1, 20) * 1024))
# One archive of two 256 MiB files.
large = os.path.join(root, 'large'); os.makedirs(large)
block = text(4 << 20)
with zipfile.ZipFile(os.path.join(large, 'Large_BackUp_d20261210.zip'), 'w',
                     zipfile.ZIP_DEFLATED, allowZip64=True) as z:
    for i in range(2):
        with z.open('home/user/big%d.dat' % i, 'w', force_zip64=True) as f:
            for j in range(64):
                k = (i * 64 + j) * 7919 % len(block)
                f.write(block[k:] + block[:k])
PY

measure() { # label, command...: the command's output, then "seconds peak-KiB"
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time.$label" "$@"
  cat "$work/time.$label"
}

cat "$work"/many/*.zip "$work"/files/*.zip "$work"/large/*.zip >/dev/null # warm the cache

for pattern in '*' 'report*.doc'; do
  read -r _ seconds _ _ rows < <("$tool" search "$work/many" "$pattern")
  printf 'search 100 archives, 100000 entries, pattern %-12s %6.3f s, %6d rows\n' \
    "\"$pattern\"" "$seconds" "$rows"
done

# ROUNDS rounds (5) side by side, the order alternating, the medians kept: other work on the
# machine shows in single runs.
rounds=${ROUNDS:-5}
median() { python3 -c 'import statistics, sys; print(statistics.median(map(float, sys.argv[1:])))' "$@"; }
for set in files large; do
  times_u=(); times_q=(); peak_u=0; peak_q=0
  for (( round = 1; round <= rounds; round++ )); do
    rm -rf "$work/unzip" "$work/ours"
    mkdir "$work/unzip" "$work/ours"
    # Who goes first takes turns: the file system still works off the files deleted before.
    if (( round % 2 )); then
      read -r ut um < <(measure unzip unzip -qq -o "$work/$set"/*.zip -d "$work/unzip")
      out=$(measure ours "$tool" restore "$work/$set" "$work/ours")
    else
      out=$(measure ours "$tool" restore "$work/$set" "$work/ours")
      read -r ut um < <(measure unzip unzip -qq -o "$work/$set"/*.zip -d "$work/unzip")
    fi
    restore=$(sed -n 's/^restore \([0-9.]*\) s.*/\1/p' <<<"$out")
    read -r _ qm < <(tail -1 <<<"$out")
    diff -r "$work/unzip" "$work/ours" >/dev/null || { echo "restored files differ from unzip's" >&2; exit 1; }
    times_u+=("$ut"); times_q+=("$restore")
    peak_u=$(( um > peak_u ? um : peak_u )); peak_q=$(( qm > peak_q ? qm : peak_q ))
  done
  med_u=$(median "${times_u[@]}"); med_q=$(median "${times_q[@]}")
  ratio=$(python3 -c "print('%.2f' % ($med_q / max($med_u, 0.01)))")
  printf '%-6s unzip: %6.2f s %7d KiB | restore window: %6.2f s %7d KiB | ratio %s (median of %d, goal 1.2)\n' \
    "$set" "$med_u" "$peak_u" "$med_q" "$peak_q" "$ratio" "$rounds"
done
