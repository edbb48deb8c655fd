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
if [ ! -f "$demo/DAT/IDPARAM.INI" ]; then
  printf '[PARAM]\r\nCustName=示範總部\r\nCalendar=YYYY/MM/DD\r\nDateSep=/\r\n' > "$demo/DAT/IDPARAM.INI"
fi
if [ -x "$build/tools/seeddemo/trv518-seed" ]; then
  "$build/tools/seeddemo/trv518-seed" --root "$demo"
fi

launch=("$demo/bin/TRV518")
if [ -x "$build/tools/launcher/trv518-launch" ]; then
  launch=("$build/tools/launcher/trv518-launch" --root "$demo")
fi

if [ -n "${DISPLAY:-}" ] && [ -z "${TRV518_SCREENSHOT:-}" ]; then
  exec "${launch[@]}"
fi
shot="${TRV518_SCREENSHOT:-$demo/screenshot.png}"
echo "run-demo: no display; running under Xvfb, screenshot to $shot"
rm -f "$shot"
TRV518_SCREENSHOT="$shot" xvfb-run -a -s "-screen 0 1280x1024x24" "${launch[@]}" || true
if [ -s "$shot" ]; then
  echo "run-demo: screenshot saved: $shot"
else
  echo "run-demo: no screenshot was saved" >&2
  exit 1
fi
