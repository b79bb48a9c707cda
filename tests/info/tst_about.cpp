#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/frmMain.h"
#include "info/frmAbout.h"
#include "platform/Locale.h"
#include "platform/Twips.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

// What the version box showed while it was open.
struct SeenAbout
{
    QString title;
    QString appName;
    QString version;
    QString library;
    QSize size;
    // Set when the minimum and maximum sizes are equal, which leaves the user nothing to resize.
    bool fixed = false;
    bool hasIcon = false;
    bool noteReadOnly = false;
    QStringList noteLines;
    // Object names, as focusName() gives them; empty when the dialog has no focus widget.
    QString focusAfterTab;
    QString focusAfterClick;
};

class AboutTest : public QObject
{
    Q_OBJECT

private:
    // Asks the dialog rather than the application, because QWidget::focusWidget() also answers
    // when the window is not the active one.
    static QString focusName(QWidget *dialog)
    {
        QWidget *focus = dialog->focusWidget();
        return focus ? focus->objectName() : QString();
    }

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void helpNoteSaysHelpIsInTheTooltips()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        // Has to be queued before the trigger, which does not return until the box is closed.
        answerer.press(QMessageBox::Ok);
        window->mnuHelpSelection[0]->trigger();
        QCOMPARE(answerer.seen().size(), 1);
        const SeenBox &box = answerer.seen().at(0);
        QCOMPARE(box.title, QStringLiteral("Fumibako HELP について"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The five expected entries stand for four lines of text and one blank line, the third
        // entry, which comes from two CR LF pairs in a row.
        const QStringList lines = box.text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines, (QStringList{QStringLiteral("Fumibako のヘルプは、現在のところツールヒントで"),
                                     QStringLiteral("行っています。　m(__.__)m"), QString(),
                                     QStringLiteral("各コントロールにマウスをポイントし、１秒間待てば"),
                                     QStringLiteral("ツールヒントが表示されます。　(^o^)v")}));
        // A CR LF at the very end would add a second empty entry, so this also rules out a
        // trailing line break.
        QCOMPARE(lines.count(QString()), 1);
        // No bare line feeds: every line break is CR LF.
        QCOMPARE(box.text.count(u'\n'), box.text.count(QStringLiteral("\r\n")));
    }

