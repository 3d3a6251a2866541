#!/usr/bin/env bash
# changer.exe under Wine with names beyond ASCII: a tool file whose snippets lie in folders and
# files named in German and Russian, itself named so and given as --tool, installs, restores and
# says what each block holds, as changer does natively; options named in capitals of either
# language are found.
#
# Usage: tests/wine_names.sh CHANGER MAKE_DEMO_ADDON CHANGER_EXE
#   Uses $WINEPREFIX if set (the caller's server stays up), otherwise build/wine-test, whose
#   server it ends on exit. CHANGER and MAKE_DEMO_ADDON are not run; they are taken for the
#   common arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib.sh"
usage_on_help "$@"
mixed_test_setup 1 "$@"
addon="$(mktemp -d)"
cleanup() {
    rm -rf "$addon"
    [ "$own_server" = 0 ] || wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

cd "$addon"
mkdir -p "teile" "детали" "bilder"
printf '; farbe\r\nfarbe=grün\r\n' >"teile/grün.txt"
printf '; farbe\r\nfarbe=синий\r\n' >"детали/синий.txt"
printf '[Wagen]\r\n; farbe\r\nfarbe=grün\r\n[Ende]\r\n' >"Wägen.ini"
cat >"wähle.toml" <<'TOML'
name = "wagen"
title = "Wagen"
button = "Einbauen"
warning = "Bitte wählen!"
success = "Eingebaut"
[settings]
file = 'Wägen.ini'
backup = 'Wägen-ini.bak'
[[group]]
key = "farbe"
label = "Farbe"
placeholder = 'bilder\wähle.bmp'
[[group.option]]
key = "gruen"
label = "Grün"
snippet = 'teile\grün.txt'
picture = 'bilder\grün.bmp'
[[group.option]]
key = "blau"
label = "Синий"
snippet = 'детали\синий.txt'
picture = 'bilder\синий.bmp'
[[block]]
marker = "; farbe"
lines = 2
group = "farbe"
TOML

failures=0
# `expect NAME STATUS TEXT COMMAND...`: changer.exe COMMAND exits STATUS and prints TEXT on a line.
expect() {
    local name="$1" want="$2" text="$3" status=0 out
    shift 3
    out="$(wine_started "$exe" "$@" 2>&1)" || status=$?
    out="${out//$'\r'/}"
    if [ "$status" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAILED $name: exit $status (wanted $want), no line with: $text; got:" >&2
        printf '%s\n' "$out" >&2
        failures=$((failures + 1))
    else
        echo "ok $name"
    fi
}
same() {
    if [ "$(cat "$2" 2>/dev/null)" = "$(printf "$3")" ]; then echo "ok $1"; else
        echo "FAILED $1: $2 holds:" >&2
        cat "$2" >&2 || true
        failures=$((failures + 1))
    fi
}

expect StatusBefore 0 "Grün" --tool "wähle.toml" status
expect Install 0 "Eingebaut" --tool "wähle.toml" wagen 2 --quiet
same InstalledBytes "Wägen.ini" '[Wagen]\r\n; farbe\r\nfarbe=синий\r\n[Ende]\r\n'
same BackupBytes "Wägen-ini.bak" '[Wagen]\r\n; farbe\r\nfarbe=grün\r\n[Ende]\r\n'
expect StatusAfter 0 "Синий" --tool "wähle.toml" status
expect Restore 0 "Wägen.ini" --tool "wähle.toml" restore
same RestoredBytes "Wägen.ini" '[Wagen]\r\n; farbe\r\nfarbe=grün\r\n[Ende]\r\n'
# Names in capitals of any language, where a number goes too, as the system's tables fold them.
expect InstallByLabelInCapitals 0 "farbe=blau" --tool "wähle.toml" wagen СИНИЙ
same InstalledByLabelBytes "Wägen.ini" '[Wagen]\r\n; farbe\r\nfarbe=синий\r\n[Ende]\r\n'
expect NamedInCapitals 0 "farbe=gruen" --tool "wähle.toml" wagen farbe=GRÜN
expect AnotherLetterIsAnotherName 2 "'GRUN' is not an option of farbe" --tool "wähle.toml" wagen farbe=GRUN

[ "$failures" = 0 ] || { echo "$failures of the name checks failed" >&2; exit 1; }
echo "names beyond ASCII: every check passed"
