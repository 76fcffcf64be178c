#!/usr/bin/env bash
# The Windows build, made and proven on this Linux machine: cross-builds the plugin as a
# 64-bit OrvDravik.dll with MinGW-w64, checks its export and import tables, and runs the
# Windows test programs against it under Wine (WGL on Mesa's llvmpipe, on a virtual X
# display). Installs what a fresh Debian 12 machine lacks when run as root; safe to run
# again (GLEW and the Wine prefix are made once and kept).
#
# Settings (environment):
#   ORV_WIN_BUILD_DIR  the cross build folder (default build-win)
#   ORV_WIN_CACHE      GLEW for MinGW and the Wine prefix are kept here (default /var/tmp/orv-windows)
#   ORV_WIN_TESTS      a ctest -R pattern choosing the tests to run under Wine (default: all)
#   ORV_BUILD_DIR      the native build of the same sources whose .so the DLL is compared
#                      with (default build, as scripts/test.sh leaves it; skipped if absent)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

build=$(realpath -m "${ORV_WIN_BUILD_DIR:-build-win}")
cache="${ORV_WIN_CACHE:-/var/tmp/orv-windows}"
tests_pattern="${ORV_WIN_TESTS:-}"
glew_dir="$cache/glew"
export WINEPREFIX="$cache/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mingw=x86_64-w64-mingw32

summary=()
note() { summary+=("$1"); echo "== $1"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
seconds_since() { echo $(( $(date +%s) - $1 )); }

# --- 1. Packages -------------------------------------------------------------------------
# Wine's X11 driver loads libGL and the X extension libraries at run time; libwine only
# recommends them, and recommendations are not installed here.
packages=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest libstb-dev
          wine wine64 xvfb xauth dpkg-dev libgl1 libgl1-mesa-dri libxrender1 libxrandr2 libxi6
          libxcursor1 libxxf86vm1)
missing=()
for package in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
	[ "$(id -u)" -eq 0 ] || fail "missing Debian packages (run as root to install them): ${missing[*]}"
	echo "Installing: ${missing[*]}"
	apt-get update -qq
	DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
note "packages: MinGW-w64 $($mingw-g++-posix -dumpfullversion), $(wine --version)"

# --- 2. GLEW for MinGW, from Debian's glew source package (kept in the cache) -------------
# Debian ships no GLEW for Windows, but its source package carries the generated glew.c
# and headers; they build into a static library with the cross compiler alone.
source_entry=/etc/apt/sources.list.d/orv-glew-source.sources
remove_source_entry()
{
	if [ -f "$source_entry" ]; then
		rm -f "$source_entry"
		apt-get update -qq || true
	fi
}
if [ ! -f "$glew_dir/lib/libglew32s.a" ] || [ ! -f "$glew_dir/include/GL/glew.h" ]; then
	[ "$(id -u)" -eq 0 ] || fail "GLEW for MinGW is not built yet in $glew_dir; run once as root"
	started=$(date +%s)
	mkdir -p "$cache"
	work=$(mktemp -d "$cache/glew-source.XXXXXX")
	chmod 755 "$work"
	trap 'remove_source_entry; rm -rf "$work"' EXIT
	# A deb-src twin of the machine's main Debian entry, for as long as the download takes.
	main_sources=/etc/apt/sources.list.d/debian.sources
	uri=$(awk '/^URIs:/ { print $2; exit }' "$main_sources" 2>/dev/null || true)
	signed_by=$(awk '/^Signed-By:/ { print $2; exit }' "$main_sources" 2>/dev/null || true)
	cat > "$source_entry" <<-EOF
		Types: deb-src
		URIs: ${uri:-http://deb.debian.org/debian}
		Suites: bookworm
		Components: main
		Signed-By: ${signed_by:-/usr/share/keyrings/debian-archive-keyring.gpg}
	EOF
	apt-get update -qq
	( cd "$work" && apt-get source -qq glew >/dev/null 2>&1 ) || fail "apt-get source glew failed"
	remove_source_entry
	source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'glew-*' | head -n 1)
	[ -n "$source_dir" ] && [ -f "$source_dir/src/glew.c" ] || fail "no src/glew.c in Debian's glew source package"
	rm -rf "$glew_dir.new"
	mkdir -p "$glew_dir.new/lib" "$glew_dir.new/include/GL"
	"$mingw-gcc-posix" -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$source_dir/include" \
		-c "$source_dir/src/glew.c" -o "$work/glew.o"
	"$mingw-ar" rcs "$glew_dir.new/lib/libglew32s.a" "$work/glew.o"
	cp "$source_dir/include/GL/glew.h" "$source_dir/include/GL/wglew.h" "$glew_dir.new/include/GL/"
	cp "$source_dir/LICENSE.txt" "$glew_dir.new/"
	basename "$source_dir" > "$glew_dir.new/VERSION"
	rm -rf "$glew_dir" "$work"
	mv "$glew_dir.new" "$glew_dir"
	trap - EXIT
	note "GLEW: built $(cat "$glew_dir/VERSION") for MinGW into $glew_dir in $(seconds_since "$started") s"
