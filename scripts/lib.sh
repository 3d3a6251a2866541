# shellcheck shell=bash
# Shared by the scripts: their stage headings and --help, package installation on a fresh Debian
# machine, a virtual display, the Wine setup and talking to tests/window's driver.

# Under `set -e` a failing command ends a script without a word; this names the script, the
# line and the command instead, in the functions and subshells too.
report_failure() { echo "$(basename "$0"): line $2: \"$3\" exited $1" >&2; }
set -E
trap 'report_failure $? $LINENO "$BASH_COMMAND"' ERR

# Marks the start of a stage of a script's work, after saying how long the one before took.
STEP_STARTED=""
step() {
    [ -z "$STEP_STARTED" ] || echo "(took $((SECONDS - STEP_STARTED)) s)"
    STEP_STARTED=$SECONDS
    printf '\n=== %s\n' "$*"
}

# Runs a command and, while it runs, says every 50 s that it still does, so that a long quiet
# stage (a test process of many tests, a fuzzer, a build into a log) never looks hung. Returns
# the command's status.
with_heartbeat() {
    local pid beat status=0
    "$@" &
    pid=$!
    (
        # Short sleeps: the loop ends within seconds of being stopped.
        n=0
        while sleep 5; do
            n=$((n + 5))
            [ $((n % 50)) -ne 0 ] || echo "    ... still running after $n s: $*"
        done
    ) &
    beat=$!
    wait "$pid" || status=$?
    kill "$beat" 2>/dev/null || true
    wait "$beat" 2>/dev/null || true
    return "$status"
}

# Waits for a job this shell started in the background (its pid), saying once every 50 s that it
# still runs (what: its name); returns the job's status.
wait_with_heartbeat() {
    local pid="$1" what="$2" waited=0
    while kill -0 "$pid" 2>/dev/null; do
        sleep 1
        waited=$((waited + 1))
        [ $((waited % 50)) -ne 0 ] || echo "    ... still running after $waited s: $what"
    done
    wait "$pid"
}

# Answers -h/--help when it is the script's first argument: prints the script's head comment (the
# lines after "#!" up to the first line that is not a comment) and exits 0. Call as
# `usage_on_help "$@"` before anything else runs.
usage_on_help() {
    case "${1:-}" in
    -h | --help)
        sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$0"
        exit 0
        ;;
    esac
}

