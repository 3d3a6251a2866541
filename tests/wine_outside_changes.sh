#!/usr/bin/env bash
# An update of the add-on unzipped over a folder where changer.exe under Wine and the native
# changer take turns: each sees what the other wrote (the same sizes and hashes in
# changer-last-change.txt), neither restores a backup over the update, the first install after it
# keeps the update as the new original and the one before as Zarn_KMRB_XRT-ini.1.original, and
# reinstall puts the last choices into the new version; a step that changes nothing writes
# nothing, whichever side runs it.
#
# Usage: tests/wine_outside_changes.sh CHANGER MAKE_DEMO_ADDON CHANGER_EXE
#   Uses $WINEPREFIX if set (the caller's server stays up), otherwise build/wine-test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib.sh"
usage_on_help "$@"
mixed_test_setup 1 "$@"
mixed_test_scratch

failures=0
fail() { echo "FAILED $1" >&2; failures=$((failures + 1)); }
state() { (cd "$addon" && find . -type f ! -name changer-install.lock -exec sha256sum {} + | sort); }
# changer on one side: "exe" runs changer.exe under Wine, "native" the Linux changer.
run() {
    local side="$1"
    shift
    # changer.exe ends its lines with CR LF.
    if [ "$side" = exe ]; then (cd "$addon" && wine_started "$exe" "$@") | tr -d '\r'; else (cd "$addon" && "$native" "$@"); fi
}

for first in exe native; do
    second=native
    [ "$first" = native ] && second=exe
    addon="$scratch/addon-$first"
    "$make_addon" "$addon" >/dev/null
    shipped="$scratch/shipped-$first"
    cp "$addon/Zarn_KMRB_XRT.ini" "$shipped"
    run "$first" parts 2 1 3 1 2 2 1 2 --quiet >/dev/null
    run "$second" rims 2 3 1 --quiet >/dev/null
    # The author's next version, unzipped over the folder.
    update="$scratch/update-$first"
    { cat "$shipped"; printf 'Version=2\r\n'; } >"$update"
    cp "$update" "$addon/Zarn_KMRB_XRT.ini"

    out="$(run "$second" status 2>&1)" || fail "$first: status after the update: $out"
    grep -qF "Zarn_KMRB_XRT.ini: changed since the last install (the add-on was updated, or the file edited)" <<<"$out" ||
        fail "$first: $second's status does not say the file changed: $out"
    grep -qF "(last installed: ON)" <<<"$out" || fail "$first: $second's status shows no last choice: $out"

    before="$(state)"
    status=0
    out="$(run "$first" restore 2>&1)" || status=$?
    [ "$status" = 1 ] || fail "$first: a restore over the update exited $status: $out"
    [ "$(state)" = "$before" ] || fail "$first: a refused restore changed the folder"
    grep -qF "its backup Zarn_KMRB_XRT-ini.bak is older and is not put over it" <<<"$out" ||
        fail "$first: the restore does not say why: $out"

    out="$(run "$second" restore --original 2>&1)" || fail "$first: restore --original: $out"
    cmp -s "$update" "$addon/Zarn_KMRB_XRT.ini" || fail "$first: restore --original put the old original over the update"

    out="$(run "$first" reinstall parts 2>&1)" || fail "$first: reinstall: $out"
    cmp -s "$update" "$addon/Zarn_KMRB_XRT-ini.original" || fail "$first: the update is not the new original"
    cmp -s "$shipped" "$addon/Zarn_KMRB_XRT-ini.1.original" || fail "$first: the first original is not kept as .1.original"
    grep -q '^Version=2' "$addon/Zarn_KMRB_XRT.ini" || fail "$first: the reinstall lost the update's line"
    out="$(run "$second" status 2>&1)" || fail "$first: status after the reinstall: $out"
    grep -qE "^parts  front-carplate +ON$" <<<"$out" || fail "$first: the last choices are not in the new version: $out"

    # The same choices again: nothing to write, on either side, and every backup stays.
    before="$(state)"
    for side in "$second" "$first"; do
        out="$(run "$side" parts 2 1 3 1 2 2 1 2 2>&1)" || fail "$first: $side's install of the same choices: $out"
        grep -qF "nothing was written" <<<"$out" || fail "$first: $side's install of the same choices wrote: $out"
    done
    [ "$(state)" = "$before" ] || fail "$first: an install that changes nothing changed the folder"
    [ "$failures" = 0 ] && echo "ok: $first installs, $second takes over after the update"
done

[ "$failures" = 0 ] || exit 1
echo "an update unzipped over the folder, changer.exe under Wine and changer in turns: every check passed"
