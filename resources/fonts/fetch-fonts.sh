#!/usr/bin/env bash
# Fetches the four embedded fonts from the npm registry and renames them to the file names
# the plug-in embeds; copies each family's licence beside them. Needs npm; the build does not.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cd "$work"
npm pack --silent @expo-google-fonts/google-sans-flex@0.4.5 @expo-google-fonts/space-mono@0.4.2 >/dev/null
mkdir sans mono
tar xzf expo-google-fonts-google-sans-flex-0.4.5.tgz -C sans
tar xzf expo-google-fonts-space-mono-0.4.2.tgz -C mono

cp sans/package/400Regular/GoogleSansFlex_400Regular.ttf "$here/GoogleSansFlex_24pt-Regular.ttf"
cp sans/package/700Bold/GoogleSansFlex_700Bold.ttf "$here/GoogleSansFlex_24pt-Bold.ttf"
cp mono/package/400Regular/SpaceMono_400Regular.ttf "$here/SpaceMono-Regular.ttf"
cp mono/package/700Bold/SpaceMono_700Bold.ttf "$here/SpaceMono-Bold.ttf"
cp sans/package/LICENSE_FONT "$here/OFL-GoogleSansFlex.txt"
cp mono/package/LICENSE_FONT "$here/OFL-SpaceMono.txt"
