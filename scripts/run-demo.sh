#!/usr/bin/env bash
# Sets up, builds, lays out the demo root and starts the program on it.
# With a display the window opens; without one the program runs under Xvfb,
# saves a screenshot of the main window and ends.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
"$top/scripts/setup.sh"
BUILD_DIR="$build" "$top/scripts/build.sh"

demo="${DEMO_ROOT:-$build/demo}"
mkdir -p "$demo/bin" "$demo/DAT" "$demo/LOG"
cp -f "$build/src/TRV518" "$demo/bin/TRV518"
cp -f "$top/fonts/fonts.conf" "$demo/bin/fonts.conf"
# The demo data: store, menu and catalogue databases, settings file and the
# hand-over values the menu stand-in writes (user HQ01, all rights).
"$build/tools/seeddemo/trv518-seed" --root "$demo"
launch=("$build/tools/launcher/trv518-launch" --root "$demo" ${DEMO_USER:+--user "$DEMO_USER"} ${DEMO_GROUP:+--group "$DEMO_GROUP"})

if [ -n "${DISPLAY:-}" ] && [ -z "${TRV518_SCREENSHOT:-}" ]; then
  exec "${launch[@]}"
fi
shot="${TRV518_SCREENSHOT:-$demo/screenshot.png}"
echo "run-demo: no display; running under Xvfb, screenshot to $shot"
rm -f "$shot"
rc=0
TRV518_SCREENSHOT="$shot" xvfb-run -a -s "-screen 0 1280x1024x24" "${launch[@]}" || rc=$?
if [ "$rc" -eq 0 ] && [ -s "$shot" ]; then
  echo "run-demo: screenshot of the main window saved: $shot"
elif [ -s "$shot" ]; then
  echo "run-demo: the main window did not open; what stood in its way is in $shot" >&2
  exit 1
else
  echo "run-demo: the program ended before its window opened (see $demo/LOG)" >&2
  exit 1
fi
