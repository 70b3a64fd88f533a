#!/bin/sh
# check_no_test_hooks.sh <program folder> <test copies>: fails when an ELF file below the folder
# defines, exports or names a symbol that only a library's test copy has, or a test seam by its name.
#
# <test copies> (written by the configure, cmake/VistroTargets.cmake) holds a line per library with a
# test copy: the product copy's file and the test copy's, tab-separated; either may be a shared
# library or a static archive. A test copy's own symbols are those it defines with global binding, as
# a function or an object, and its product copy does not define at all: the seams built with
# VISTRO_TEST_CONTROL and the TEST_SOURCES, whatever their names. Weak and unique definitions (inline
# functions, templates) are left out, as any file may define those. A test:: name or a *TestControl
# file or type fails by its name alone. Either fails in any table, defined or not: a product file
# that refers to a seam is as wrong as one that has it.
#
# One readelf reads every file: nm loads the linker plug-ins of /usr/lib/bfd-plugins (LLVMgold pulls
# in all of libLLVM) for each file it opens, and a process per file and step made this check take
# minutes on a busy machine.
set -u
folder=${1:?program folder}
copies=${2:?file of the libraries and their test copies}
if [ ! -x "$folder/Vistro" ]; then
    echo "no program in $folder: build it first" >&2
    exit 1
fi
if [ ! -s "$copies" ]; then
    echo "no test copies listed in $copies" >&2
    exit 1
fi
# The files of the list that the build made (a build that runs a few tests makes only their copies).
libraries=$(cut -f1,2 "$copies" | tr '\t' '\n' | while read -r file; do [ -f "$file" ] && echo "$file"; done)
{
    echo "#copies"
    cat "$copies"
    echo "#libraries"
    # /dev/null leads every batch so that readelf always names the file before its tables (it does so
    # only when given more than one); an archive's members come as "File: <archive>(<member>)".
    echo "$libraries" | tr '\n' '\0' | xargs -0 -r readelf -W -C --dyn-syms --syms /dev/null 2>/dev/null
    echo "#folder"
    # Its errors go to the same stream: they mark the files that are no ELF file (the folder also
    # holds translations, style sheets and databases).
    find "$folder" -type f -exec readelf -W -C --dyn-syms --syms /dev/null {} + 2>&1
} | awk -v folder="$folder" '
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
    # The name: everything after the section index, demangled, without a version ("@@QT_5").
    function symbol() {
        name = $0
        sub(/^ *[0-9]+: +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, "", name)
        sub(/@.*$/, "", name)
        return name
    }
    /^#copies$/ { part = "copies"; next }
    /^#libraries$/ { part = "libraries"; next }
    /^#folder$/ {
        part = "folder"
        for (key in test) {
            split(key, k, SUBSEP)
            if (!((k[1], k[2]) in product) && !(k[2] in only)) {
                only[k[2]] = 1
                ++testonly
            }
        }
        next
    }
    part == "copies" {
        split($0, f, "\t")
        role[f[1]] = "product"; role[f[2]] = "test"
        pairof[f[1]] = NR; pairof[f[2]] = NR
        ++copies
        next
    }
    part == "libraries" && /^File: / {
        library = substr($0, 7)
        sub(/\([^)]*\)$/, "", library)
        next
    }
    # Columns: Num Value Size Type Bind Vis Ndx Name; a defined symbol has a section index, not UND.
    part == "libraries" && /^ *[0-9]+: / && $7 != "UND" && (library in role) {
        name = symbol()
        if (role[library] == "product")
            product[pairof[library], name] = 1
        else if ($5 == "GLOBAL" && ($4 == "FUNC" || $4 == "OBJECT"))
            test[pairof[library], name] = 1
        next
    }
    part == "libraries" { next }
    /^File: / { flush(); file = substr($0, 7); skip = 0; exported = ""; named = ""; next }
    /^readelf: Error: / { if ($0 ~ /Not an ELF file|not an ordinary file/) skip = 1; next }
    /^Symbol table / { table = ($0 ~ /\.dynsym/) ? "dyn" : "sym"; next }
    /^ *[0-9]+: / {
        name = symbol()
        if (!(name in only) && $0 !~ /test::|TestControl/)
            next
        if (table == "dyn" && $7 != "UND")
            exported = exported $0 "\n"
        # Both tables, defined or not: a test seam is not even named.
        named = named $0 "\n"
    }
    END {
        flush()
        print checked + 0 " ELF files checked in " folder " against " testonly + 0 \
            " symbols of " copies + 0 " test copies"
        exit status
    }'
