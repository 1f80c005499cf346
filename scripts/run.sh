#!/usr/bin/env bash
# make run: the program with the virtual printer as its printer. Starts the virtual printer on
# 127.0.0.1:9100 in the background, with its web page on 127.0.0.1:8080 (WEB_PORT=... for another), gives the program LAN settings for it when it has no settings
# file yet, and starts the program. Without a display it runs the main job headless instead:
# a sample logo converted, sent into the virtual printer's NV memory over TCP, and printed.
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
bin="$build/bin"
cli="$bin/quellomandrite-cli"
address=127.0.0.1
port=9100
web_port=${WEB_PORT:-8080}
folder="$build/virtual-printer"
log="$folder/printer.log"

mkdir -p "$folder"
"$cli" printer --listen "$address:$port" --out "$folder" --web "$address:$web_port" >"$log" 2>&1 &
printer=$!
stop_printer() {
    kill -TERM "$printer" 2>/dev/null || true
    wait "$printer" 2>/dev/null || true
}
trap stop_printer EXIT
for _ in $(seq 100); do
    grep -q '^listening on' "$log" && break
    if ! kill -0 "$printer" 2>/dev/null; then
        echo "The virtual printer did not start:" >&2
        cat "$log" >&2
        echo "Is something else listening on $address:$port or $address:$web_port? 'ss -ltnp' tells;" \
            "WEB_PORT=8081 make run takes another port for the web page." >&2
        exit 1
    fi
    sleep 0.1
done
echo "Virtual printer on $address:$port; its receipts go to $folder/ (report: $log)"
web=$(sed -n 's/^web page at //p' "$log" | head -n 1)
echo "Its web page: $web (receipts appear there as they are printed)"
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && command -v xdg-open >/dev/null 2>&1; then
    xdg-open "$web" >/dev/null 2>&1 || true
fi

# The receipts written since the log had `seen` receipt lines.
new_receipts() {
    grep '^receipt ' "$log" | tail -n +"$(($1 + 1))" | cut -d' ' -f2- || true
}
seen=$(grep -c '^receipt ' "$log" || true)

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    ini="$bin/Quellomandrite.Ini"
    if [ ! -e "$ini" ]; then
        # Port 9100 is the program's default, so the file names only the interface and the address.
        printf 'Quellomandrite    %s\r\nInterface=L\r\nLANIP=%s\r\n' "$(date +%m-%d-%Y)" "$address" >"$ini"
        echo "Wrote $ini: Send Data prints on the virtual printer."
    else
        echo "$ini is kept as it is; choose LAN, IP $address, port $port in Set > Interface ... to print on" \
            "the virtual printer."
    fi
    status=0
    "$bin/quellomandrite" || status=$?
    sleep 0.5
    receipts=$(new_receipts "$seen")
    if [ -n "$receipts" ]; then
        echo "Receipts printed on the virtual printer:"
        echo "$receipts"
    fi
    exit "$status"
fi

echo "No display: running the main job headless instead of the program."
work="$build/headless-run"
mkdir -p "$work"
sample=$(realpath samples/corner-bakery.png)
name=$(cd "$work" && "../bin/quellomandrite-cli" convert "$sample" -o BAKERY)
echo "convert: $sample -> $work/$name"
echo "nv-send: $name into the NV memory of the virtual printer, paced as for a real printer (about 15 s) ..."
"$cli" nv-send "$work/$name" --to "tcp:$address:$port"
receipts=""
for _ in $(seq 50); do
    receipts=$(new_receipts "$seen")
    [ -n "$receipts" ] && break
    sleep 0.1
done
if [ -z "$receipts" ]; then
    echo "The virtual printer wrote no receipt; its report is in $log" >&2
    exit 1
fi
echo "The receipt:"
echo "$receipts"
