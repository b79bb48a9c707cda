#!/bin/sh
# Makes the seed inputs of the fuzz targets with an `ish` command: ish text of every code system, also as
# nkf converts it and as channels wrap, join, reflow, mark, escape, mail or re-encode it, into
# DECODER_CORPUS, and command lines into COMMANDLINE_CORPUS; the ish text holds BYTES random bytes
# (5000 unless given).
#   make-seeds.sh ISH DECODER_CORPUS COMMANDLINE_CORPUS [BYTES]
set -eu
ish=$1
decoder=$2
commandline=$3
bytes=${4:-5000}
mkdir -p "$decoder" "$commandline"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c "$bytes" /dev/urandom > "$work/seed.bin"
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
    iconv -f CP932 -t UTF-8 "$work/seed.ish" > "$work/seed.utf8"
    # Reflowed, cut inside letters, behind a fill prefix, marked by a pager, with a stray letter.
    nkf -w -f72 "$work/seed.ish" > "$decoder/$name.nkf72"
    fold -b -w 37 "$work/seed.utf8" > "$decoder/$name.bytecut"
    par 72 < "$work/seed.utf8" > "$decoder/$name.par" 2>/dev/null || true
    sed -e '/^#/!s/^/#/' "$work/seed.utf8" > "$decoder/$name.prefixed"
    LC_ALL=C awk '{ while (length($0) > 80) { print substr($0, 1, 80); $0 = "+" substr($0, 81) } print }' \
        "$work/seed.ish" > "$decoder/$name.paged"
    awk '/^#/ { print; next } { printf "%s%s", (n++ ? "" : "x"), $0 } END { print "" }' "$work/seed.ish" |
        fold -w 72 > "$decoder/$name.glued"
    # A mail as stored, one with parts, a page escaped as web frameworks escape it, a manual page.
    python3 - "$work/seed.ish" "$decoder/$name" <<'PY'
import email.message, email.policy, html, sys
text = open(sys.argv[1], 'rb').read().decode('cp932')
for cte in ('quoted-printable', 'base64'):
    m = email.message.EmailMessage(policy=email.policy.SMTP)
    m['Subject'] = 'seed'
    m.set_content(text, cte=cte)
    if cte == 'base64':
        m.add_attachment(b'\0\1\2', maintype='application', subtype='octet-stream', filename='x.bin')
    open(sys.argv[2] + '.' + cte[:2] + '.eml', 'wb').write(m.as_bytes())
open(sys.argv[2] + '.escaped.html', 'w').write('<pre>' + html.escape(text) + '</pre>')
PY
    html2text -utf8 "$decoder/$name.escaped.html" > "$decoder/$name.html2text"
    { printf '.TH S 1\n.nf\n'; cat "$work/seed.utf8"; printf '.fi\n'; } > "$work/seed.1"
    MANWIDTH=80 man -P cat -l "$work/seed.1" > "$decoder/$name.man" 2>/dev/null || true
done
# A file in parts with recovery parts: all of them, and in reverse order with one lost.
head -c 8000 /dev/urandom > "$work/split.bin"
for code in /s7 /ss; do
    name=split$(echo "$code" | tr -d /)
    rm -f "$work"/split.*.ish
    "$ish" "$work/split.bin" "/f=$work" /n /u "$code" /p2+2
    cat "$work"/split.*.ish > "$decoder/$name.ish"
    ls "$work"/split.*.ish | sort -r | sed 1d | xargs cat > "$decoder/$name-lost.ish"
    # The parts mailed one a message, as a mailbox stores them: the bodies base64 and quoted-printable in turn.
    python3 - "$decoder/$name.mbox" "$work"/split.*.ish <<'PY'
import email.message, email.policy, sys
with open(sys.argv[1], 'wb') as box:
    for i, part in enumerate(sys.argv[2:]):
        m = email.message.EmailMessage(policy=email.policy.SMTP)
        m['Subject'] = 'part %d' % (i + 1)
        m.set_content(open(part, 'rb').read().decode('cp932'), cte=('base64', 'quoted-printable')[i % 2])
        box.write(b'From parts@example.org Sat Jan  1 00:00:00 2000\n' + m.as_bytes().replace(b'\r\n', b'\n') + b'\n')
PY
done
rm -f "$work/seed.ish"
"$ish" "$work/seed.bin" "/f=$work" /n /u /s8 /w33
cp "$work/seed.ish" "$decoder/seed-short.ish"
printf '%s' 'a.lzh /f=out /n /m /s7' > "$commandline/create"
printf '%s' '"my file.lzh" /f="out dir" /e /t20 /u /ss /YA "all ""quoted"".ish"' > "$commandline/append"
printf '%s' 'mail.ish /f=out /q /Y *.lzh /Y "a b?.txt"' > "$commandline/restore"
printf '%s' ' /r /a /tx /F=' > "$commandline/odd"
printf '%s' 'big.lzh /u /p2048+2 /f=out' > "$commandline/parts"
