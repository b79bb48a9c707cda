#!/usr/bin/env python3
"""Writes an ish text (as the codec wrote it, in Shift_JIS) as Python's email package sends it and a
mailbox stores it.

  mail_forms.py FORM ISH OUT

FORM: qp, base64 (one message, UTF-8 body), sjis-base64, jis-base64, multipart (the text beside an
HTML version of it and a binary attachment), attached (the ish file as an attachment of its own),
forwarded (inside a message/rfc822 part), mbox (the text cut into three messages of a mailbox, each
written another way), mbox-one (one message in a mailbox), maildir (the file a Maildir keeps),
mbox-parts (the texts that "# ---- cut here ----" lines separate, one message each, their bodies
quoted-printable in UTF-8 and base64 in Shift_JIS in turn).
"""
import email.message
import email.policy
import mailbox
import os
import shutil
import sys
import tempfile

form, source, out = sys.argv[1:4]
raw = open(source, 'rb').read()
text = raw.decode('cp932')


def message(subject):
    m = email.message.EmailMessage(policy=email.policy.SMTP)
    m['From'] = 'Taro <taro@example.org>'
    m['To'] = 'hanako@example.org'
    m['Subject'] = subject
    m['Date'] = 'Sat, 19 Dec 2026 10:00:00 +0900'
    return m


def single(cte, charset='utf-8', body=text):
    m = message('data')
    m.set_content(body, charset=charset, cte=cte)
    return m


def write(m):
    with open(out, 'wb') as f:
        f.write(m.as_bytes())


if form == 'qp':
    write(single('quoted-printable'))
elif form == 'base64':
    write(single('base64'))
elif form == 'sjis-base64':
    write(single('base64', 'shift_jis'))
elif form == 'jis-base64':
    write(single('base64', 'iso-2022-jp', text))
elif form == 'multipart':
    m = message('data')
    m.set_content('Here it comes.\n' + text, cte='quoted-printable')
    m.add_alternative('<html><body><pre>' + text.replace('&', '&amp;').replace('<', '&lt;') + '</pre></body></html>',
                      subtype='html', cte='base64')
    m.add_attachment(os.urandom(3000), maintype='application', subtype='octet-stream', filename='other.lzh')
    write(m)
elif form == 'attached':
    m = message('data')
    m.set_content('The file is attached.\n')
    m.add_attachment(raw, maintype='application', subtype='octet-stream', filename='d.ish')
    write(m)
elif form == 'forwarded':
    inner = single('base64')
    m = message('Fwd: data')
    m.set_content('Forwarded.\n')
    m.add_attachment(inner)
    write(m)
elif form == 'mbox':
    lines = text.splitlines(keepends=True)
    third = len(lines) // 3
    parts = [lines[:third], lines[third:2 * third], lines[2 * third:]]
    if os.path.exists(out):
        os.remove(out)
    box = mailbox.mbox(out)
    for i, (part, cte) in enumerate(zip(parts, ['quoted-printable', 'base64', '8bit'])):
        m = single(cte, body=''.join(part))
        m.replace_header('Subject', 'data (%d/3)' % (i + 1))
        box.add(m)
    box.flush()
    box.close()
elif form == 'mbox-one':
    if os.path.exists(out):
        os.remove(out)
    box = mailbox.mbox(out)
    box.add(single('quoted-printable'))
    box.close()
elif form == 'mbox-parts':
    if os.path.exists(out):
        os.remove(out)
    box = mailbox.mbox(out)
    pieces = text.split('# ---- cut here ----\n')
    for i, piece in enumerate(pieces):
        cte, charset = [('quoted-printable', 'utf-8'), ('base64', 'shift_jis')][i % 2]
        m = single(cte, charset, 'A part of the file.\n\n' + piece)
        m.replace_header('Subject', 'data (%d/%d)' % (i + 1, len(pieces)))
        box.add(m)
    box.close()
elif form == 'maildir':
    with tempfile.TemporaryDirectory() as folder:
        box = mailbox.Maildir(os.path.join(folder, 'Maildir'), create=True)
        key = box.add(single('base64'))
        with box.get_file(key) as stored, open(out, 'wb') as f:
            shutil.copyfileobj(stored, f)
        box.close()
else:
    sys.exit('unknown form ' + form)
