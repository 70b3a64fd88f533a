#!/bin/sh
# check-licences.sh <program folder> <licence folder name> <help menu source> [<Qt plug-in folder>
#                   <Qt library folder> <loaded>...]: fails unless every system library that a program
# or library of the folder links (ldd), and every one that the programs load at run time, has its
# package's copyright text in the licence folder, named in its index, and unless the help menu opens
# that folder by its name. What the programs load at run time are the Qt plug-ins they use (a <loaded>
# with a slash, under the plug-in folder: platforms/libqxcb.so) and the libraries a plug-in opens by
# name (one without, in the library folder: libXcursor.so.1, not loaded when the machine has none);
# each of them, and everything it links, must have its text.
set -u
bin=${1:?program folder}
name=${2:?licence folder name}
menu=${3:?help menu source}
plugins=${4:-}
libdir=${5:-}
if [ $# -ge 5 ]; then shift 5; else shift $#; fi
out="$bin/$name"
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

for program in Vistro libCamwise.so; do
    [ -f "$bin/$program" ] || fail "no $program in $bin: build it first"
done
[ -d "$out" ] || fail "no folder \"$name\" in $bin"
[ -f "$out/Libraries.txt" ] || fail "no Libraries.txt in \"$name\""
grep -qF "ProgramFolder() + QStringLiteral(\"/$name\")" "$menu" || fail "the help menu does not open \"$name\""
[ $status -eq 0 ] || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the programs load at run time: "<name> <path>", each an entry of the index itself.
. "$(dirname "$0")/licences-loaded.sh"
list_loaded "$work/loaded" "$plugins" "$libdir" "$@" || fail "a Qt plug-in the programs load is not there"

# What the shipped programs and libraries link from the system, and what the loaded ones link:
# "<soname> <path>".
{
    find "$bin" -path "$out" -prune -o -type f \( -perm -u+x -o -name '*.so*' \) -print |
        while read -r file; do
            if [ "$(head -c 4 "$file" | od -An -c | tr -d ' \n')" = "177ELF" ]; then
                echo "$file"
            fi
        done
    cut -d' ' -f2 "$work/loaded"
} | tr '\n' '\0' |
    LD_LIBRARY_PATH='' xargs -0 -n 4 -P 4 sh -c 'ldd "$@" >"$(mktemp "$0/ldd.XXXXXX")" 2>&1' "$work"
# Each ldd wrote a file of its own: four of them on one pipe interleave their lines under load.
cat "$work"/ldd.* |
    awk -v bin="$bin/" '
        /not found/ { print "MISSING", $1; next }
        $2 == "=>" && $3 ~ /^\// && index($3, bin) != 1 { print $1, $3 }' | sort -u >"$work/linked"
grep '^MISSING' "$work/linked" | while read -r _ soname; do
    echo "FAIL: a shipped or loaded binary links $soname, which the system does not have" >&2
done
grep -q '^MISSING' "$work/linked" && status=1
{
    grep -v '^MISSING' "$work/linked"
    cat "$work/loaded"
} >"$work/libraries"
grep -q 'libQt5Core' "$work/libraries" || fail "ldd found no Qt among what the programs link"

# Each one's owner by dpkg, under either prefix of a merged /usr or the file its name links to.
cut -d' ' -f2 "$work/libraries" | xargs readlink -f | paste -d' ' "$work/libraries" - >"$work/resolved"
awk '{ for (i = 2; i <= 3; ++i) { print $i; print ($i ~ /^\/usr\// ? substr($i, 5) : "/usr" $i) } }' \
    "$work/resolved" | sort -u | xargs dpkg -S 2>/dev/null |
    sed -n 's/^\([^:, ]*\)\(:[^:, ]*\)\{0,1\}: \(\/.*\)$/\3 \1/p' >"$work/owners"

while read -r soname path real; do
    pkg=$(awk -v a="$path" -v b="$real" '
        function other(p) { return p ~ /^\/usr\// ? substr(p, 5) : "/usr" p }
        $1 == a || $1 == b || $1 == other(a) || $1 == other(b) { print $2; exit }' "$work/owners")
    file=$(awk -F '\t' -v s="$soname" '$1 == s { print $2; exit }' "$out/Libraries.txt")
    if [ -z "$file" ]; then
        fail "$soname ($path) is not in Libraries.txt"
    elif [ ! -s "$out/$file" ]; then
        fail "$soname: \"$name/$file\" is missing or empty"
    elif [ -z "$pkg" ]; then
        fail "$soname ($path) belongs to no Debian package"
    elif ! cmp -s "$out/$file" "/usr/share/doc/$pkg/copyright"; then
        fail "$soname: \"$name/$file\" is not the copyright text of $pkg"
    fi
done <"$work/resolved"

if [ $status -eq 0 ]; then
    echo "licences: $(wc -l <"$work/resolved") libraries linked or loaded at run time, $(wc -l <"$work/loaded")" \
        "of them Qt plug-ins and the libraries they open, each with its licence text in \"$name\""
fi
exit $status
