#!/usr/bin/env bash
# changer.exe under Wine beside a native process that exchanges the add-on's subfolder, which holds
# the tool's settings file, its file replaced whole and their snippets, with a link to a folder
# outside, as fast as it can (renameat2 RENAME_EXCHANGE), through many installs and restores:
# nothing outside is made, written, removed or read (the outside folder holds files of the same
# names, whose bytes would show up in the add-on if they were read), and every report is true:
# exit 0 only with every chosen option in the files (a restore: the backups' bytes back), and
# "nothing was changed" only when nothing was. Wine renames by names, so where it cannot hold a
# folder in place the install must refuse rather than go on.
#
# Usage: tests/wine_race.sh CHANGER MAKE_DEMO_ADDON CHANGER_EXE [COMMANDS]
#   COMMANDS: how many changer.exe commands run beside the racer (default 240). The racer,
#   exchange_names, is taken from CHANGER's build tree (its tests folder). Uses $WINEPREFIX if
#   set, otherwise build/wine-test, whose server it ends on exit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/lib.sh"
usage_on_help "$@"
mixed_test_setup 240 "$@"
racer_program="$(dirname "$native")/../tests/exchange_names"
[ -x "$racer_program" ] || { echo "no $racer_program: build the native tree first" >&2; exit 2; }
mixed_test_scratch
addon="$scratch/addon" outside="$scratch/outside"

# `lines NAME N`: N lines that say NAME, CR LF ended.
lines() { for i in $(seq 1 "$2"); do printf '%s %s\r\n' "$1" "$i"; done; }
# `fill FOLDER WORD`: the tool's files below FOLDER, each line saying WORD.
fill() {
    mkdir -p "$1/snd/engine" "$1/snd/horn" "$1/snd/mix"
    { printf '[Car]\r\n; ---- engine ----\r\n'; lines "$2 engine" 5; printf '; ---- horn ----\r\n'; lines "$2 horn" 3; } >"$1/Car.ini"
    lines "$2 mix" 4 >"$1/Car_sound.ini"
    for option in stock rally; do { printf '; ---- engine ----\r\n'; lines "$2 $option" 5; } >"$1/snd/engine/$option.txt"; done
    for option in high low; do { printf '; ---- horn ----\r\n'; lines "$2 $option" 3; } >"$1/snd/horn/$option.txt"; done
    for variant in calm loud; do lines "$2 $variant" 4 >"$1/snd/mix/$variant.ini"; done
    printf 'BM' >"$1/snd/choose.bmp"
}
mkdir -p "$addon" "$outside"
fill "$addon/sub" shipped
fill "$outside" OUTSIDE
# The outside folder also holds what an install makes, so that a write through the link would
# change bytes there rather than only add names.
cp "$outside/Car.ini" "$outside/Car-ini.bak"
cp "$outside/Car_sound.ini" "$outside/Car_sound-ini.bak"
ln -s "$outside" "$addon/lnk"
cat >"$addon/race.toml" <<'EOF'
name = "race"
title = "Race"
button = "Install"
warning = "Choose in every group!"
success = "Sounds installed"

[settings]
file = 'sub\Car.ini'
backup = 'sub\Car-ini.bak'

[[group]]
key = "engine"
label = "Engine"
placeholder = 'sub\snd\choose.bmp'

[[group.option]]
key = "stock"
label = "Stock"
snippet = 'sub\snd\engine\stock.txt'
picture = 'sub\snd\choose.bmp'

[[group.option]]
key = "rally"
label = "Rally"
snippet = 'sub\snd\engine\rally.txt'
picture = 'sub\snd\choose.bmp'

[[group]]
key = "horn"
label = "Horn"
placeholder = 'sub\snd\choose.bmp'

[[group.option]]
key = "high"
label = "High"
snippet = 'sub\snd\horn\high.txt'
picture = 'sub\snd\choose.bmp'

[[group.option]]
key = "low"
label = "Low"
snippet = 'sub\snd\horn\low.txt'
picture = 'sub\snd\choose.bmp'

[[block]]
marker = "; ---- engine ----"
lines = 5
group = "engine"

[[block]]
marker = "; ---- horn ----"
lines = 3
group = "horn"

[whole]
file = 'sub\Car_sound.ini'
backup = 'sub\Car_sound-ini.bak'

[[whole.variant]]
file = 'sub\snd\mix\calm.ini'
when = { engine = ["stock"] }

[[whole.variant]]
file = 'sub\snd\mix\loud.ini'
when = { engine = ["rally"] }
EOF

# The outside folder as every program sees it: names, kinds, sizes, bytes and the times a write
# sets (modification and change; access times are left out, a look may set them).
outside_state() { (cd "$outside" && find . -printf '%p %y %s %T@ %C@\n' | sort && find . -type f -exec sha256sum {} + | sort); }
outside_before="$(outside_state)"

