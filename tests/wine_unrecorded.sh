#!/usr/bin/env bash
# A native install killed after it made a new file but before its record says so: changer.exe
# under Wine, which follows the record, removes that file when it is a plain file of the add-on's
# folder, and leaves it, removing nothing outside, when a link was put at its name (Wine shows a
# link as the file it leads to, and deleting it there by name deletes that file).
#
# Usage: tests/wine_unrecorded.sh CHANGER MAKE_DEMO_ADDON CHANGER_EXE
#   Uses $WINEPREFIX if set (the caller's server stays up), otherwise build/wine-test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib.sh"
usage_on_help "$@"
mixed_test_setup 1 "$@"
mixed_test_scratch

# 64 MB of filler lines, so that the kill lands while the new settings file is written.
"$make_addon" "$scratch/shipped" >/dev/null
awk 'BEGIN { for (i = 0; i < 2200000; i++) printf "Filler%d=some ordinary value\r\n", i }' \
    >>"$scratch/shipped/Zarn_KMRB_XRT.ini"
addon="$scratch/addon" outside="$scratch/outside"
record=changer-unfinished-install.txt

# Leaves $addon as a native install killed while it wrote the new Zarn_KMRB_XRT.ini, with its
# record cut right after the line that names that file: what a kill between the file's making and
# its record's next line leaves. Sets $new to that file's name.
killed_before_its_record() {
    local attempt pid
    for attempt in $(seq 20); do
        rm -rf "$addon" && cp -R "$scratch/shipped" "$addon"
        "$native" -C "$addon" parts 2 1 3 1 2 2 1 2 --quiet >/dev/null 2>&1 &
        pid=$!
        new=""
        while [ -z "$new" ] && kill -0 "$pid" 2>/dev/null; do
            new="$(cd "$addon" && ls -A | grep -E '^\.Zarn_KMRB_XRT\.ini\.changer-[0-9a-f]+\.new$' || true)"
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        [ -n "$new" ] && [ -e "$addon/$new" ] && ! grep -q '^moving' "$addon/$record" || continue
        # The record up to its line for the settings file; the lines after it dropped.
        awk '{ print } /^file\t[0-9a-f]+\t[0-9]+\tZarn_KMRB_XRT\.ini\t/ { exit }' "$addon/$record" >"$scratch/cut"
        grep -qE '^file	[0-9a-f]+	[0-9]+	Zarn_KMRB_XRT\.ini	' "$scratch/cut" || continue
        cat "$scratch/cut" >"$addon/$record"
        return 0
    done
    echo "could not kill an install while it wrote the settings file" >&2
    exit 1
}

failures=0
fail() { echo "FAILED $1" >&2; failures=$((failures + 1)); }

killed_before_its_record
out="$(cd "$addon" && wine_started "$exe" status 2>&1)" || fail "PlainFileRemoved: status failed: $out"
left="$(cd "$addon" && ls -A | grep -E '\.changer-|changer-unfinished-install' || true)"
if [ -n "$left" ]; then fail "PlainFileRemoved: left $left"; else echo "ok PlainFileRemoved"; fi

killed_before_its_record
mkdir -p "$outside"
printf 'export SECRET=1\n' >"$outside/dotprofile"
rm "$addon/$new" && ln -s "$outside/dotprofile" "$addon/$new"
outside_before="$(folder_state "$outside")"
out="$(cd "$addon" && wine_started "$exe" status 2>&1)" || true
if [ "$(folder_state "$outside")" != "$outside_before" ]; then fail "LinkAtItsNameKept: the folder outside changed"
elif [ ! -L "$addon/$new" ]; then fail "LinkAtItsNameKept: the link is gone"
elif ! grep -qF "left " <<<"$out"; then fail "LinkAtItsNameKept: status does not say what it left: $out"
else echo "ok LinkAtItsNameKept"; printf "  %s\n" "$(grep -F "left " <<<"$out")"; fi

[ "$failures" = 0 ] || exit 1
echo "files an install made but had not recorded: every check passed"
