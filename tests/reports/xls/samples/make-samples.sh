#!/usr/bin/env bash
# Makes the sample workbooks of the workbook tests from their flat
# OpenDocument sources with LibreOffice (libreoffice-calc-nogui):
#   Report.xls      three sheets; REPORT has a merged title, formatted
#                   headings and set column widths
#   ReportLong.xls  REPORT is the last sheet and already holds 40 rows with
#                   numbers and formulas under a title merged over two rows
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
soffice -env:UserInstallation="file://$profile" --headless --convert-to 'xls:MS Excel 97' \
  --outdir "$here" "$here/Report.fods" "$here/ReportLong.fods"
