#!/usr/bin/env bash
# Builds the Release VST3 and installs it into ~/.vst3, where Linux hosts look for VST3 plug-ins.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"

build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALENT_BUILD_TESTS=OFF
cmake --build "$build" --target Korvalent_VST3

bundle="$build/Korvalent_artefacts/Release/VST3/Korvalent.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Korvalent.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Korvalent.vst3"
