#!/usr/bin/env bash
# Sets everything up, builds, and renders the built-in demo through the plugin with the
# headless host. Frames go to out/demo/ (or the folder given as the first argument); the
# debris sequences, where the dancer also jumps and throws an arm, go beside it into
# <folder>-debris-solid/ and <folder>-debris-sparks/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build="${ORV_BUILD_DIR:-build}"
out="${1:-out/demo}"
"$build/host/ffhost" params "$build/OrvDravik.so"
"$build/host/ffhost" render --out "$out" "$build/OrvDravik.so"
for material in Solid Sparks; do
	folder="$out-debris-$(echo "$material" | tr '[:upper:]' '[:lower:]')"
	"$build/host/ffhost" render --out "$folder" --frames 60 --motion throw \
		--param "Material=$material" --param Debris=1 "$build/OrvDravik.so"
done
