#include "app/frmMain.h"
#include "platform/Locale.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kUsage = "Usage: fumibako [--help] [--version]\n"
                               "Fumibako makes ish text files from archives and restores archives from them.\n"
                               "It takes no other arguments: everything is chosen in its window.\n";

} // namespace

int main(int argc, char *argv[])
{
    // These answer before any display is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Fumibako 1.00");
            return 0;
        }
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Fumibako"));
    platform::useUtf8Locale();
    // The window speaks Japanese whatever the locale, so Qt's own buttons (はい, いいえ) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    frmMain window;
    window.show();
    return app.exec();
}
