#!/bin/sh
# check_planted_copies.sh <check script> <program folder> <test copies> <test program>: the hook guard
# itself, on small program folders made beside the real one (which programfolder/notesthooks checks).
# Each holds the real program; one passes as it is, and each of the others, with test code planted,
# must fail and name what it planted:
#   the test copies of two shared libraries, whose seams have names of no test pattern;
#   a test program that links the uninstaller core's static test copy, whose seams are in its table.
set -u
check=${1:?check script}
folder=${2:?program folder}
copies=${3:?test copies}
program=${4:?test program}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

# run <case> <expect: pass|fail> <names that the report must hold...>; the folder is $work/<case>.
run() {
    case=$1 expect=$2
    shift 2
    sh "$check" "$work/$case" "$copies" >"$work/$case.out" 2>&1
    status=$?
    if { [ "$expect" = pass ] && [ "$status" -ne 0 ]; } || { [ "$expect" = fail ] && [ "$status" -eq 0 ]; }; then
        echo "$case: expected the check to $expect; it returned $status:"
        cat "$work/$case.out"
        failed=1
        return
    fi
    for name do
        if ! grep -qF "$name" "$work/$case.out"; then
            echo "$case: the report does not name $name:"
            cat "$work/$case.out"
            failed=1
        fi
    done
    echo "$case: $(tail -n 1 "$work/$case.out")"
}

# The test copy of a library listed in the test copies file, by its product copy's file name.
testcopy() {
    awk -F '\t' -v name="$1" '{ n = split($1, p, "/") } p[n] == name { print $2 }' "$copies"
}

mkdir "$work/plain" "$work/shared" "$work/static"
for case in plain shared static; do cp "$folder/Vistro" "$work/$case/"; done
run plain pass

cellarium=$(testcopy libCellarium.so)
quillet=$(testcopy libQuillet.so)
if [ -z "$cellarium" ] || [ -z "$quillet" ]; then
    echo "libCellarium.so or libQuillet.so has no test copy in $copies"
    exit 1
fi
cp "$cellarium" "$quillet" "$work/shared/"
run shared fail "Cellarium::SetOpenReadOnlyForTest" "quillet::SetDataPathForTest" "quillet::ModalScript"

cp "$program" "$work/static/"
run static fail "appinstaller::SetRemovalRefusedForTest" "appinstaller::SetRunningUninstallerForTest"

exit "$failed"
