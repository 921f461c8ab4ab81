#!/usr/bin/env bash
# Renders the user manual (manual.html + manual.css, with the embedded fonts and the logo) into
# Korvalent_Manual_eng.pdf beside this script and checks it has its 8 pages.
# Needs Debian's weasyprint (and pdfinfo from poppler-utils for the check); the build does not.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="$here/Korvalent_Manual_eng.pdf"

# A fixed date keeps the file the same from run to run.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-1735689600}"
weasyprint --pdf-version 1.6 --pdf-identifier korvalent-manual-1.0.0 "$here/manual.html" "$out"

pages="$(pdfinfo "$out" | awk '/^Pages:/ { print $2 }')"
if [ "$pages" != "8" ]; then
    echo "The manual has $pages pages, not 8: shorten or rebalance a section." >&2
    exit 1
fi
echo "Wrote $out ($(stat -c %s "$out") bytes, $pages pages)"
