#!/bin/sh
# check_no_test_hooks.sh <program folder>: fails when an ELF file below the folder defines, exports or
# names a test seam symbol.
set -u
folder=${1:?program folder}
pattern='test::|TestControl'
if [ ! -x "$folder/Vistro" ]; then
    echo "no program in $folder: build it first" >&2
    exit 1
fi
status=0
checked=0
# Names may hold spaces (the licence folders), so the list is read a line at a time.
find "$folder" -type f | sort > "${TMPDIR:-/tmp}/notesthooks.$$"
while IFS= read -r file; do
    # ELF files only: the folder also holds translations, style sheets and databases.
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    checked=$((checked + 1))
    exported=$(nm -D --defined-only -C "$file" 2>/dev/null | grep -E "$pattern")
    named=$(nm -C "$file" 2>/dev/null | grep -E "$pattern")
    if [ -n "$exported$named" ]; then
        status=1
        echo "== $file"
        [ -n "$exported" ] && printf 'exported:\n%s\n' "$exported"
        [ -n "$named" ] && printf 'in the symbol table:\n%s\n' "$named"
    fi
done < "${TMPDIR:-/tmp}/notesthooks.$$"
rm -f "${TMPDIR:-/tmp}/notesthooks.$$"
echo "$checked ELF files checked in $folder"
exit $status
