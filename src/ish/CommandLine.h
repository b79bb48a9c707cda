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
    QString decodeSpec;
};

// A path or text as the library reads it: as it stands unless it holds white space or a double
// quote, else in double quotes with every inner quote doubled. Without this a name holding " /a"
// would turn into a switch.
QString quoteArgument(const QString &text);

// The non-empty pieces of a ";"-separated restore-file spec, untrimmed, in order.
QStringList splitDecodeSpec(const QString &spec);

// The target first, then one switch per setting.
QString makeCommandLine(const CommandSettings &settings, const SwitchTables &switches);