    void helpSeparatorDoesNothing()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        QVERIFY(window->mnuHelpSelection[1]->isSeparator());
        window->mnuHelpSelection[1]->trigger();
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 0);
        QCOMPARE(answerer.unexpected(), 0);
    }

    void versionBoxShowsNameVersionAndLibrary()
    {
        ModalAnswerer answerer;
        auto window = guitest::shownWindow();
        SeenAbout seen;
        // Runs while the dialog is open and only copies values out. The comparisons wait until
        // after the trigger, since a failing QCOMPARE in here would leave just the lambda, with
        // the dialog still open.
        answerer.handle([&seen](QWidget *dialog) {
            seen.title = dialog->windowTitle();
            seen.appName = dialog->findChild<QLabel *>(QStringLiteral("lblAppName"))->text();
            seen.version = dialog->findChild<QLabel *>(QStringLiteral("lblVersion"))->text();
            seen.library = dialog->findChild<QLabel *>(QStringLiteral("lblIsh32dll"))->text();
            seen.size = dialog->size();
            seen.fixed = dialog->minimumSize() == dialog->maximumSize();
            seen.hasIcon = !dialog->findChild<QLabel *>(QStringLiteral("picIcon"))->pixmap().isNull();
            auto *note = dialog->findChild<QPlainTextEdit *>(QStringLiteral("txtIshInfo"));
            seen.noteReadOnly = note->isReadOnly();
            // toPlainText() separates lines with a bare line feed, whatever line breaks the text
            // was set with.
            seen.noteLines = note->toPlainText().split(u'\n');
            // Tabbing from OK onto the note lands back on OK.
            auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"));
            ok->setFocus(Qt::TabFocusReason);
            QTest::keyClick(ok, Qt::Key_Tab);
            seen.focusAfterTab = focusName(dialog);
            // A text edit takes its mouse events through the viewport, so the click goes there and
            // not to the edit itself.
            QTest::mouseClick(note->viewport(), Qt::LeftButton);
            seen.focusAfterClick = focusName(dialog);
            // Must stay last: it closes the dialog and lets the trigger return.
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        window->mnuHelpSelection[2]->trigger();

        // Checked first, because if the handler had not run, seen would still hold its defaults
        // and the later failures would mislead.
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(seen.title, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(seen.appName, QStringLiteral("Fumibako"));
        QCOMPARE(seen.version, QStringLiteral("Version 1.00"));
        QCOMPARE(seen.library, QStringLiteral("Used  :  ISH32.DLL  Version 0.36"));
        // At 96 dpi a pixel is 15 twips, which makes this 405 by 222 pixels.
        QCOMPARE(seen.size, platform::twipsToPixels(QSize(6075, 3330)));
        QVERIFY(seen.fixed);
        QVERIFY(seen.hasIcon);
        QVERIFY(seen.noteReadOnly);
        QVERIFY(seen.noteLines.size() >= 2);
        QCOMPARE(seen.focusAfterTab, QStringLiteral("cmdOK"));
        QCOMPARE(seen.focusAfterClick, QStringLiteral("cmdOK"));
        // The box is gone once OK closes it.
        QVERIFY(window->findChildren<frmAbout *>().isEmpty());
    }

    // Positions are relative to the parent widget, as geometry() reports them. An empty tooltip is
    // an expectation too: that widget must have none. Control array members are named with a
    // zero-based index, so lblContact(2) is the third line.
    void versionBoxDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("picIcon") << QStringLiteral("picIcon") << QRect(420, 180, 480, 480) << QString();
        QTest::newRow("lblAppName") << QStringLiteral("lblAppName") << QRect(1200, 180, 1995, 435)
                                    << QStringLiteral("Fumibakoは、ﾌﾘｰｿﾌﾄです");
        QTest::newRow("lblVersion") << QStringLiteral("lblVersion") << QRect(3300, 360, 1635, 315) << QString();
        QTest::newRow("lblBox") << QStringLiteral("lblBox") << QRect(360, 780, 2775, 795) << QString();
        QTest::newRow("third contact line") << QStringLiteral("lblContact(2)") << QRect(480, 1320, 2535, 255)
                                            << QStringLiteral("BBSは月に一度ほど読んでいます");
        QTest::newRow("credit")
            << QStringLiteral("lblCredit") << QRect(3480, 780, 2475, 315)
            << QStringLiteral(
                   "著作権は Fumibako developers にあります。MIT ライセンスのもとで自由に配布してかまいません");
        QTest::newRow("cmdOK") << QStringLiteral("cmdOK") << QRect(4800, 1320, 1095, 315)
                               << QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報ﾀﾞｲｱﾛｸﾞを閉じます");
        QTest::newRow("lblIsh32dll") << QStringLiteral("lblIsh32dll") << QRect(240, 1800, 4455, 375)
                                     << QStringLiteral("Fumibakoは、ISH32.DLLを使用しています");
        QTest::newRow("txtIshInfo") << QStringLiteral("txtIshInfo") << QRect(120, 2220, 5835, 855)
                                    << QStringLiteral("ISH32.DLLのある場所を示しています");
    }

    void versionBoxDesign()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, tooltip);
        frmAbout about(nullptr);
        auto *widget = about.findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), platform::twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height()));
        QCOMPARE(widget->toolTip(), tooltip);
    }

    void versionBoxLooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        // Fractional because the sizes are whole pixels at 96 dpi: 21.75 points is 29 pixels,
        // 14.25 is 19 and 15.75 is 21.
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("italic");
        QTest::newRow("name") << QStringLiteral("lblAppName") << QColor(0, 0, 255) << 21.75 << true;
        QTest::newRow("version") << QStringLiteral("lblVersion") << QColor(128, 0, 0) << 14.25 << false;
        QTest::newRow("library") << QStringLiteral("lblIsh32dll") << QColor(0, 0, 128) << 15.75 << true;
    }

    void versionBoxLooks()
    {
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QFETCH(double, points);
        QFETCH(bool, italic);
        frmAbout about(nullptr);
        auto *label = about.findChild<QLabel *>(name);
        QVERIFY(label);
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        QCOMPARE(label->font().pointSizeF(), points);
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().italic(), italic);
        // families() returns what was asked for, not the font the system picked, so this passes on
        // a machine without Times New Roman.
        QVERIFY(label->font().families().contains(QStringLiteral("Times New Roman")));
    }

    void contactLinesAreRightAligned()
    {
        frmAbout about(nullptr);
        for (QLabel *line : about.lblContact) {
            QVERIFY(!line->text().isEmpty());
            // Tests the one flag and leaves the vertical alignment open.
            QVERIFY(line->alignment() & Qt::AlignRight);
        }
        QVERIFY(about.lblContact[0]->text().contains(QStringLiteral("@example.org")));
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included below for the
// program to link.
QTEST_MAIN(AboutTest)
#include "tst_about.moc"
