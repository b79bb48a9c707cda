#!/bin/sh
# What mutt makes of a text, run as a user runs it (private folders, no user's settings).
#   mutt_forms.sh send TEXT OUT     mails TEXT (UTF-8) as the body; OUT gets the message as sent
#   mutt_forms.sh attach FILE OUT   mails FILE as an attachment
#   mutt_forms.sh pager MBOX OUT    shows the mailbox's first message in the pager on a terminal of 80
#                                   columns (tmux) and writes what the screen shows, page by page, as a
#                                   user copying it off the screen has it
set -eu
what=$1
in=$2
out=$3
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 HOME="$work"

if [ "$what" != pager ]; then
    # mutt sends through "sendmail": here a script that keeps the message. Without allow_8bit, 8-bit
    # text goes out quoted-printable, as several mail clients do by default.
    printf '#!/bin/sh\ncat > "%s"\n' "$out" > "$work/sendmail"
    chmod +x "$work/sendmail"
    cat > "$work/muttrc" <<RC
set folder="$work"
set sendmail="$work/sendmail"
set allow_8bit=no
set charset="utf-8"
set send_charset="us-ascii:utf-8"
set use_from=yes
set from="taro@example.org"
set record=""
set copy=no
RC
    if [ "$what" = send ]; then
        mutt -n -F "$work/muttrc" -s data hanako@example.org < "$in"
    else
        echo "The file is attached." | mutt -n -F "$work/muttrc" -s data -a "$in" -- hanako@example.org
    fi
    exit 0
fi

cat > "$work/muttrc" <<RC
set folder="$work"
set spoolfile="$in"
set markers=yes
set pager_stop=yes
set pager_index_lines=0
set pager_context=0
set help=no
set status_on_top=no
set mark_old=no
set read_only=yes
ignore *
RC
export TERM=xterm
tmux -S "$work/tmux" -f /dev/null new-session -d -x 80 -y 24 "mutt -n -F '$work/muttrc' -R -f '$in'"
# Rows 0 to 21 of the screen are the pager's text, row 22 its status bar, row 23 for messages.
text() { tmux -S "$work/tmux" capture-pane -p -S 0 -E 21 2>/dev/null || true; }
status() { tmux -S "$work/tmux" capture-pane -p -S 22 -E 22 2>/dev/null || true; }
# Waits, with a generous deadline, until the status bar differs from $1 and shows mutt's dashes.
wait_change() {
    i=0
    while [ $i -lt 1200 ]; do
        s=$(status)
        if [ "$s" != "$1" ] && printf '%s' "$s" | grep -q -- '--'; then
            printf '%s' "$s"
            return 0
        fi
        sleep 0.05
        i=$((i + 1))
    done
    echo "mutt_forms.sh: the screen did not change" >&2
    exit 1
}
index=$(wait_change "")
tmux -S "$work/tmux" send-keys Enter
bar=$(wait_change "$index")
: > "$out"
while :; do
    # The text as it stands once two looks agree, in case the bar came before the rows above it.
    now=$(text)
    while sleep 0.05; do
        again=$(text)
        [ "$again" = "$now" ] && break
        now=$again
    done
    printf '%s\n' "$now" >> "$out"
    printf '%s' "$bar" | grep -q '(end)\|(all)' && break
    tmux -S "$work/tmux" send-keys Space
    bar=$(wait_change "$bar")
done
