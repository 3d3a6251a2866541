#!/usr/bin/env bash
# Under Wine, the files an install or a restore makes have exactly the Unix mode of the files
# they replace or copy: a private settings file (0600) and one its group may read (0640) stay
# so, and so do their backups and originals. Checked from the Linux side, as other programs see
# them.
#
# Usage: tests/wine_modes.sh MAKE_DEMO_ADDON CHANGER_EXE   (the native demo maker, changer.exe)
#   Uses $WINEPREFIX if set (the caller's server stays up), otherwise build/wine-test, whose
#   server it ends on exit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib.sh"
usage_on_help "$@"
[ $# -eq 2 ] || { sed -n 's/^# Usage: /usage: /p' "$0" >&2; exit 2; }
make=$(realpath "$1") changer=$(realpath "$2")
wine_test_prefix
folder="$(mktemp -d)"
cleanup() {
    rm -rf "$folder"
    [ "$own_server" = 0 ] || wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
"$make" "$folder/addon" >/dev/null
cd "$folder/addon"
chmod 0600 Zarn_KMRB_XRT.ini
chmod 0640 Zarn_KMRB_XRT_settings.ini
failed=0
expect() {
    for file in "$@"; do
        mode="$(stat -c %a "$file")"
        [ "$mode" = "$want" ] || { echo "$step: $file has mode $mode, not $want" >&2; failed=1; }
    done
}
for step in "parts install" "second parts install" "restore"; do
    case "$step" in
    restore) wine_started "$changer" restore >/dev/null ;;
    *) wine_started "$changer" parts 2 1 3 1 2 2 1 2 >/dev/null ;;
    esac
    want=600 expect Zarn_KMRB_XRT.ini Zarn_KMRB_XRT-ini.bak Zarn_KMRB_XRT-ini.original
    want=640 expect Zarn_KMRB_XRT_settings.ini Zarn_KMRB_settings_XRT-ini.bak Zarn_KMRB_XRT_settings-ini.original
done
exit "$failed"
