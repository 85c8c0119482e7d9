#!/usr/bin/env bash
# Builds everything and starts the editor on the demo phonebook. Without a
# display it runs on a virtual one, saves a screenshot and ends by itself.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_all
start_wine

DEMO_DIR="$BUILD/demo"
DEMO_BOOK="$DEMO_DIR/Demo.xpb2"
mkdir -p "$DEMO_DIR"
if [ ! -f "$DEMO_BOOK" ] && [ -f "$BUILD/bin/pbtool.exe" ]; then
    wine "$BUILD/bin/pbtool.exe" create "$(winepath -w "$DEMO_BOOK")" \
        "$(winepath -w "$ROOT/tools/pbtool/demo.txt")" >/dev/null 2>&1 ||
        echo "Could not make the demo phonebook."
fi
ARGS=()
[ -f "$DEMO_BOOK" ] && ARGS=(-f "\"$(winepath -w "$DEMO_BOOK")\"")

if [ "${PB_HEADLESS:-0}" = 1 ]; then
    SHOT="$BUILD/screenshots/run.png"
    mkdir -p "$(dirname "$SHOT")"
    # A virtual desktop, so that Wine draws captions and frames itself.
    wine explorer /desktop=PhoneBook,1024x768 "$BUILD/bin/PhoneBook.exe" "${ARGS[@]}" \
        >/dev/null 2>&1 &
    sleep "${PB_RUN_SECONDS:-6}"
    import -window root "$SHOT"
    echo "Screenshot: $SHOT"
else
    wine "$BUILD/bin/PhoneBook.exe" "${ARGS[@]}"
fi
