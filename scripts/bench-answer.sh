#!/usr/bin/env bash
# How fast the window answers an assistive tool during a run: the program is started on an Xvfb
# of its own with a D-Bus session and the accessibility bus, a ZIP run over one large file of
# random data is started with F5, and the status line is read through the bus (pyatspi) over and
# over until the run has ended. Prints how long the reads took (median, 99th percentile, longest;
# goal: every read within 0.1 s) and the status line the run ended with.
# Usage: scripts/bench-answer.sh [build folder]
#   env: MIB (1024: the file's size), XVFB (87: the display number), SPLIT (0; 1 splits the file
#        into parts of 100 MB), ENCRYPT (0; 1 encrypts the archive), COPY (0; 1 copies the folder
#        in place of zipping it)
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
bench_init answer "${1:-}" Xvfb dbus-run-session
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || bench_fail "pyatspi is missing: apt-get install python3-pyatspi"
mib=${MIB:-1024}
display=${XVFB:-87}

mkdir -p "$work/src" "$work/dest"
head -c $((mib << 20)) /dev/urandom >"$work/src/large.bin"
extra=(chkSound=0 "txtPathBackUp=$work/dest")
if [ "${SPLIT:-0}" = 1 ]; then
  extra+=(chkMaxZIPsize=1 txtMaxZIPsize=100 chkSplit=1)
else
  extra+=(chkMaxZIPsize=0)
fi
[ "${ENCRYPT:-0}" = 1 ] && extra+=(chkEncrypt=1 chkRemeberPassword=1 txtEncryptPassword=secret)
export QUILLARO_HOME=$work/home
bench_home "$QUILLARO_HOME" "${COPY:-0}" "$work/src" optNewOnly=0 optComplete=-1 "${extra[@]}"

Xvfb ":$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

cat >"$work/probe.py" <<'PY'
import os, statistics, subprocess, sys, time
import pyatspi

program, display = sys.argv[1], sys.argv[2]
env = dict(os.environ, DISPLAY=':' + display, QT_QPA_PLATFORM='xcb', QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')

def find(node, name, role, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.name == name and node.getRole() == role:
            return node
        for child in node:
            found = find(child, name, role, depth + 1)
            if found:
                return found
    except Exception:
        return None
    return None

def locate(name, role):
    deadline = time.time() + 60
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name.lower().startswith('quillaro'):
                found = find(app, name, role)
                if found:
                    return found
        time.sleep(0.5)
    sys.exit(name + ' was not found on the accessibility bus')

if program == 'press':
    # The button's action answers only once the run it starts has ended, so it is pressed from a
    # client of its own while this one reads.
    try:
        locate('Start', pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
    except Exception:
        pass
    sys.exit(0)

proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
status = locate('Status', pyatspi.ROLE_TEXT)
read = lambda: status.queryText().getText(0, -1)
time.sleep(2)  # the profile has loaded
print('before the run: ' + read(), flush=True)
press = subprocess.Popen([sys.executable, __file__, 'press', display])
reads, text, started = [], '', time.time()
while time.time() - started < float(os.environ.get('LIMIT', '900')):
    begin = time.perf_counter()
    text = read()
    reads.append((time.perf_counter() - begin, text))
    if len(reads) > 20 and ('finished' in text or 'failed' in text or 'stopped' in text):
        break
    time.sleep(0.02)
proc.terminate()
proc.wait(30)
press.wait(30)
times = sorted(t for t, _ in reads)
print('%d reads in %.0f s: median %.3f s, 99th percentile %.3f s, longest %.3f s' % (
    len(times), time.time() - started, statistics.median(times), times[int(len(times) * 0.99)], times[-1]))
for took, said in sorted(reads, reverse=True)[:3]:
    print('  %.3f s, answered: %s' % (took, said))
print('ended with: ' + text)
sys.exit(0 if times[-1] <= 0.1 else 3)
PY
dbus-run-session -- bash -c '/usr/libexec/at-spi-bus-launcher --launch-immediately & sleep 1; exec /usr/bin/python3 "$1" "$2" "$3"' \
  probe "$work/probe.py" "$program" "$display"
