#!/usr/bin/env bash
# changer.exe under Wine meets links as a player's unpacked archive makes them on Linux: a link
# that leads out of the add-on's folder, or from one of its files to another, is refused in every
# role, naming the file; nothing in the folder or outside it changes. A link inside the folder
# keeps working. (Wine shows a link as the file it leads to; the guard asks where it leads.)
#
# Usage: tests/wine_links.sh CHANGER MAKE_DEMO_ADDON CHANGER_EXE
#   Uses $WINEPREFIX if set (the caller's server stays up), otherwise build/wine-test, whose
#   server it ends on exit. CHANGER (native) is not run; it is taken for the common arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib.sh"
usage_on_help "$@"
mixed_test_setup 1 "$@"
mixed_test_scratch

"$make_addon" "$scratch/shipped" >/dev/null
addon="$scratch/addon" outside="$scratch/outside"
z_name() { local path="$1"; printf 'Z:%s' "${path//\//\\}"; }

failures=0
# `refused NAME EXPECTED COMMAND...`: changer.exe COMMAND in a fresh add-on that `arrange` has
# changed must exit 1, print EXPECTED on a line of its own, and change nothing.
refused() {
    local name="$1" expected="$2"
    shift 2
    rm -rf "$addon" "$outside"
    cp -R "$scratch/shipped" "$addon"
    mkdir "$outside"
    printf 'export SECRET=1\n' >"$outside/dotprofile"
    # Backups and originals: the demo ships the first options, so these other ones change the files
    # (an install that changes nothing writes nothing, not even them).
    (cd "$addon" && wine_started "$exe" parts 2 2 2 2 2 2 2 2 --quiet >/dev/null)
    (cd "$addon" && arrange)
    local before outside_before status=0 out
    before="$(folder_state "$addon")" outside_before="$(folder_state "$outside")"
    out="$(cd "$addon" && wine_started "$exe" "$@" 2>&1)" || status=$?
    out="${out//$'\r'/}"
    if [ "$status" != 1 ] || ! grep -qxF -- "$expected" <<<"$out" || [ "$(folder_state "$addon")" != "$before" ] ||
        [ "$(folder_state "$outside")" != "$outside_before" ]; then
        echo "FAILED $name: exit $status; expected the line: $expected; got:" >&2
        printf '%s\n' "$out" >&2
        [ "$(folder_state "$addon")" = "$before" ] || echo "  and the add-on's folder changed" >&2
        [ "$(folder_state "$outside")" = "$outside_before" ] || echo "  and the folder outside changed" >&2
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}
leads() { printf "changer: %s: cannot be %s (a link leads it to %s, outside the add-on's folder)" "$1" "$2" "$(z_name "$outside/$3")"; }

arrange() { ln -sf "$outside/dotprofile" Zarn_KMRB_XRT-ini.bak; }
refused BackupLinkedOutside "$(leads Zarn_KMRB_XRT-ini.bak written dotprofile)" parts 2 1 3 1 2 2 1 2
refused RestoreThroughABackupLinkedOutside "$(leads Zarn_KMRB_XRT-ini.bak written dotprofile)" restore
arrange() { ln -sf ../outside/dotprofile Zarn_KMRB_XRT_settings.ini; }
refused SettingsFileLinkedOutside "$(leads Zarn_KMRB_XRT_settings.ini written dotprofile)" parts 2 1 3 1 2 2 1 2
arrange() { mv ini/wing "$outside/wing" && ln -s "$outside/wing" ini/wing; }
refused SnippetFolderLinkedOutside "$(leads 'ini\wing\on\on.txt' read 'wing/on/on.txt')" parts 2 1 3 1 2 2 1 2
arrange() { ln -sf "$outside/dotprofile" Zarn_KMRB_XRT-ini.original; }
refused OriginalLinkedOutside "$(leads Zarn_KMRB_XRT-ini.original read dotprofile)" restore --original
arrange() { ln -sf Zarn_KMRB_XRT-ini.original Zarn_KMRB_XRT-ini.bak; }
refused BackupLinkedToTheOriginal \
    "changer: Zarn_KMRB_XRT-ini.bak: cannot be written (it is the same file as Zarn_KMRB_XRT-ini.original)" \
    parts 2 1 3 1 2 2 1 2
arrange() { ln -sf 'ini/wing/on/on.txt' Zarn_KMRB_XRT-ini.bak; }
refused RestoreThroughABackupLinkedToASnippet \
    "changer: Zarn_KMRB_XRT-ini.bak: cannot be written (it is the same file as ini\\wing\\on\\on.txt)" restore

# A link inside the folder is the player's own arrangement.
rm -rf "$addon"
cp -R "$scratch/shipped" "$addon"
(cd "$addon" && mkdir real && mv ini/wing real/wing && ln -s ../real/wing ini/wing)
if (cd "$addon" && wine_started "$exe" parts 2 1 3 1 2 2 1 2 --quiet >/dev/null); then
    echo "ok SnippetFolderLinkedInside"
else
    echo "FAILED SnippetFolderLinkedInside: the install was refused" >&2
    failures=$((failures + 1))
fi
[ "$failures" = 0 ]
