#!/bin/sh
# The game started from a folder whose name is Latin-1 ("café"), with no
# display to open.  All it may print is wx's own report that the display
# cannot be opened, and it must end with a failure status: nothing about its
# command line, and nothing of its own.
#
#   start_in_latin1_folder.sh GAME WORK_FOLDER
set -u
game=$1
folder="$2/$(printf 'caf\351')"
rm -rf "$folder" && mkdir -p "$folder" && cp "$game" "$folder/rozezazo" || exit 2

printed=$(env -u DISPLAY -u WAYLAND_DISPLAY "$folder/rozezazo" 2>&1)
status=$?
rm -rf "$folder"

fail() {
    echo "$1"
    echo "--- printed:"
    echo "$printed"
    exit 1
}
[ "$status" -ne 0 ] || fail "the game started without a display (status 0)"
[ "$(printf '%s\n' "$printed" | wc -l)" -eq 1 ] || fail "more than one line printed"
case "$printed" in
    *"Error: Unable to initialize GTK+, is DISPLAY set properly?") ;;
    *) fail "not wx's report of the missing display" ;;
esac
echo "only wx's report of the missing display was printed"
