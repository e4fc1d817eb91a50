#!/usr/bin/env bash
# Installs the build's packages, builds everything and runs every test.
#   bash scripts/test.sh              the suite, built in build/
#   bash scripts/test.sh --sanitize   the suite built with AddressSanitizer and
#                                     UndefinedBehaviorSanitizer, in build-sanitize/
# A warning in the project's code fails the build (-DQUILLARO_WERROR=OFF lets it pass). Any
# further arguments (-DNAME=VALUE) go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARO_WERROR=ON)
if [ "${1:-}" = --sanitize ]; then
  shift
  folder=build-sanitize
  options+=(-DQUILLARO_SANITIZE=address,undefined)
fi
bash scripts/setup-debian.sh
cmake -S . -B "$folder" "${options[@]}" "$@" >/dev/null
cmake --build "$folder" -j"$(nproc)"
ctest --test-dir "$folder" --output-on-failure -j"$(nproc)"
