#!/usr/bin/env bash
# Sets everything up, builds, and renders the built-in demo through the plugin with the
# headless host. Frames go to out/demo/ (or the folder given as the first argument), the
# same dance with "Motion" (the blocks only where the dancer moves) to its motion/ folder,
# the dancer six times as fast, with default parameters, to its fast/ folder, and two debris
# sequences, where the dancer also jumps and throws an arm and pieces break off its body, to
# its debris-solid/ and debris-fragment/ folders; and the same dancer over an opaque brick
# wall, as a camera without a keyer sees it, the subject found by "Motion", to wall-motion/.
# A run replaces what an earlier one rendered.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build="${ORV_BUILD_DIR:-build}"
out="${1:-out/demo}"
"$build/host/ffhost" params "$build/OrvDravik.so"
"$build/host/ffhost" render --overwrite --out "$out" "$build/OrvDravik.so"
"$build/host/ffhost" render --overwrite --out "$out/motion" --param Motion_Mode=Motion "$build/OrvDravik.so"
"$build/host/ffhost" render --overwrite --out "$out/fast" --speed 6 "$build/OrvDravik.so"
for material in Solid Fragment; do
	"$build/host/ffhost" render --overwrite --out "$out/debris-$(echo "$material" | tr '[:upper:]' '[:lower:]')" --frames 60 --motion throw \
		--param "Material=$material" --param Debris=1 "$build/OrvDravik.so"
done
"$build/host/ffhost" render --overwrite --out "$out/wall-motion" --frames 48 --motion throw --scene wall \
	--param Mask_Source=Motion --param Material=Solid --param Debris=1 "$build/OrvDravik.so"
