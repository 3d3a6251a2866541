#!/usr/bin/env bash
# An install killed part way on one side is put back by the other: the native changer killed,
# then changer.exe under Wine runs status; changer.exe killed, then the native changer runs
# status. Afterwards every file the install writes is entirely old or entirely new (all old
# unless it had finished), and nothing of the killed install is left in the folder.
#
# Usage: tests/mixed_recovery.sh CHANGER MAKE_DEMO_ADDON CHANGER_EXE [ROUNDS]
#   ROUNDS per direction, 6 if not given. Uses $WINEPREFIX if set, otherwise build/wine-test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib.sh"
usage_on_help "$@"
mixed_test_setup 6 "$@"
folder="$WINEPREFIX/drive_c/changer mixed recovery"
mixed_test_scratch "$folder"

# 64 MB of filler lines, so that a kill lands inside the install.
"$make_addon" "$scratch/addon" >/dev/null
awk 'BEGIN { for (i = 0; i < 2200000; i++) printf "Filler%d=some ordinary value\r\n", i }' \
    >>"$scratch/addon/Zarn_KMRB_XRT.ini"
written=(Zarn_KMRB_XRT.ini Zarn_KMRB_XRT-ini.bak Zarn_KMRB_XRT_settings.ini Zarn_KMRB_settings_XRT-ini.bak
    Zarn_KMRB_XRT-ini.original Zarn_KMRB_XRT_settings-ini.original)
choices=(parts 2 1 3 1 2 2 1 2)

# The files after a complete install, to tell new from old; how long one takes on each side.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
rm -rf "$folder" && cp -R "$scratch/addon" "$folder"
started=$(now_ms)
wine_started "$exe" -C "C:\\changer mixed recovery" "${choices[@]}" --quiet >/dev/null
exe_ms=$(($(now_ms) - started))
rm -rf "$folder" && cp -R "$scratch/addon" "$folder"
started=$(now_ms)
"$native" -C "$folder" "${choices[@]}" --quiet >/dev/null
native_ms=$(($(now_ms) - started))
echo "one install takes ${native_ms} ms natively, ${exe_ms} ms as changer.exe under Wine"
mkdir "$scratch/new"
for f in "${written[@]}"; do cp "$folder/$f" "$scratch/new/$f"; done

# Whether every written file is as in $2 (a file missing there must be missing here).
same_as() {
    local dir="$1" f
    for f in "${written[@]}"; do
        if [ -e "$dir/$f" ]; then cmp -s "$folder/$f" "$dir/$f" || return 1
        else [ ! -e "$folder/$f" ] || return 1; fi
    done
}

failed=0
for direction in native-then-exe exe-then-native; do
    old=0 new=0
    for round in $(seq "$rounds"); do
        rm -rf "$folder" && cp -R "$scratch/addon" "$folder"
        # Kills spread over the time one install takes on the killed side.
        took=$native_ms
        [ "$direction" = native-then-exe ] || took=$exe_ms
        delay_ms=$((took * ((round * 37) % 95) / 100))
        delay="$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"
        if [ "$direction" = native-then-exe ]; then
            "$native" -C "$folder" "${choices[@]}" --quiet >/dev/null 2>&1 &
        else
            wine "$exe" -C "C:\\changer mixed recovery" "${choices[@]}" --quiet >/dev/null 2>&1 &
        fi
        pid=$!
        sleep "$delay"
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        if [ "$direction" = native-then-exe ]; then
            out="$(wine_started "$exe" -C "C:\\changer mixed recovery" status 2>&1)" || { echo "round $round: status failed: $out"; failed=1; continue; }
        else
            out="$("$native" -C "$folder" status 2>&1)" || { echo "round $round: status failed: $out"; failed=1; continue; }
        fi
        leftovers="$(cd "$folder" && ls -A | grep -E '\.changer-|changer-unfinished-install' || true)"
        if [ -n "$leftovers" ]; then echo "round $round ($direction): left $leftovers"; failed=1; fi
        if same_as "$scratch/addon"; then old=$((old + 1))
        elif same_as "$scratch/new"; then new=$((new + 1))
        else echo "round $round ($direction): a mix of old and new files"; failed=1; fi
    done
    echo "$direction: $rounds rounds, $old left entirely old, $new entirely new"
done
exit "$failed"
