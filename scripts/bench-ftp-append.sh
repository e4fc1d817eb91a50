#!/usr/bin/env bash
# The second appending ZIP run of the day to a destination folder and an FTP server beside it,
# against a day's archive of MB megabytes (default 200) on a loopback server (pyftpdlib) that
# takes and sends RATE bytes a second (default 4000000), timed against the same upload alone
# (curl -T of the extended archive to the same server). The run sends the extended archive once;
# it fetches nothing of a server that holds what it delivered there. The server's copy must be
# the folder's, byte for byte, and pass unzip -t. Goal GOAL (default 1.2).
# Usage: scripts/bench-ftp-append.sh [build folder]   (env: MB, RATE, ROUNDS, GOAL)
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench_init ftp-append "${1:-}" unzip cmp curl
mb=${MB:-200}
rate=${RATE:-4000000}
goal=${GOAL:-1.2}
/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null || bench_fail "pyftpdlib is missing: apt-get install python3-pyftpdlib"

serve=$work/server
mkdir -p "$serve"
/usr/bin/python3 "$here/tests/support/ftp_server.py" "$serve" "--read-limit=$rate" \
  "--write-limit=$rate" "--retr-log=$work/retr.log" >"$work/port" 2>"$work/server.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || bench_fail "the FTP server did not start"

src=$work/src
# Data that does not shrink: the archive is as large as the files.
mkdir -p "$src"
head -c "$((mb * 1048576))" /dev/urandom >"$src/day.bin"

# program home: the profile appends to the folder and the server's folder "night".
ftp_home() {
  bench_home "$1" 0 "$src" chkAppendArchive=1 chkFTP=1 txtFTPdir=night
  /usr/bin/python3 - "$1" "$port" <<'PY'
import os, pwd, sys
home, port = sys.argv[1], sys.argv[2]
user = pwd.getpwuid(os.geteuid()).pw_name.strip().upper() or 'GUEST'
with open(os.path.join(home, 'settings.ini'), 'a') as f:
    for key, value in (('txtFTPserver', '127.0.0.1'), ('txtFTPport', port), ('txtFTPuser', 'u'),
                       ('txtFTPpassword', 'pw')):
        f.write('Quillaro\\%s\\Settings\\%s=%s\n' % (user, key, value))
PY
}

upload_alone() { # the extended archive, sent as the run sends it
  bench_measure curl -sS -T "$1" "ftp://u:pw@127.0.0.1:$port/alone/" --ftp-create-dirs
}

bench_header "the second appending run to a folder and a server at $rate bytes/s, $mb MB archive"
key=append-ftp
for ((round = 0; round < rounds; round++)); do
  home=$work/home
  dest=$work/dest
  rm -rf "$dest" "$serve/night" "$serve/alone" "$work/retr.log"
  mkdir -p "$dest"
  ftp_home "$home"
  (bench_ours "$home" "$dest" >/dev/null)
  echo changed >"$src/small.txt"
  second=$(bench_ours "$home" "$dest")
  rm -f "$src/small.txt"
  archive=$(ls "$dest"/*.zip)
  unzip -tqq "$archive" >/dev/null || bench_fail "$archive fails unzip -t"
  cmp -s "$archive" "$serve/night/$(basename "$archive")" || bench_fail "the server's copy differs"
  [ ! -s "$work/retr.log" ] || bench_fail "the run fetched from the server: $(cat "$work/retr.log")"
  alone=$(upload_alone "$archive")
  BENCH_T_OURS[$key]+=" ${second% *}"
  BENCH_M_OURS[$key]+=" ${second#* }"
  BENCH_T_ANCHOR[$key]+=" ${alone% *}"
  BENCH_M_ANCHOR[$key]+=" ${alone#* }"
done
bench_report "$key" "second appending run, folder + FTP" "curl -T of that archive alone" "$goal"
