#!/bin/sh
# Lays out the licence texts of what the program folder ships: every system library that a program or
# library in the folder links (ldd), and every one the programs load at run time with what it links, by
# the Debian package that holds it (dpkg -S), gets that package's copyright file as "<package>.txt" in
# the folder's "Open Source Software Licenses", and the folder's "Libraries.txt" tells which file
# covers which library. What the programs load at run time are the Qt plug-ins they use (a <loaded>
# with a slash, under the plug-in folder: platforms/libqxcb.so) and the libraries a plug-in opens by
# name (one without, in the library folder: libXcursor.so.1, left out when the machine has none).
# Run by the build (cmake/VistroLicences.cmake) after every shipped binary is linked; a library whose
# package or copyright file cannot be found, or a plug-in that is not there, fails the build, so that
# nothing ships without its licence.
#
#   scripts/licences.sh <program folder> [<folder name> [<Qt plug-in folder> <Qt library folder> <loaded>...]]
set -eu

bin=$1
name=${2:-Open Source Software Licenses}
plugins=${3:-}
libdir=${4:-}
if [ $# -ge 4 ]; then shift 4; else shift $#; fi
out="$bin/$name"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the programs load at run time: "<name> <path>", each an entry of the index itself.
. "$(dirname "$0")/licences-loaded.sh"
list_loaded "$work/loaded" "$plugins" "$libdir" "$@" || exit 1

# Every program and library in the folder (executable files and *.so files that are ELF files), the
# licence folder aside.
find "$bin" -path "$out" -prune -o -type f \( -perm -u+x -o -name '*.so*' \) -print | while read -r file; do
    if [ "$(head -c 4 "$file" | od -An -c | tr -d ' \n')" = "177ELF" ]; then
        echo "$file"
    fi
done >"$work/elves"
cut -d' ' -f2 "$work/loaded" >>"$work/elves"

# The libraries they and the loaded ones link from the system, and the loaded ones themselves,
# "<soname> <path> <real path>", not those of the folder. Each ldd writes a file of its own: four of
# them on one pipe interleave their lines under load.
tr '\n' '\0' <"$work/elves" |
    LD_LIBRARY_PATH='' xargs -0 -n 4 -P 4 sh -c 'ldd "$@" >"$(mktemp "$0/ldd.XXXXXX")" 2>/dev/null' "$work"
{
    cat "$work"/ldd.* | awk -v bin="$bin/" '$2 == "=>" && $3 ~ /^\// && index($3, bin) != 1 { print $1, $3 }'
    cat "$work/loaded"
} | sort -u >"$work/linked"
cut -d' ' -f2 "$work/linked" | xargs readlink -f | paste -d' ' "$work/linked" - >"$work/libraries"

# The package that installed each library, asked of dpkg once for all. ldd names the path the loader
# found; on a merged /usr the package database may know it under the other prefix, or only under the
# file its name links to.
awk '{ for (i = 2; i <= 3; ++i) { p = $i; print p; print (p ~ /^\/usr\// ? substr(p, 5) : "/usr" p) } }' \
    "$work/libraries" | sort -u >"$work/paths"
xargs dpkg -S <"$work/paths" 2>/dev/null | sed -n 's/^\([^:, ]*\)\(:[^:, ]*\)\{0,1\}: \(\/.*\)$/\3 \1/p' \
    >"$work/owners" || true
awk '
    function other(p) { return p ~ /^\/usr\// ? substr(p, 5) : "/usr" p }
    FNR == NR { owner[$1] = $2; next }
    {
        pkg = ""
        for (i = 2; i <= 3 && pkg == ""; ++i) {
            if ($i in owner) pkg = owner[$i]
            else if (other($i) in owner) pkg = owner[other($i)]
        }
        print $1, (pkg == "" ? "-" : pkg), $2
    }' "$work/owners" "$work/libraries" >"$work/index"

rm -rf "$out"
mkdir -p "$out"
while read -r soname pkg path; do
    if [ "$pkg" = - ]; then
        echo "licences: no Debian package holds $path ($soname)" >&2
        exit 1
    fi
    copyright=/usr/share/doc/$pkg/copyright
    if [ ! -r "$copyright" ]; then
        echo "licences: $pkg ($soname) has no $copyright" >&2
        exit 1
    fi
    [ -e "$out/$pkg.txt" ] || cp -L "$copyright" "$out/$pkg.txt"
done <"$work/index"

{
    echo "The libraries these programs link or load at run time, and the file that holds each one's licence text."
    echo "Among them are the Qt plug-ins the programs load (named by their folder in Qt's plug-in folder),"
    echo "the libraries those link, and the ones they open by name."
    echo "Not listed: the graphics driver stack (Mesa's GL and DRI drivers, libdrm, LLVM and what they link),"
    echo "which libGL opens at run time from the machine's own installation for the display it runs on;"
    echo "it is part of the machine, not of these programs."
    echo
    awk '{ printf "%s\t%s.txt\n", $1, $2 }' "$work/index"
} >"$out/Libraries.txt"
