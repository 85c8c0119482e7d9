#!/usr/bin/env bash
# Builds everything and starts the editor on the demo phonebook. Without a
# display it runs on a virtual one, saves a screenshot and ends by itself.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_all
start_wine

# The demo book lives on drive C: of the prefix: the program counts Wine's Z:
# (the Unix root) as a network location, where nothing may be changed.
DEMO_DIR="$WINEPREFIX/drive_c/users/Public/Documents/PhoneBook"
DEMO_BOOK="$DEMO_DIR/Demo.xpb2"
mkdir -p "$DEMO_DIR"
# Made again whenever the tool is newer, so that the demo always has the
# layout of the engine just built.
if [ -f "$BUILD/bin/pbtool.exe" ] && [ "$BUILD/bin/pbtool.exe" -nt "$DEMO_BOOK" ]; then
    wine "$BUILD/bin/pbtool.exe" make current \
        "$(winepath -w "$ROOT/tools/pbtool/demo.txt")" "$(winepath -w "$DEMO_BOOK")" >/dev/null 2>&1 ||
        echo "Could not make the demo phonebook."
fi
# The program reads its options from between double quotes; a command script
# passes the line to it exactly as written.
LAUNCHER="$DEMO_DIR/run-phonebook.cmd"
OPTIONS=""
[ -f "$DEMO_BOOK" ] && OPTIONS="-f \"$(winepath -w "$DEMO_BOOK")\""
printf '@"%s" %s\r\n' "$(winepath -w "$BUILD/bin/PhoneBook.exe")" "$OPTIONS" >"$LAUNCHER"

if [ "${PB_HEADLESS:-0}" = 1 ]; then
    SHOT="$BUILD/screenshots/run.png"
    mkdir -p "$(dirname "$SHOT")"
    wine cmd /c "$(winepath -w "$LAUNCHER")" >/dev/null 2>&1 &
    sleep "${PB_RUN_SECONDS:-6}"
    import -window root "$SHOT"
    echo "Screenshot: $SHOT"
else
    wine cmd /c "$(winepath -w "$LAUNCHER")"
fi