else
	note "GLEW: $(cat "$glew_dir/VERSION" 2>/dev/null || echo glew) for MinGW, cached in $glew_dir"
fi

# --- 3. Cross build ----------------------------------------------------------------------
started=$(date +%s)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
	-DGLEW_INCLUDE_DIR="$glew_dir/include" \
	-DGLEW_STATIC_LIB="$glew_dir/lib/libglew32s.a" >/dev/null
cmake --build "$build" -j 2
dll="$build/OrvDravik.dll"
[ -f "$dll" ] || fail "$dll was not built"
note "cross build: $dll ($(stat -c %s "$dll") bytes) in $(seconds_since "$started") s"

# --- 4. The DLL's tables -----------------------------------------------------------------
# A 64-bit image that exports plugMain and SetLogCallback, undecorated, and nothing else,
# and imports only DLLs every Windows has (no MinGW runtime DLL, no GLEW DLL).
objdump="$mingw-objdump"
headers=$("$objdump" -p "$dll")
grep -q '^Magic[[:space:]]*020b' <<<"$headers" || fail "$dll is not a PE32+ (64-bit) image"
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
               table && /^[[:space:]]*\[[[:space:]]*[0-9]+\]/ { print $NF; next }
               table && NF == 0 { table = 0 }' <<<"$headers" | sort)
[ "$exports" = "$(printf '%s\n' SetLogCallback plugMain)" ] \
	|| fail "$dll exports [$(echo $exports)], expected exactly [SetLogCallback plugMain]"
imports=$(awk '/DLL Name:/ { print $3 }' <<<"$headers" | sort -uf)
allowed='^(KERNEL32|msvcrt|OPENGL32|USER32|GDI32|SHELL32|ADVAPI32|api-ms-win-crt-[a-z0-9-]+)\.dll$'
unexpected=$(grep -v -i -E "$allowed" <<<"$imports" || true)
[ -z "$unexpected" ] || fail "$dll imports non-system DLLs: $(echo $unexpected)"
note "DLL tables: PE32+; exports $(echo $exports); imports $(echo $imports)"

