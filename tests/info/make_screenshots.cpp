// Puts the windows into the states the README shows and photographs the X screen after each.
// Run by scripts/screenshots.sh under Xvfb; not a test. At a scale other than 1 (QT_SCALE_FACTOR)
// the names end in @2x and the like, as desktops name pictures for sharp screens.
//
//   make_screenshots OUTPUT_FOLDER [ISH_FILE]
#include "app/frmMain.h"
#include "platform/Locale.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <functional>

namespace {

QString g_folder;
int g_failures = 0;
bool g_expectModal = false;

// A box nobody asked for is reported and closed, so a run never hangs on it.
void closeUnexpected()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || g_expectModal)
        return;
    const auto *box = qobject_cast<QMessageBox *>(modal);
    std::printf("FAILED unexpected window %s: %s\n", qPrintable(modal->windowTitle()),
                box ? qPrintable(box->text()) : "");
    ++g_failures;
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(25);
    }
}

// Without a window manager nothing becomes active by itself.
void activate(QWidget *window)
{
    window->raise();
    QApplication::setActiveWindow(window);
    settle();
}

void shoot(QWidget *window, const QString &name)
{
    activate(window);
    // The X screen counts device pixels; the window counts Qt's scaled ones.
    const qreal ratio = window->devicePixelRatioF();
    const QRectF logical = window->frameGeometry();
    const QRect area(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
                     QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    const QString suffix = qFuzzyCompare(ratio, 1.0) ? QString() : QStringLiteral("@%1x").arg(ratio);
    const QString file = g_folder + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
    const QString command = QStringLiteral("xwd -root -silent | convert xwd:- -crop %1x%2+%3+%4 +repage -strip png:%5")
                                .arg(area.width())
                                .arg(area.height())
                                .arg(area.x())
                                .arg(area.y())
                                .arg(file);
    const int result = QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    std::printf("%s %s\n", result == 0 ? "wrote" : "FAILED", qPrintable(file));
    if (result != 0)
        ++g_failures;
}

// Reports every caption that needs more room than its design gives it.
void reportCramped(QWidget *window)
{
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible())
            continue;
        QString text;
        int room = widget->width();
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            text = button->text();
            QStyleOptionButton option;
            option.initFrom(button);
            if (qobject_cast<QCheckBox *>(widget))
                room = widget->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, widget).width();
            else if (qobject_cast<QRadioButton *>(widget))
                room = widget->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, widget).width();
            else
                room -= 2 * widget->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, widget) / 2;
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            text = label->text();
        } else {
            continue;
        }
        const QFontMetrics metrics(widget->font());
        const int wanted = metrics.horizontalAdvance(QString(text).remove(u'&'));
        if (wanted > room || metrics.height() > widget->height())
            std::printf("cramped %s: text %dx%d, room %dx%d\n", qPrintable(widget->objectName()), wanted,
                        metrics.height(), room, widget->height());
    }
}

// Photographs the next modal window the action opens, then closes it.
void shootModal(const QString &name, const std::function<void()> &open)
{
    g_expectModal = true;
    QTimer::singleShot(300, [name] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) {
            std::printf("FAILED %s: no window opened\n", qPrintable(name));
            ++g_failures;
            return;
        }
        shoot(dialog, name);
        reportCramped(dialog);
        g_expectModal = false;
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
        else
            dialog->close();
    });
    open();
    settle();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    platform::useUtf8Locale();
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fputs("usage: make_screenshots OUTPUT_FOLDER [ISH_FILE]\n", stderr);
        return 2;
    }
    g_folder = args.at(1);
    const QString ishFile = args.value(2);

    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &closeUnexpected);
    guard.start(500);

    frmMain window;
    window.show();
    settle();
    shoot(&window, QStringLiteral("create-mode"));
    reportCramped(&window);

    window.chkAppendFile->setChecked(true);
    window.txtAppendFile->setText(QStringLiteral("/home/user/archives/all.ish"));
    window.txtInputFile->setText(QStringLiteral("/home/user/archives/photos.lzh"));
    shoot(&window, QStringLiteral("create-mode-append"));
    window.chkAppendFile->setChecked(false);

    QTest::mouseClick(window.optSyori[1], Qt::LeftButton);
    settle();
    if (!ishFile.isEmpty()) {
        // Typing the target and leaving the box reads its archive list, as a user would.
        window.txtInputFile->setFocus();
        window.txtInputFile->setText(ishFile);
        window.txtOutputFolder->setFocus(Qt::TabFocusReason);
        settle();
    }
    shoot(&window, QStringLiteral("restore-mode"));

    if (!window.chkDecodeFile->isEnabled())
        std::printf("note: no archive list was read, the panel shows empty\n");
    window.chkDecodeFile->setEnabled(true);
    window.chkDecodeFile->setChecked(true);
    settle();
    // Two archives picked from the list, as the panel is used.
    for (int row = 0; row < window.lstDecodeFile->count(); row += 2)
        window.lstDecodeFile->item(row)->setSelected(true);
    settle();
    shoot(&window, QStringLiteral("restore-panel"));
    reportCramped(&window);

    if (window.cmdIshView->isEnabled())
        shootModal(QStringLiteral("list-window"), [&window] { window.cmdIshView->click(); });
    else
        std::printf("FAILED list-window: the list button is disabled\n"), ++g_failures;

    shootModal(QStringLiteral("folder-chooser"), [&window] { window.cmdBrowseFolder->click(); });
    shootModal(QStringLiteral("version-box"), [&window] { window.mnuHelpSelection[2]->trigger(); });
    return g_failures == 0 ? 0 : 1;
}
