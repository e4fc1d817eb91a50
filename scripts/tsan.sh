#!/usr/bin/env bash
# ThreadSanitizer over the tests of the code that runs on more than one thread: the ZIP
# read-ahead and its deflate blocks, the restore's inflate on every core, the cipher's writer
# thread, the side thread that keeps the window answering (AnswerWhile) and what it hands back to
# the caller's thread, the file copy's side thread, the disc writer's reading thread, and the
# window's runs that use them all.
# Builds the tree with -fsanitize=thread in a folder of its own and runs those tests through
# CTest; every report fails its test and is shown whole. Qt and the system libraries are not
# built with it: tests/sanitizers/tsan.supp holds what ThreadSanitizer cannot see inside them,
# so that what it shows is the project's own.
# Usage: scripts/tsan.sh [build folder] [ctest -R pattern]   (default: build-tsan, the list below)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-tsan}
tests=(tst_Events tst_ZipArchive tst_ExtractQueue tst_clsBlowfish tst_Quillaro_FileSync tst_BackupRun tst_CdRecorder
       tst_frmMain_BackUp_Run tst_frmMain_BackUp_CdRun tst_frmRestore)
pattern=${2:-"^($(IFS='|'; echo "${tests[*]}"))\$"}
jobs=${JOBS:-$(nproc)}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARO_SANITIZE=thread >/dev/null
cmake --build "$build" -j"$jobs" --target quillaro "${tests[@]}"
# ThreadSanitizer maps memory at fixed places that a randomised layout of 32 bits or more can
# collide with; it then fails at start ("unexpected memory mapping").
setarch "$(uname -m)" -R ctest --test-dir "$build" -R "$pattern" --output-on-failure -j"$jobs"
