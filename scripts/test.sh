#!/usr/bin/env bash
# Sets up, builds, starts a throwaway PostgreSQL server and runs every test
# through ctest. Extra arguments go to ctest (for example -R literals).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
"$top/scripts/setup.sh"
BUILD_DIR="$build" "$top/scripts/build.sh"

pgdir=""
cleanup() {
  if [ -n "$pgdir" ]; then
    "$top/scripts/pg-stop.sh" "$pgdir" || true
  fi
}
trap cleanup EXIT

if pgdir="$("$top/scripts/pg-start.sh")"; then
  # shellcheck disable=SC1090
  source "$pgdir/env.sh"
else
  pgdir=""
  echo "test: PostgreSQL could not be started; its tests will skip (and fail under CI)" >&2
fi

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