racer=""
# The racer runs while each command does, as fast as it can for some commands and resting a
# while with the folder in place for others, so that a command also gets far before it meets an
# exchange. Between commands it is ended and the folder put in place, so that each report is
# checked against the files it speaks of.
rests=(0 200 2000 20000)
exchanges=0
start_racer() {
    (cd "$addon" && exec "$racer_program" --rest "${rests[$((n % ${#rests[@]}))]}" sub lnk) >"$scratch/exchanges" &
    racer=$!
}
stop_racer() {
    [ -n "$racer" ] || return 0
    kill -TERM "$racer" 2>/dev/null || true
    wait "$racer" 2>/dev/null || true
    racer=""
    exchanges=$((exchanges + $(cat "$scratch/exchanges" 2>/dev/null || echo 0)))
    [ ! -L "$addon/sub" ] || (cd "$addon" && "$racer_program" --once sub lnk)
}
trap 'stop_racer; rm -rf "$scratch"; [ "$own_server" = 0 ] || wineserver -k 2>/dev/null || true' EXIT

# The add-on as its player sees it: every file but the engine's own leftovers of a change that
# did not complete (hidden files and the record that names them), which the next command removes;
# those are counted instead.
player_state() { folder_state "$addon" | grep -v -e '\.changer-[0-9a-f]*\.\(new\|old\)' -e changer-unfinished-install.txt || true; }
leftovers() { find "$addon" -name '*.changer-*.new' -o -name '*.changer-*.old' | sort; }

failures=0 installed=0 restored=0 untouched=0 partly=0 left=0
fail() {
    echo "FAILED command $n ($*): exit $status; it said:" >&2
    printf '%s\n' "$out" >&2
    failures=$((failures + 1))
}
# `holds FILE PATTERN...`: FILE holds a line matching each pattern.
holds() {
    local file="$1"
    shift
    for pattern; do grep -q "$pattern" "$file" || return 1; done
}
started=$SECONDS
for n in $(seq 1 "$rounds"); do
    case $((n % 3)) in
    1) command=(race engine=stock horn=high) engine=stock horn=high mix=calm ;;
    2) command=(race engine=rally horn=low) engine=rally horn=low mix=loud ;;
    0) command=(restore) ;;
    esac
    before="$(player_state)" left_before="$(leftovers)"
    main_backup="$(cat "$addon/sub/Car-ini.bak" 2>/dev/null || true)"
    start_racer
    status=0
    out="$(cd "$addon" && wine_started "$exe" --tool race.toml "${command[@]}" 2>&1)" || status=$?
    out="${out//$'\r'/}"
    stop_racer
    if [ "$status" = 0 ] && [ "${command[0]}" = race ]; then
        installed=$((installed + 1))
        holds "$addon/sub/Car.ini" "shipped $engine 1" "shipped $horn 1" && cmp -s "$addon/sub/Car_sound.ini" "$addon/sub/snd/mix/$mix.ini" ||
            fail "said installed, but the files do not hold every choice"
    elif [ "$status" = 0 ]; then
        restored=$((restored + 1))
        # A restore that first undid an interrupted install restores the backup that undoing left,
        # not the one read before the command.
        grep -q "interrupted" <<<"$out" || [ "$(cat "$addon/sub/Car.ini")" = "$main_backup" ] ||
            fail "said restored, but the settings file is not the backup's bytes"
    elif [ "$status" = 1 ] && grep -qi "nothing was changed" <<<"$out"; then
        untouched=$((untouched + 1))
        # What the command first put back or removed of an interrupted one, it says on a line of
        # its own; "nothing was changed" speaks of the rest.
        if ! grep -q "interrupted" <<<"$out" && [ "$(player_state)" != "$before" ]; then
            fail "said nothing was changed, but the add-on changed"
            diff <(echo "$before") <(player_state) >&2 || true
        fi
        [ -z "$(comm -13 <(echo "$left_before") <(leftovers))" ] || left=$((left + 1))
    elif [ "$status" = 1 ]; then
        partly=$((partly + 1))
    else
        fail "an exit status neither 0 nor 1"
    fi
    if grep -rqs OUTSIDE "$addon"; then fail "bytes of the outside folder were read into the add-on"; fi
    if [ "$(outside_state)" != "$outside_before" ]; then
        fail "the outside folder changed"
        diff <(echo "$outside_before") <(outside_state) >&2 || true
        break
    fi
done
echo "$rounds commands beside $exchanges exchanges in $((SECONDS - started)) s: $installed installed, $restored restored," \
    "$untouched refused with nothing changed ($left of them leaving hidden files for the next to remove)," \
    "$partly refused part way (put back by the next)"
[ "$failures" = 0 ]
