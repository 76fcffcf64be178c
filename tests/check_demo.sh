#!/usr/bin/env bash
# The README's main command, kept honest at a small size: `ffhost render` draws the built-in
# demo through the plugin into a folder it creates and leaves one PNG of the requested size
# per frame. The tool's exit code also covers what it checks itself: every output pixel a
# valid premultiplied colour and no GL error left behind.
# Usage: bash check_demo.sh <plugin.so> [ffhost]   (ffhost defaults to the one built beside the plugin)
set -euo pipefail

plugin="${1:?usage: check_demo.sh <plugin shared library> [ffhost]}"
ffhost="${2:-$(dirname "$plugin")/host/ffhost}"
if [[ ! -x "$ffhost" ]]; then
	echo "FAIL: no ffhost at $ffhost" >&2
	exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out="$scratch/nested/frames"

if ! LP_NUM_THREADS=2 "$ffhost" render --out "$out" --frames 2 --size 160x90 "$plugin" >"$scratch/log" 2>&1; then
	echo "FAIL: ffhost render failed:" >&2
	sed 's/^/  /' "$scratch/log" >&2
	exit 1
fi

# A PNG starts with its 8-byte signature, then the IHDR chunk whose first fields are the
# width and height as big-endian 32-bit numbers (bytes 16..23).
header() { od -An -tx1 -N24 "$1" | tr -d ' \n'; }
expected_png="89504e470d0a1a0a"
expected_size="000000a00000005a" # 160, 90
for frame in frame_000.png frame_001.png; do
	if [[ ! -f "$out/$frame" ]]; then
		echo "FAIL: $frame was not written; the folder holds: $(ls "$out" 2>/dev/null | tr '\n' ' ')" >&2
		exit 1
	fi
	bytes=$(header "$out/$frame")
	if [[ "${bytes:0:16}" != "$expected_png" || "${bytes:32:16}" != "$expected_size" ]]; then
		echo "FAIL: $frame is not a 160x90 PNG (header $bytes)" >&2
		exit 1
	fi
done
if [[ -e "$out/frame_002.png" ]]; then
	echo "FAIL: more frames than asked for" >&2
	exit 1
fi
if ! grep -q "^Frames in $out" "$scratch/log"; then
	echo "FAIL: the output does not name the folder:" >&2
	sed 's/^/  /' "$scratch/log" >&2
	exit 1
fi
echo "OK: ffhost render wrote frame_000.png and frame_001.png (160x90) into a new folder"
