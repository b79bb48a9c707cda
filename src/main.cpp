#include "app/frmMain.h"
#include "platform/Locale.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

// The manual page is made from this text.
constexpr const char *kUsage =
    "Usage: fumibako [FILE]\n"
    "  or:  fumibako --help | --version\n"
    "Fumibako makes ish text files from archives and restores archives from them.\n"
    "Everything else is chosen in its window, whose texts are Japanese.\n"
    "\n"
    "FILE is put into the window's target box: an ish file in restore mode, with its list of\n"
    "archives read, and any other file in create mode, and the window works in FILE's folder: a\n"
    "restore without an output folder writes beside the ish file. When Fumibako already runs,\n"
    "FILE goes to that window, which comes to the front; starts made at the same moment (several\n"
    "files opened at once) each hand their file over in turn. A second start without a file is\n"
    "refused.\n"
    "\n"
    "Files dropped on the window are always copied, never moved: a drag that can only move or\n"
    "only link them is refused, and the pointer shows it while it is over the window.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n";

constexpr const char *kTryHelp = "Try 'fumibako --help' for more information.\n";

int refuseArgument(const char *what, const QString &argument)
{
    std::fprintf(stderr, "fumibako: %s '%s'\n%s", what, qPrintable(argument), kTryHelp);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // These answer before any display is needed.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Fumibako 1.00");
            return 0;
        }
    }
    // Read before the application object exists, which takes the X11 startup id away.
    const platform::ActivationToken token = platform::activationTokenOfThisStart();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Fumibako"));
    platform::useUtf8Locale();

    // What is left once Qt has taken its own options.
    QString startFile;
    bool optionsEnd = false;
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (!optionsEnd && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return refuseArgument("unknown option", argument);
        } else if (!startFile.isEmpty()) {
            return refuseArgument("takes one file; also given", argument);
        } else {
            // Relative to where this start was made, which a running instance does not know.
            startFile = QFileInfo(argument).absoluteFilePath();
        }
    }

    // The window speaks Japanese whatever the locale, so Qt's own buttons (はい, いいえ) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    frmMain window;
    window.setStartFile(startFile, token);
    window.show();
    return app.exec();
}
