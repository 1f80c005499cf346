#!/usr/bin/env bash
# Builds samples/shop-receipt.bin, the bytes a point-of-sale program sends for one shop receipt:
# the bakery logo stored in NV memory (FS q, made from samples/BAKERY.DAT by the command-line tool)
# and printed on top, then the shop's name, items, a total, a QR code, a barcode and a cut. With
# --picture it also renders the stream with the virtual printer into docs/shop-receipt.png.
# Usage: scripts/make-receipt-sample.sh [BUILD_DIR] [--picture]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
picture=no
for arg in "$@"; do
    case "$arg" in
    --picture) picture=yes ;;
    *) build="$arg" ;;
    esac
done
cli="$build/bin/quellomandrite-cli"
out=samples/shop-receipt.bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" nv-send samples/BAKERY.DAT --to "file:$work/logo.bin" --no-print --fast >/dev/null

ESC='\033'
GS='\035'
FS='\034'
{
    printf "${ESC}@"
    cat "$work/logo.bin"
    printf "${FS}p\001\000"                             # the logo from NV memory
    printf "${ESC}a\001${ESC}!\070CORNER BAKERY\n${ESC}!\000" # centred, bold, double width and height
    printf "12 Mill Lane, Harbourton\nTel. 01632 960 417\n"
    printf "${ESC}d\001${ESC}a\000"
    printf "Receipt 1042${ESC}D\030\000\tTill 2 16.12.2026 09:14\n"
    printf "${ESC}t\023"                                # PC858, for the euro sign
    printf "${ESC}-\001                                                ${ESC}-\000\n"
    printf "${ESC}D\030\050\000"                        # tab stops at 24 and 40 characters
    printf "Sourdough loaf\t1 x 3.80\t\325 3.80\n"
    printf "Croissant\t4 x 1.20\t\325 4.80\n"
    printf "Cr\212me br\226l\202e\t2 x 2.75\t\325 5.50\n"
    printf "Coffee, large\t1 x 2.90\t\325 2.90\n"
    printf "${ESC}-\002                                                ${ESC}-\000\n"
    printf "${ESC}E\001${GS}!\021TOTAL\t\325 17.00\n${GS}!\000${ESC}E\000"
    printf "${ESC}M\001Card \t\325 17.00\nVAT 7%% incl.\t\325 1.11\n${ESC}M\000"
    printf "${ESC}d\001${ESC}a\001${GS}B\001 Thank you for your visit! ${GS}B\000\n"
    printf "${ESC}d\001"
    # QR code: model 2, 6 dots a module, level M, the receipt's address; then print it.
    printf "${GS}(k\004\000\061\101\062\000"
    printf "${GS}(k\003\000\061\103\006"
    printf "${GS}(k\003\000\061\105\061"
    data="https://corner-bakery.example/r/1042"
    n=$((${#data} + 3))
    printf "${GS}(k$(printf '\\%03o' "$n")\000\061\120\060%s" "$data"
    printf "${GS}(k\003\000\061\121\060"
    printf "${ESC}d\001"
    # EAN-13 of the receipt number, text below in font B.
    printf "${GS}h\120${GS}w\003${GS}H\002${GS}f\001"
    printf "${GS}kC\014200000010428"
    printf "${ESC}d\003${GS}VB\000"                     # feed and cut
} >"$out"
echo "$out: $(stat -c %s "$out") bytes"

if [ "$picture" = yes ]; then
    render=$(mktemp -d)
    "$cli" render "$out" --out "$render" >"$work/report.txt"
    cp "$render/receipt-0001.png" docs/shop-receipt.png
    rm -rf "$render"
    echo "docs/shop-receipt.png written"
fi
