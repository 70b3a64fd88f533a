# Sourced by licences.sh and check-licences.sh: what the programs load at run time.
#
#   list_loaded <out> <Qt plug-in folder> <Qt library folder> <loaded>...
# writes "<loaded> <path>" a line into <out> for each that is there: a <loaded> with a slash is a Qt
# plug-in under the plug-in folder, one without a library a plug-in opens by name in the library
# folder. A library opened by name that the machine lacks is noted and left out (the plug-in runs
# without it); a plug-in that is not there is named on standard error and makes the result 1.
list_loaded() {
    list_out=$1
    list_plugins=$2
    list_libdir=$3
    shift 3
    list_status=0
    : >"$list_out"
    for entry in "$@"; do
        case "$entry" in
            */*) path="$list_plugins/$entry" ;;
            *) path="$list_libdir/$entry" ;;
        esac
        if [ -f "$path" ]; then
            echo "$entry $path" >>"$list_out"
        elif [ "${entry#*/}" = "$entry" ]; then
            echo "licences: no $path, which the programs would open at run time: nothing to cover"
        else
            echo "licences: the programs load $entry at run time, and $path is not there" >&2
            list_status=1
        fi
    done
    return $list_status
}
