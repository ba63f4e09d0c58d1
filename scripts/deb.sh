#!/usr/bin/env bash
# Builds the Debian package of the tree: configured with Debian's own compiler and linker flags
# (dpkg-buildflags, every hardening feature on), built, packed by CPack's DEB generator into
# BUILD/velkora_<version>_<architecture>.deb, and checked with lintian, which must report no error.
#
# usage: deb.sh BUILD
set -euo pipefail
root=$(mkdir -p "$1" && cd "$1" && pwd)
build=$root/deb

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Build type None: the flags are Debian's alone, as debhelper builds a CMake project.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DVELKORA_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build"

rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package")
debs=("$build"/package/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "CPack made no single package: ${debs[*]}" >&2; exit 1; }
cp -f "${debs[0]}" "$root/"
deb=$root/$(basename "${debs[0]}")

# lintian's word, the informational tags included; an error fails the build.
rc=0
report=$(lintian --display-info --fail-on error "$deb" 2>&1) || rc=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
echo "lintian: ${report:-no tags}"
[ $rc = 0 ] || { echo "lintian reports errors in $deb" >&2; exit 1; }
echo
echo "Built $deb"
echo "Install it with: sudo apt install ./${deb#"$PWD"/}"
