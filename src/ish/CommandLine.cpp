#include "ish/CommandLine.h"

#include <QHash>

#include <optional>

using namespace Qt::StringLiterals;

SwitchTables SwitchTables::standard()
{
    return SwitchTables{{u" /m"_s, u" /u"_s, u" /c"_s, u" /9"_s, u" /?"_s, u" /*"_s},
                        {u" /s8"_s, u" /s7"_s, u" /ss"_s, u" /sn"_s},
                        {u" /r"_s, u" /a"_s, u" /q"_s}};
}

QString quoteArgument(const QString &text)
{
    bool plain = true;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('"')) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

namespace {

// The name in double quotes that begins at `from`, and where it ends; nothing unless it ends the piece.
std::optional<QString> quotedAt(const QString &patterns, qsizetype from, qsizetype &end)
{
    QString name;
    for (qsizetype i = from + 1; i < patterns.size(); ++i) {
        if (patterns[i] != u'"') {
            name += patterns[i];
            continue;
        }
        if (i + 1 < patterns.size() && patterns[i + 1] == u'"') {
            name += u'"';
            ++i;
            continue;
        }
        if (i + 1 < patterns.size() && patterns[i + 1] != u';')
            return std::nullopt;
        end = i + 1;
        return name;
    }
    return std::nullopt;
}

// ASCII letters in one case, as the library compares names with patterns.
QString foldedAscii(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    }
    return folded;
}

} // namespace

QList<DecodePiece> splitPatterns(const QString &patterns)
{
    QList<DecodePiece> pieces;
    qsizetype at = 0;
    while (at < patterns.size()) {
        if (patterns[at] == u';') {
            ++at;
            continue;
        }
        qsizetype end = 0;
        if (patterns[at] == u'"') {
            if (const std::optional<QString> name = quotedAt(patterns, at, end)) {
                if (!name->isEmpty())
                    pieces.append({*name, true});
                at = end;
                continue;
            }
        }
        end = patterns.indexOf(u';', at);
        if (end < 0)
            end = patterns.size();
        pieces.append({patterns.mid(at, end - at), false});
        at = end;
    }
    return pieces;
}

QStringList chosenPatterns(const QStringList &chosen, const QStringList &listed)
{
    QHash<QString, int> same, sameButCase;
    for (const QString &name : listed) {
        ++same[name];
        ++sameButCase[foldedAscii(name)];
    }
    QStringList entries;
    for (const QString &name : chosen) {
        const bool alone = sameButCase.value(foldedAscii(name)) == same.value(name);
        const bool plain =
            !name.contains(u';') && !name.contains(u'*') && !name.contains(u'?') && !name.startsWith(u'"');
        if (plain && alone) {
            entries.append(name);
        } else {
            QString quoted = name;
            quoted.replace(u"\""_s, u"\"\""_s);
            entries.append(u'"' + quoted + u'"');
        }
    }
    return entries;
}

QString makeCommandLine(const CommandSettings &settings, const SwitchTables &switches)
{
    QString line =
        quoteArgument(settings.inputFile == settings.clipboardLabel ? settings.tempFile : settings.inputFile);
    if (!settings.outputFolder.isEmpty())
        line += u" /f="_s + quoteArgument(settings.outputFolder);
    if (settings.create) {
        line += settings.escape ? u" /e"_s : u" /n"_s;
        if (!settings.titleLine.isEmpty())
            line += u" /t"_s + quoteArgument(settings.titleLine);
        if (settings.os >= 0 && settings.os < int(switches.os.size()))
            line += switches.os[settings.os];
        if (settings.mode >= 0 && settings.mode < int(switches.mode.size()))
            line += switches.mode[settings.mode];
        if (settings.appendChecked && !settings.appendFile.isEmpty())
            line += u" /YA "_s + quoteArgument(settings.appendFile);
    } else {
        if (settings.sameFile >= 0 && settings.sameFile < int(switches.same.size()))
            line += switches.same[settings.sameFile];
        if (settings.decodeChecked && !settings.decodePatterns.isEmpty()) {
            for (const DecodePiece &piece : splitPatterns(settings.decodePatterns))
                line += (piece.literal ? u" /YN "_s : u" /Y "_s) + quoteArgument(piece.text);
        }
    }
    return line;
}
