#!/usr/bin/env bash
# Two installs at once in one folder named two ways take turns: changer.exe under Wine by C: and
# by Z:, by C: and by the 8.3 short name, through a symbolic link, and the native changer beside
# changer.exe. Each round starts a parts install and a rims install together (they change
# different blocks of Zarn_KMRB_XRT.ini); both must exit 0 and the file must be what the two give
# one after the other. A lost install leaves only one of the two changes.
#
# Usage: tests/lock_spellings.sh CHANGER MAKE_DEMO_ADDON CHANGER_EXE [ROUNDS]
#   ROUNDS per pair, 20 if not given. Uses $WINEPREFIX if set (the caller's server stays up),
#   otherwise build/wine-test, whose server it ends on exit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib.sh"
usage_on_help "$@"
mixed_test_setup 20 "$@"
# Longer than 8 characters and with a space, so that its 8.3 name is another spelling.
name="changer lock spellings"
folder="$WINEPREFIX/drive_c/$name"
serial="$WINEPREFIX/drive_c/$name serial"
mixed_test_scratch "$folder" "$serial"
rm -rf "$folder" "$serial"

# The add-on, with 16 MB of filler lines so that an install takes a moment.
"$make_addon" "$scratch/addon" >/dev/null
awk 'BEGIN { for (i = 0; i < 540000; i++) printf "Filler%d=some ordinary value\r\n", i }' \
    >>"$scratch/addon/Zarn_KMRB_XRT.ini"
mkdir -p "$folder"
ln -s "$folder" "$scratch/link"

# The folder's spellings, by the folder they name.
z_name() { local path="$1"; printf 'Z:%s' "${path//\//\\}"; }
short="$(wine_started winepath.exe -s "C:\\$name")"
case "$short" in
*'~'*) ;;
*) echo "Wine gives no 8.3 name for C:\\$name (got '$short')" >&2; exit 1 ;;
esac
# A side of a pair is PROGRAM:SPELLING; `spell SIDE DIR` prints the -C argument that side gives for
# DIR (the link leads to the raced folder only).
spell() {
    local side="$1" dir="$2"
    if [ "$dir" = "$folder" ]; then
        case "$side" in
        exe:link) z_name "$scratch/link"; return ;;
        native:link) printf '%s' "$scratch/link"; return ;;
        esac
    fi
    case "$side" in
    exe:C) printf 'C:\\%s' "${dir#"$WINEPREFIX/drive_c/"}" ;;
    exe:Z | exe:link) z_name "$dir" ;;
    exe:short) wine_started winepath.exe -s "C:\\${dir#"$WINEPREFIX/drive_c/"}" ;;
    native:*) printf '%s' "$dir" ;;
    esac
}
# `run SIDE FOLDER_ARGUMENT COMMAND...`; the argument is spelled beforehand, as that takes a Wine
# process for the short name, which would hold back one side of a race.
run() {
    local side="$1" dir="$2"
    shift 2
    case "$side" in
    exe:*) wine_started "$exe" -C "$dir" "$@" --quiet ;;
    native:*) sleep "$wine_start" && "$native" -C "$dir" "$@" --quiet ;;
    esac
}
fresh() { rm -rf "$1" && cp -R "$scratch/addon" "$1"; }

# The native side waits as long as Wine takes to start a program, so that both run at once.
started=$(date +%s%N)
wine_started "$exe" --version >/dev/null
ms=$((($(date +%s%N) - started) / 1000000))
wine_start=$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))

parts=(parts 2 2 3 2 2 2 2 2)
rims=(rims 2 3 2)

# The two results of one install after the other, made by the same programs.
expect() {
    local parts_side="$1" rims_side="$2" tag="$3" parts_at rims_at
    parts_at="$(spell "$parts_side" "$serial")" rims_at="$(spell "$rims_side" "$serial")"
    fresh "$serial"
    run "$parts_side" "$parts_at" "${parts[@]}" >/dev/null
    run "$rims_side" "$rims_at" "${rims[@]}" >/dev/null
    cp "$serial/Zarn_KMRB_XRT.ini" "$scratch/$tag-parts-rims"
    fresh "$serial"
    run "$rims_side" "$rims_at" "${rims[@]}" >/dev/null
    run "$parts_side" "$parts_at" "${parts[@]}" >/dev/null
    cp "$serial/Zarn_KMRB_XRT.ini" "$scratch/$tag-rims-parts"
}

# Runs ROUNDS rounds of SIDE_A against SIDE_B; odd rounds swap which side installs the rims.
failed=0
pair() {
    local a="$1" b="$2" title="$3" passed=0 start=$SECONDS round parts_side rims_side parts_at rims_at tag status_p status_r
    expect "$a" "$b" ab
    expect "$b" "$a" ba
    for ((round = 1; round <= rounds; round++)); do
        if ((round % 2)); then parts_side="$b" rims_side="$a" tag=ba; else parts_side="$a" rims_side="$b" tag=ab; fi
        parts_at="$(spell "$parts_side" "$folder")" rims_at="$(spell "$rims_side" "$folder")"
        fresh "$folder"
        run "$parts_side" "$parts_at" "${parts[@]}" >"$scratch/parts.out" 2>&1 &
        local parts_pid=$!
        run "$rims_side" "$rims_at" "${rims[@]}" >"$scratch/rims.out" 2>&1 &
        local rims_pid=$!
        status_p=0 status_r=0
        wait "$parts_pid" || status_p=$?
        wait "$rims_pid" || status_r=$?
        local result="$folder/Zarn_KMRB_XRT.ini" why=""
        if [ "$status_p" -ne 0 ] || [ "$status_r" -ne 0 ]; then
            why="exit $status_p (parts by $parts_side), $status_r (rims by $rims_side): $(cat "$scratch/parts.out" "$scratch/rims.out" | tr '\r\n' '  ')"
        elif ! cmp -s "$result" "$scratch/$tag-parts-rims" && ! cmp -s "$result" "$scratch/$tag-rims-parts"; then
            why="Zarn_KMRB_XRT.ini is neither parts then rims nor rims then parts (an install was lost)"
        fi
        if [ -z "$why" ]; then
            passed=$((passed + 1))
        else
            echo "    round $round: $why"
        fi
    done
    printf '%-46s %2d of %d rounds kept both installs (%d s)\n' "$title" "$passed" "$rounds" $((SECONDS - start))
    [ "$passed" -eq "$rounds" ] || failed=1
}

echo "one folder: C:\\$name, $(spell exe:Z "$folder"), $short, $(spell exe:link "$folder"); Wine starts a program in $wine_start s"
pair exe:C exe:Z "changer.exe by C: / changer.exe by Z:"
pair exe:C exe:short "changer.exe by C: / changer.exe by 8.3 name"
pair exe:link exe:C "changer.exe through a link / changer.exe by C:"
pair native:path exe:C "changer / changer.exe by C:"
pair native:link exe:Z "changer through a link / changer.exe by Z:"
exit "$failed"
