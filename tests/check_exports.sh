#!/usr/bin/env bash
# The plugin exports plugMain and SetLogCallback and nothing else: any other dynamic symbol
# could clash with the host's or another plugin's (a second GLEW, a C++ runtime symbol).
# Usage: bash check_exports.sh <plugin.so>
set -euo pipefail

plugin="${1:?usage: check_exports.sh <plugin shared library>}"
if [[ ! -f "$plugin" ]]; then
	echo "FAIL: no such file: $plugin" >&2
	exit 1
fi

# Defined dynamic symbols, names only. Linker-made section and version markers carry no
# code a host could bind to: the ones with no type (A: absolute version nodes such as
# "VERS_1.0") and the linker's own boundary symbols.
exported=$(nm -D --defined-only "$plugin" \
	| awk '$2 != "A" { print $3 }' \
	| grep -v -E '^(_init|_fini|_edata|_end|__bss_start|_DYNAMIC|_GLOBAL_OFFSET_TABLE_)$' \
	| sed 's/@.*//' \
	| sort -u)
expected=$(printf '%s\n' SetLogCallback plugMain | sort -u)

if [[ "$exported" != "$expected" ]]; then
	echo "FAIL: $plugin exports:" >&2
	echo "$exported" | sed 's/^/  /' >&2
	echo "expected exactly:" >&2
	echo "$expected" | sed 's/^/  /' >&2
	exit 1
fi
echo "OK: $plugin exports exactly plugMain and SetLogCallback"
