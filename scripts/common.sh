# Shared by the run and test commands: installs what is missing, builds, and
# prepares Wine with one virtual display and one persistent wineserver.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${PB_BUILD_DIR:-$ROOT/build}
PACKAGES=(cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest wine64 wine
          xvfb xauth imagemagick x11-utils fonts-liberation fonts-dejavu-core fonts-freefont-ttf fonts-wine locales)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
    # The right-to-left and German tests start the program in those languages.
    local locale
    for locale in he_IL de_DE; do
        if ! locale -a 2>/dev/null | grep -qi "^$locale.utf-\?8$"; then
            sed -i "s/^# *\($locale.UTF-8 UTF-8\)/\1/" /etc/locale.gen
            grep -q "^$locale.UTF-8 UTF-8" /etc/locale.gen || echo "$locale.UTF-8 UTF-8" >>/etc/locale.gen
            need_locale_gen=1
        fi
    done
    if [ -n "${need_locale_gen:-}" ]; then
        locale-gen >/dev/null
    fi
}

build_all() {
    # A compiler cache, where the machine has one, lets several checkouts share
    # their objects; paths below the checkout are hashed relative to it.
    local launcher=()
    if command -v ccache >/dev/null; then
        export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
    cmake --build "$BUILD" -j"$(nproc)"
}

# One prefix inside the build folder, so runs depend on nothing outside the checkout.
export WINEPREFIX="$BUILD/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# English user interface unless a test asks for another language.
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C.UTF-8

XVFB_PID=""
start_wine() {
    if [ -z "${DISPLAY:-}" ] || [ "${PB_HEADLESS:-0}" = 1 ]; then
        local n=$(( 90 + RANDOM % 400 ))
        while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$n"
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        export PB_HEADLESS=1
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Creating the Wine prefix in $WINEPREFIX"
        wineboot --init >/dev/null 2>&1 || true
        wineserver -w
        # One virtual desktop: Wine draws captions and frames itself and does
        # not wait for a window manager that Xvfb does not have.
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
            >/dev/null 2>&1
    fi
    # Wine draws the caption buttons with the symbol font that Windows has;
    # the prefix does not find Wine's own copy until it is installed there.
    local marlett=/usr/share/wine/fonts/marlett.ttf
    if [ -f "$marlett" ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
        cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/"
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
            /v 'Marlett (TrueType)' /d marlett.ttf /f >/dev/null 2>&1
        wineserver -w
    fi
    wineserver -p 2>/dev/null || true  # one may already run for this prefix
    # Wine's own background processes (desktop, services) start with the first
    # program; start them here so they do not hold ctest's output pipes open.
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    # Wine's own Tahoma (the dialog font) and Debian's Arial twin have no Hebrew
    # letters, which Windows' fonts have; link fonts that do. Wine rewrites the
    # links of its own fonts when it first runs under another code page (the
    # program above did that for this locale), so they are set after it, each time.
    # One linked font is enough: each one more slows down every text Wine draws.
    local face
    for face in Arial Tahoma "Liberation Sans"; do
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            /v "$face" /t REG_MULTI_SZ /d 'FreeSans.ttf,FreeSans' /f >/dev/null 2>&1 || true
    done
    trap stop_wine EXIT
}

stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" >/dev/null 2>&1 || true
}
