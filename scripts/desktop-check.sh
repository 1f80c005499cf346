#!/usr/bin/env bash
# The program as a user meets it on a desktop: Xvfb with a real window manager (openbox), driven
# with xdotool. Each step is checked on what the screen shows (windows the window manager lists,
# colours counted on screenshots) and its screenshot kept in OUT for a person to look at.
# Usage: desktop-check.sh [BUILD_DIR] [OUT_DIR]; ends non-zero at the first check that fails.
set -euo pipefail
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-$build/desktop-check}")
mkdir -p "$out"
rm -f "$out"/*.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bin/quellomandrite" "$work/"
drag_source="$build/tests/qm_drag_source"
cli="$build/bin/quellomandrite-cli"

# The pictures a shop owner would bring: a logo with a teal line of text, a red square to paste.
convert -size 300x90 xc:white -fill black -draw "rectangle 10,10 290,28" \
    -fill "#2a9d8f" -draw "rectangle 10,45 200,75" "$work/teal-logo.png"
convert -size 60x40 xc:"rgb(220,0,0)" "$work/red.png"
convert -size 80x50 xc:"rgb(0,0,200)" "$work/blue square.png"

# The virtual printer on a free port of four digits, which the Interface dialog's send port box holds.
for _ in $(seq 1 20); do
    port=$((2000 + RANDOM % 8000))
    "$cli" printer --listen "127.0.0.1:$port" --out "$work/virtual printer" >"$work/printer.log" 2>&1 &
    printer=$!
    for _ in $(seq 1 50); do
        grep -q "listening on" "$work/printer.log" && break
        kill -0 $printer 2>/dev/null || break
        sleep 0.1
    done
    grep -q "listening on" "$work/printer.log" && break
    kill $printer 2>/dev/null || true
done
trap 'kill $printer 2>/dev/null || true; rm -rf "$work"' EXIT
grep -q "listening on" "$work/printer.log" || { echo "desktop check FAILED: no virtual printer" >&2; exit 1; }

export work out drag_source port
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
set -euo pipefail
title="Quellomandrite to Flash Memory for Orvane Printers"
fail() { echo "desktop check FAILED: $*" >&2; exit 1; }
shot() { import -window root "$out/$1.png"; echo "  screenshot $1.png"; }
# Pixels of one colour on the whole screen.
count() { convert "$out/$1.png" -fill black +opaque "$2" -fill white -opaque "$2" -format "%[fx:round(mean*w*h)]" info:; }
wait_window() {
    for _ in $(seq 1 100); do
        if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

openbox >/dev/null 2>&1 &
sleep 1
cd "$work"
./quellomandrite >/dev/null 2>&1 &
program=$!
wait_window "$title" || fail "the main window did not open"
sleep 3 # the start-up splash
win=$(xdotool search --onlyvisible --name "$title" | head -n 1)
xdotool windowactivate --sync "$win"
shot 01-started

echo "Ctrl+O opens the Open dialog"
xdotool key ctrl+o
wait_window "Open the Image File" || fail "Ctrl+O: no Open dialog"
shot 02-ctrl-o
xdotool key Escape
sleep 0.5

echo "Ctrl+V pastes a picture from the clipboard"
xclip -selection clipboard -t image/png -i red.png &
sleep 0.5
xdotool windowactivate --sync "$win"
xdotool key ctrl+v
sleep 1
shot 03-pasted
red=$(count 03-pasted "rgb(220,0,0)")
[ "$red" -ge 2400 ] || fail "pasted picture not shown: $red red pixels"
echo "  $red red pixels"

echo "Zoom In doubles the canvas"
xdotool key ctrl+plus
sleep 0.5
shot 04-zoom-in
zoomed=$(count 04-zoom-in "rgb(220,0,0)")
echo "  $zoomed red pixels"
[ "$zoomed" -ge $((red * 35 / 10)) ] && [ "$zoomed" -le $((red * 45 / 10)) ] || fail "Zoom In: $red became $zoomed"
xdotool key ctrl+0
sleep 0.5

echo "A picture dropped on the window opens"
"$drag_source" "$work/blue square.png" >/dev/null 2>&1 &
source_pid=$!
wait_window "Drag source" || fail "no drag source"
src=$(xdotool search --onlyvisible --name "Drag source" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$src")"
sx=$((X + 80)); sy=$((Y + 50))
eval "$(xdotool getwindowgeometry --shell "$win")"
tx=$((X + 400)); ty=$((Y + 200))
xdotool mousemove $sx $sy mousedown 1
for i in $(seq 1 12); do
    xdotool mousemove $((sx + (tx - sx) * i / 12)) $((sy + (ty - sy) * i / 12))
    sleep 0.05
done
xdotool mouseup 1
sleep 1.5
kill $source_pid 2>/dev/null || true
xdotool windowactivate --sync "$win"
sleep 0.5
shot 05-dropped
blue=$(count 05-dropped "rgb(0,0,200)")
[ "$blue" -ge 4000 ] || fail "dropped picture not shown: $blue blue pixels"
echo "  $blue blue pixels"

echo "The teal logo under the colour rule: the status line warns"
xdotool key ctrl+o
wait_window "Open the Image File" || fail "no Open dialog"
sleep 0.5
xdotool type --delay 20 "$work/teal-logo.png"
xdotool key Return
sleep 1.5
shot 06-teal-logo-warning

echo "File > Open Recent lists the last pictures"
xdotool windowactivate --sync "$win"
xdotool key alt+f
sleep 0.5
xdotool key r
sleep 0.7
shot 07-open-recent
xdotool key Escape Escape
sleep 0.3

echo "The save dialog proposes the picture name and says why a name is refused"
xdotool key ctrl+shift+s
wait_window "Save the BitImage Data" || fail "Ctrl+Shift+S: no save dialog"
sleep 0.5
shot 08-save-proposed
xdotool key ctrl+a
xdotool type --delay 20 "rosa.dat"
sleep 0.5
shot 09-save-refused
xdotool key ctrl+a
xdotool type --delay 20 "Rosa logo 2024!"
sleep 0.5
shot 10-save-refused-blank
xdotool key ctrl+a
xdotool type --delay 20 "ROSA"
xdotool key Return
sleep 1.5
shot 11-saved-next-step
[ -f "$work/ROSA.DAT" ] || fail "ROSA.DAT not saved"

echo "The Interface dialog: Tab in reading order, the address typed with full stops, Test"
xdotool windowactivate --sync "$win"
xdotool key alt+s
sleep 0.5
xdotool key i
wait_window "Interface Set" || fail "Set > Interface: no dialog"
sleep 0.5
shot 12-interface-opened
# LAN Interface by its access key, then Tab to the first address part and on to the send port.
xdotool key alt+l Tab
xdotool type --delay 60 "127.0.0.1"
xdotool key Tab ctrl+a
xdotool type --delay 60 "$port"
sleep 0.3
shot 13-interface-typed
xdotool key alt+t
for _ in $(seq 1 50); do grep -q "10 04 04\|DLE EOT 4\|connection" "$work/printer.log" && break; sleep 0.2; done
sleep 1
shot 14-interface-test-answer
changed=$(compare -metric AE "$out/13-interface-typed.png" "$out/14-interface-test-answer.png" null: 2>&1 || true)
echo "  $changed pixels changed with the answer"
[ "${changed%.*}" -gt 300 ] || fail "Test: no answer shown"
grep -q "connection" "$work/printer.log" || fail "Test: the printer was not asked"
xdotool key Return
sleep 0.5

echo "Send Data: a bar of the bytes that moves, with the time left"
# The saved ROSA.DAT is the file list'"'"'s first entry, under the menu bar; a double click registers it.
xdotool mousemove --window "$win" 60 50 click --repeat 2 --delay 80 1
sleep 0.5
shot 15-registered
xdotool key alt+f
sleep 0.5
xdotool key d
wait_window "Send the Bit Image data" || fail "Send Data: no question"
sleep 0.3
xdotool key Return
sleep 3.5
shot 16-sending
sleep 2.5
shot 17-sending-later
# The bar'"'"'s chunk: a blue running from rgb(49,144,203) to rgb(54,157,222) down its height.
bar() {
    convert "$out/$1.png" -fuzz 6% -fill black +opaque "rgb(52,152,214)" -fill white -opaque "rgb(52,152,214)" \
        -format "%[fx:round(mean*w*h)]" info:
}
first=$(bar 16-sending); second=$(bar 17-sending-later)
echo "  bar $first then $second pixels"
[ "$second" -gt $((first + 100)) ] || fail "the send bar did not move: $first then $second"
# The batch, then the NV print of the image on a connection of its own.
for _ in $(seq 1 80); do grep -q "FS p" "$work/printer.log" && break; sleep 0.5; done
cp "$work/printer.log" "$out/printer.log"
grep -q "FS p" "$work/printer.log" || fail "Send Data: the printer did not get the NV print (see printer.log)"
sleep 1
shot 18-sent

kill -TERM $program 2>/dev/null || true
wait $program 2>/dev/null || true
grep -q "^LANIP=127.0.0.1" Quellomandrite.Ini || fail "the address typed did not reach its boxes: $(cat Quellomandrite.Ini)"
grep -q "^LANSendPort= *$port" Quellomandrite.Ini || fail "the port typed did not reach its box"
echo "desktop check passed; screenshots in $out"
'