# Installs the given Debian packages that are not installed yet.
ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Whether $DISPLAY names an X display that answers (needs x11-utils).
display_reachable() {
    [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

# Starts Xvfb on the first free display from :90 on, logging to $1, with a screen of $2 pixels
# (WIDTHxHEIGHT, 1280x1024 when not given), and exports DISPLAY. stop_wine_and_display ends it.
XVFB_PID=""
start_virtual_display() {
    local log="$1" size="${2:-1280x1024}" n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$log" 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 50); do
            if DISPLAY=":$n" display_reachable; then
                export DISPLAY=":$n"
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    done
    echo "no free display for Xvfb (see $log)" >&2
    return 1
}

# Makes a Wine prefix in DIR unless one is there (about 10 s, most of it waiting on Wine).
make_wine_prefix() {
    [ ! -f "$1/system.reg" ] || return 0
    echo "Making a Wine prefix in $1 (once, about 15 s)"
    WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 </dev/null
    WINEPREFIX="$1" wineserver -w
}

# A Wine prefix of the project's own, made on first use, with its server and services kept
# running. Started here, away from any pipe: a Wine service started by a test would inherit the
# test runner's output and make it wait for the service to end.
# With "unmanaged" as $2, Wine draws the windows' frames itself, as Windows would: without a
# window manager (a virtual display) it would wait 2 s on every window it hides for one to
# answer. Otherwise the window manager frames them, as on the user's desktop.
use_wine_prefix() {
    export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    local managed=Y
    [ "${2:-}" != unmanaged ] || managed=N
    make_wine_prefix "$WINEPREFIX"
    # Debian's Wine does not find its own fonts (Tahoma, and Marlett for the title bar buttons);
    # from the prefix's font folder it does.
    cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    # Exit 2 when this prefix's server already runs (a run before this one left it): use that one.
    wineserver -p >/dev/null 2>&1 </dev/null || true
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f >/dev/null 2>&1 </dev/null
    # Chinese text: Wine links Tahoma to SimSun and Microsoft YaHei UI for the glyphs it lacks;
    # Debian's Droid Sans Fallback stands in for them (WenQuanYi Micro Hei, tried first, showed
    # boxes under Wine 8).
    local cjk
    for cjk in SimSun "Microsoft YaHei UI"; do
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$cjk" \
            /d "Droid Sans Fallback" /f >/dev/null 2>&1 </dev/null
    done
}

# For the test scripts that run changer.exe: the caller's Wine prefix, or build/wine-test when
# none is set (own_server=1: end its server on exit).
wine_test_prefix() {
    own_server=0
    if [ -z "${WINEPREFIX:-}" ]; then
        use_wine_prefix "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine-test"
        own_server=1
    fi
    export WINEDEBUG=-all
}

# Every name below folder $1 with what it holds (a link's destination, a file's bytes), the
# lock file left out: a folder's state, to compare before and after a command.
folder_state() {
    (cd "$1" && find . ! -name changer-install.lock -printf '%p %l\n' | sort &&
        find . -type f ! -name changer-install.lock -exec sha256sum {} + | sort)
}

# For the test scripts that race changer and changer.exe: takes CHANGER MAKE_DEMO_ADDON
# CHANGER_EXE [ROUNDS] (ROUNDS defaulting to $1) into native, make_addon, exe and rounds, and
# the Wine prefix as wine_test_prefix does.
mixed_test_setup() {
    local default_rounds="$1"
    shift
    [ $# -ge 3 ] || { sed -n 's/^# Usage: /usage: /p' "$0" >&2; exit 2; }
    native="$(realpath "$1")" make_addon="$(realpath "$2")" exe="$(realpath "$3")" rounds="${4:-$default_rounds}"
    wine_test_prefix
}

# A scratch folder in $scratch for such a test, removed on exit with the folders given, and with
# the Wine server when the test started its own.
mixed_test_scratch() {
    scratch="$(mktemp -d)"
    scratch_also=("$@")
    trap 'rm -rf "$scratch" "${scratch_also[@]}"; [ "$own_server" = 0 ] || wineserver -k 2>/dev/null || true' EXIT
}

# Runs a Windows program under Wine, starting it again (up to 3 times, saying so on stderr) when
# Wine never started it: exit 1 with no output at all. Our programs always say why they fail.
# Prints the program's output; returns its status.
wine_started() {
    local out status attempt
    for attempt in 1 2 3; do
        status=0
        out="$(wine "$@" 2>&1)" || status=$?
        if [ "$status" -ne 1 ] || [ -n "$out" ]; then
            [ -z "$out" ] || printf '%s\n' "$out"
            return "$status"
        fi
        echo "    (Wine did not start $1 (exit 1, no output), attempt $attempt of 3)" >&2
    done
    return 1
}

# Ends the Wine server of the prefix in use and the virtual display; for an EXIT trap.
stop_wine_and_display() {
    [ -z "${WINEPREFIX:-}" ] || wineserver -k >/dev/null 2>&1 || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
}

# Runs window_driver.exe ($1) with the other arguments and carries out what it asks for:
# "click X Y" with the real mouse, "ready X Y WIDTH HEIGHT" by calling on_ready with those four
# words and then answering. Everything else is shown. Returns the driver's exit code.
on_ready() { :; }

# Clicks at X Y once a window is mapped there: Wine maps a window it shows a little later, and on
# a busy machine a click sent before that goes to the root window and is lost. (Up to 10 s.)
click_when_mapped() {
    local root under attempt
    root="$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')"
    for attempt in $(seq 100); do
        xdotool mousemove --sync "$1" "$2"
        under="$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')"
        [ -n "$under" ] && [ "$((under))" -ne "$((root))" ] && break
        sleep 0.1
    done
    xdotool click 1
}

converse() {
    local driver="$1" fifos pid line x y status=0
    shift
    fifos="$(mktemp -d)"
    mkfifo "$fifos/out" "$fifos/in"
    # Opened read-write first, so neither side waits for the other to open its end.
    exec 3<>"$fifos/in"
    timeout 300 wine "$driver" "$@" >"$fifos/out" <"$fifos/in" 2>&1 &
    pid=$!
    exec 4<"$fifos/out"
    # A driver that died leaves its tool's process holding the pipe: a silent minute ends it.
    while IFS= read -r -t 60 line <&4; do
        line="${line%$'\r'}"
        case "$line" in
        end) break ;;
        click\ *)
            read -r _ x y <<<"$line"
            click_when_mapped "$x" "$y"
            ;;
        ready\ *)
            # shellcheck disable=SC2086 # the window's X Y WIDTH HEIGHT, as four words
            on_ready ${line#ready }
            echo >&3
            ;;
        *) echo "    $line" ;;
        esac
    done
    exec 3>&- 4<&-
    wait "$pid" || status=$?
    rm -rf "$fifos"
    return "$status"
}