# --- 5. Wine ------------------------------------------------------------------------------
# Everything Wine runs goes inside one virtual X display: WGL needs a window, and window
# creation fails without a display. The Wine server and its background programs are
# started once, ahead of the tests and detached from their output: otherwise every test
# program starts them anew and ctest waits for them to let go of its output pipe (about
# 4 s a program). wineserver -w lets Wine finish before Xvfb goes away.
in_display()
{
	xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
		wineserver -p
		wine cmd /c exit </dev/null >/dev/null 2>&1
		"$@"
		status=$?
		wineserver -k 2>/dev/null
		wineserver -w
		exit $status' in_display "$@"
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
	started=$(date +%s)
	mkdir -p "$(dirname "$WINEPREFIX")"
	in_display wineboot --init >/dev/null 2>&1 || fail "wineboot could not create $WINEPREFIX"
	note "Wine prefix: created $WINEPREFIX in $(seconds_since "$started") s"
else
	note "Wine prefix: $WINEPREFIX"
fi

started=$(date +%s)
ctest_arguments=(--test-dir "$build" --output-on-failure --timeout 600)
[ -n "$tests_pattern" ] && ctest_arguments+=(-R "$tests_pattern")
log="$build/wine-tests.log"
if in_display ctest "${ctest_arguments[@]}" 2>&1 | tee "$log"; then
	status=0
else
	status=$?
fi
result=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1 || true)
note "tests under Wine: ${result:-no ctest summary} in $(seconds_since "$started") s"

# --- 6. The DLL against the .so --------------------------------------------------------
# The same host tool, built for each platform, reads the plugin's identity and parameter
# table and renders the built-in demo through it. Both run on the same Mesa, so the
# answers must be the same text and the frames the same bytes.
native_build=$(realpath -m "${ORV_BUILD_DIR:-build}")
compare_status=0
if [ -x "$native_build/host/ffhost" ] && [ -f "$native_build/OrvDravik.so" ] && [ -f "$build/host/ffhost.exe" ]; then
	started=$(date +%s)
	compare="$build/compare-native"
	rm -rf "$compare"
	mkdir -p "$compare/so" "$compare/dll"
	demo_frames=6
	demo_size=320x180
	export FX_DEMO_CLOCK=1 LP_NUM_THREADS=2
	"$native_build/host/ffhost" params "$native_build/OrvDravik.so" > "$compare/params-so.txt"
	"$native_build/host/ffhost" render --frames "$demo_frames" --size "$demo_size" --out "$compare/so" \
		"$native_build/OrvDravik.so" > "$compare/render-so.txt"
	in_display bash -c '
		wine "$1/host/ffhost.exe" params > "$2/params-dll.txt" &&
		wine "$1/host/ffhost.exe" render --frames "$3" --size "$4" --out "Z:$2/dll" > "$2/render-dll.txt"' \
		compare "$build" "$compare" "$demo_frames" "$demo_size" || fail "ffhost.exe could not render through the DLL under Wine"
	unset FX_DEMO_CLOCK LP_NUM_THREADS
	# The first line names the plugin file; Windows ends lines with CR LF.
	if ! diff <(tr -d '\r' < "$compare/params-so.txt" | tail -n +2) <(tr -d '\r' < "$compare/params-dll.txt" | tail -n +2); then
		echo "the DLL answers differently from the .so (above: < .so, > DLL)" >&2
		compare_status=1
	fi
	frames=0
	differing=()
	shopt -s nullglob
	for frame in "$compare/so"/*.png; do
		frames=$((frames + 1))
		cmp -s "$frame" "$compare/dll/$(basename "$frame")" || differing+=("$(basename "$frame")")
	done
	if [ "$frames" -eq 0 ] || [ ${#differing[@]} -gt 0 ]; then
		echo "frames differ between the DLL and the .so: ${differing[*]:-no frames rendered} (in $compare; is $native_build built from these sources?)" >&2
		compare_status=1
	fi
	note "DLL against .so: parameter table and $frames demo frames at $demo_size compared in $(seconds_since "$started") s: $([ "$compare_status" -eq 0 ] && echo identical || echo DIFFERENT)"
else
	note "DLL against .so: skipped (no native build with ffhost in $native_build)"
fi

echo
echo "Windows build summary"
for line in "${summary[@]}"; do
	echo "  $line"
done
[ "$status" -eq 0 ] || fail "tests failed under Wine (log: $log)"
[ "$compare_status" -eq 0 ] || fail "the DLL does not answer or draw like the .so"
echo "OK: $dll builds, has the expected tables and passes its tests under Wine"
