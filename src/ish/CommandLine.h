#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The switch text of each option button, by the button's index. Every switch begins with a space.
struct SwitchTables
{
    std::array<QString, 6> os;   // target OS
    std::array<QString, 4> mode; // code system
    std::array<QString, 3> same; // what a restore does with an existing file

    static SwitchTables standard();
};

// The window's settings as the command line reads them; -1 means no button of a group is selected.
struct CommandSettings
{
    QString inputFile;
    QString clipboardLabel;
    QString tempFile;
    QString outputFolder;
    bool create = true;
    bool escape = false;
    QString titleLine;
    int os = 0;
    int mode = 1;
    int sameFile = 2;
    bool appendChecked = false;
    QString appendFile;
    bool decodeChecked = false;
    QString decodePatterns;
};

// A path or text as the library reads it: as it stands unless it holds white space or a double
// quote, else in double quotes with every inner quote doubled. Without this a name holding " /a"
// would turn into a switch.
QString quoteArgument(const QString &text);

// One piece of the restore-file patterns: a name or wildcard pattern, or a name taken exactly as it stands.
struct DecodePiece
{
    QString text;
    bool literal = false;

    bool operator==(const DecodePiece &) const = default;
};

// The non-empty pieces of the ";"-separated restore-file patterns, untrimmed, in order. A piece in double quotes,
// with each inner quote doubled, is a name taken exactly as it stands, ";" and all.
QList<DecodePiece> splitPatterns(const QString &patterns);

// The pieces the list writes into the restore-file patterns for the names chosen from `listed`: a name as it stands
// where, as a pattern, it chooses itself alone; in double quotes where it would choose others too or split (it holds
// ";", "*" or "?", begins with a quote, or another listed name differs from it only in case).
QStringList chosenPatterns(const QStringList &chosen, const QStringList &listed);

// The target first, then one switch per setting.
QString makeCommandLine(const CommandSettings &settings, const SwitchTables &switches);
