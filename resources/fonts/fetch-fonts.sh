#!/usr/bin/env bash
# Fetches the four embedded fonts from the npm registry and writes them under the file names the
# plug-in embeds; copies each family's licence beside them. Needs npm, woff2_decompress (Debian:
# woff2) and Python 3 with fontTools (Debian: python3-fonttools); the build needs none of them.
#
# Google Sans Flex is embedded at its 24 pt optical size. The static files on the registry are all
# the 18 pt size (their STAT table says opsz 18), so both cuts are instanced from the variable font
# of @fontsource-variable/google-sans-flex at opsz 24, weights 400 and 700, its other axes at their
# defaults. That package splits the font by script; its Latin file (Basic Latin, Latin-1 and the
# common punctuation, 227 characters) holds every character the editor draws. Its WOFF2 is newer
# than Debian 12's fontTools reads (an overlap bitmap in the glyph table), so woff2_decompress
# unpacks it. The instances keep the family and style names the plug-in loads them by (Google Sans
# Flex, Regular or Bold); their full and PostScript names and their STAT table say 24pt.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Debian's fontTools is installed for the system's Python, which need not be the first on PATH.
python=python3
if ! "$python" -c 'import fontTools' 2>/dev/null; then
    python=/usr/bin/python3
fi

cd "$work"
npm pack --silent @fontsource-variable/google-sans-flex@5.3.1 @expo-google-fonts/space-mono@0.4.2 >/dev/null
mkdir sans mono
tar xzf fontsource-variable-google-sans-flex-5.3.1.tgz -C sans
tar xzf expo-google-fonts-space-mono-0.4.2.tgz -C mono

cp sans/package/files/google-sans-flex-latin-full-normal.woff2 GoogleSansFlex-Latin-Variable.woff2
woff2_decompress GoogleSansFlex-Latin-Variable.woff2 >/dev/null

"$python" - GoogleSansFlex-Latin-Variable.ttf "$here" <<'EOF'
import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

source, destination = sys.argv[1], sys.argv[2]

for weight, style in ((400, "Regular"), (700, "Bold")):
    # The source's timestamp is kept, so every run writes the same bytes.
    font = TTFont(source, recalcTimestamp=False)
    location = {"opsz": 24, "wght": weight, "wdth": 100, "GRAD": 0, "ROND": 0, "slnt": 0}
    # Names from the STAT table set the style bits; the names themselves are set below.
    font = instancer.instantiateVariableFont(font, location, updateFontNames=True)

    names = font["name"]
    version = names.getDebugName(3).split(";")[0]
    postScriptName = f"GoogleSansFlex24pt-{style}"
    names.removeNames(nameID=16)
    names.removeNames(nameID=17)
    for nameID, text in ((1, "Google Sans Flex"), (2, style), (3, f"{version};GOOG;{postScriptName}"),
                         (4, f"Google Sans Flex 24pt {style}"), (6, postScriptName)):
        names.setName(text, nameID, 3, 1, 0x409)

    font.save(f"{destination}/GoogleSansFlex_24pt-{style}.ttf")
EOF

cp mono/package/400Regular/SpaceMono_400Regular.ttf "$here/SpaceMono-Regular.ttf"
cp mono/package/700Bold/SpaceMono_700Bold.ttf "$here/SpaceMono-Bold.ttf"
cp sans/package/LICENSE "$here/OFL-GoogleSansFlex.txt"
cp mono/package/LICENSE_FONT "$here/OFL-SpaceMono.txt"
