#!/usr/bin/env bash
# Compiles the whole tree as its users and packagers build it, a warning in the project's code
# failing the build: in Release (build-release/) and with Debian's package flags, build type
# None (build-deb/). Nothing is run: what these builds add to the suite's is the optimiser's and
# _FORTIFY_SOURCE's warnings. Uses ccache where it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
common=(-DQUILLARO_WERROR=ON)
if command -v ccache >/dev/null; then
  common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

compile() {
  local folder=$1
  shift
  cmake -S . -B "$folder" "${common[@]}" "$@" >/dev/null
  cmake --build "$folder" -j"$(nproc)"
}

flags() { dpkg-buildflags --get "$1"; }

compile build-release -DCMAKE_BUILD_TYPE=Release
# CMake reads no preprocessor flags: Debian's packaging adds them to the compiler's.
compile build-deb -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)"
