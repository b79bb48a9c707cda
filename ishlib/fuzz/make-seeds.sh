#!/bin/sh
# Makes the seed inputs of the fuzz targets with an `ish` command: ish text of every code system, also as
# nkf converts it and as channels wrap, join or re-encode it, into DECODER_CORPUS, and command lines into
# COMMANDLINE_CORPUS.
#   make-seeds.sh ISH DECODER_CORPUS COMMANDLINE_CORPUS
set -eu
ish=$1
decoder=$2
commandline=$3
mkdir -p "$decoder" "$commandline"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 5000 /dev/urandom > "$work/seed.bin"
: > "$work/empty.txt"
for code in /s7 /s8 /ss /sn; do
    name=seed$(echo "$code" | tr -d /)
    rm -f "$work/seed.ish"
    "$ish" "$work/seed.bin" "/f=$work" /e /u "$code" /t3
    "$ish" "$work/empty.txt" /n /u "$code" /YA "$work/seed.ish"
    cp "$work/seed.ish" "$decoder/$name.ish"
    nkf -w "$work/seed.ish" > "$decoder/$name.utf8"
    nkf -j "$work/seed.ish" > "$decoder/$name.jis"
    fold -w 37 "$work/seed.ish" | sed -e 's/^/> /' > "$decoder/$name.wrapped"
    paste -d ' ' - - < "$work/seed.ish" > "$decoder/$name.joined"
    { printf '\377\376'; iconv -f CP932 -t UTF-16LE "$work/seed.ish"; } > "$decoder/$name.utf16"
done
# A file in parts with recovery parts: all of them, and in reverse order with one lost.
head -c 8000 /dev/urandom > "$work/split.bin"
for code in /s7 /ss; do
    name=split$(echo "$code" | tr -d /)
    rm -f "$work"/split.*.ish
    "$ish" "$work/split.bin" "/f=$work" /n /u "$code" /p2+2
    cat "$work"/split.*.ish > "$decoder/$name.ish"
    ls "$work"/split.*.ish | sort -r | sed 1d | xargs cat > "$decoder/$name-lost.ish"
done
rm -f "$work/seed.ish"
"$ish" "$work/seed.bin" "/f=$work" /n /u /s8 /w33
cp "$work/seed.ish" "$decoder/seed-short.ish"
printf '%s' 'a.lzh /f=out /n /m /s7' > "$commandline/create"
printf '%s' '"my file.lzh" /f="out dir" /e /t20 /u /ss /YA "all ""quoted"".ish"' > "$commandline/append"
printf '%s' 'mail.ish /f=out /q /Y *.lzh /Y "a b?.txt"' > "$commandline/restore"
printf '%s' ' /r /a /tx /F=' > "$commandline/odd"
