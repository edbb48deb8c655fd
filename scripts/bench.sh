#!/usr/bin/env bash
# Sets up, builds, starts a PostgreSQL server that writes through to the disk
# as a store server does, and runs the head-office benchmark on both engines.
# Arguments go to trv518_bench (for example --sizes 2000 --reps 1).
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
if pgdir="$(TRV518_PG_DURABLE=1 "$top/scripts/pg-start.sh")"; then
  # shellcheck disable=SC1090
  source "$pgdir/env.sh"
else
  pgdir=""
  echo "bench: PostgreSQL could not be started; only SQLite is measured" >&2
fi
"$build/bench/trv518_bench" "$@"
