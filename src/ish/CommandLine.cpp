#include "ish/CommandLine.h"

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

QStringList splitDecodeSpec(const QString &spec)
{
    QStringList pieces;
    QString s = spec + u';';
    for (;;) {
        const qsizetype semicolon = s.indexOf(u';');
        if (semicolon < 0)
            break;
        if (semicolon == 0) {
            s.remove(0, 1);
            continue;
        }
        pieces.append(s.left(semicolon));
        s = s.mid(semicolon + 1);
    }
    return pieces;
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
        if (settings.decodeChecked && !settings.decodeSpec.isEmpty()) {
            for (const QString &piece : splitDecodeSpec(settings.decodeSpec))
                line += u" /Y "_s + quoteArgument(piece);
        }
    }
    return line;
}
