#!/bin/sh
# check_no_test_hooks.sh <program folder>: fails when an ELF file below the folder defines, exports or
# names a test seam symbol.
#
# One readelf reads every file: nm loads the linker plug-ins of /usr/lib/bfd-plugins (LLVMgold pulls
# in all of libLLVM) for each file it opens, and a process per file and step made this check take
# minutes on a busy machine.
set -u
folder=${1:?program folder}
if [ ! -x "$folder/Vistro" ]; then
    echo "no program in $folder: build it first" >&2
    exit 1
fi
# /dev/null leads every batch so that readelf always names the file before its tables (it does so
# only when given more than one). Its errors go to the same stream: they mark the files that are no
# ELF file (the folder also holds translations, style sheets and databases).
find "$folder" -type f -exec readelf -W -C --dyn-syms --syms /dev/null {} + 2>&1 |
    awk -v folder="$folder" '
    function flush() {
        if (file == "" || skip)
            return
        ++checked
        if (exported != "" || named != "") {
            status = 1
            print "== " file
            if (exported != "")
                printf "exported:\n%s", exported
            if (named != "")
                printf "in the symbol table:\n%s", named
        }
    }
    /^File: / { flush(); file = substr($0, 7); skip = 0; table = ""; exported = ""; named = ""; next }
    /^readelf: Error: / { if ($0 ~ /Not an ELF file|not an ordinary file/) skip = 1; next }
    /^Symbol table / { table = ($0 ~ /\.dynsym/) ? "dyn" : "sym"; next }
    # Columns: Num Value Size Type Bind Vis Ndx Name; a defined symbol has a section index, not UND.
    /^ *[0-9]+: / && /test::|TestControl/ {
        if (table == "dyn" && $7 != "UND")
            exported = exported $0 "\n"
        # Both tables, defined or not: a test seam is not even named.
        named = named $0 "\n"
    }
    END {
        flush()
        print checked + 0 " ELF files checked in " folder
        exit status
    }'
