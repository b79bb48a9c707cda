#include "ContentsWindow.h"
#include "FakeIsh32.h"
#include "ModalAnswerer.h"
#include "contents/frmIshView.h"
#include "platform/Locale.h"
#include "platform/Twips.h"

#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <functional>

using namespace contents;
using namespace guitest;

// The list window in both roles: its layout captured on opening, the least size it springs back
// to, the resize rule, the viewer's copy and the fresh start of every opening.
class IshViewTest : public QObject
{
    Q_OBJECT

private:
    FakeIsh32 m_library;
    QTemporaryDir m_dir;
    QString m_target;
    QString m_crTarget; // a list whose lines end in CR LF

    // Opens the list window through the main window and runs `inside` while it is open.
    static void whileOpen(frmMain &window, bool editor, const std::function<void(frmIshView *)> &inside,
                          ModalAnswerer &answerer, int boxesInside = 0)
    {
        answerer.handle([&inside](QWidget *dialog) {
            auto *view = qobject_cast<frmIshView *>(dialog);
            if (!view)
                qFatal("the modal window is no list window");
            inside(view);
            if (view->isVisible())
                view->reject();
        });
        for (int i = 0; i < boxesInside; ++i)
            answerer.press(QMessageBox::Ok);
        if (editor) {
            control<QCheckBox>(window, QStringLiteral("chkDecodeFile"))->setChecked(true);
            QTest::keyClick(control<QLineEdit>(window, QStringLiteral("txtDecodeFile")), Qt::Key_F2);
        } else {
            QTest::mouseClick(control<QPushButton>(window, QStringLiteral("cmdIshView")), Qt::LeftButton);
        }
    }

    static QRect twips(const QWidget *w)
    {
        return QRect(int(std::lround(platform::pixelsToTwipsX(w->x()))),
                     int(std::lround(platform::pixelsToTwipsY(w->y()))),
                     int(std::lround(platform::pixelsToTwipsX(w->width()))),
                     int(std::lround(platform::pixelsToTwipsY(w->height()))));
    }

    // Twips come in whole pixels of 15: a size is right when it is the nearest pixel to the design.
    static bool nearestPixel(const QSizeF &actual, const QSizeF &expected)
    {
        return std::abs(actual.width() - expected.width()) <= 7.5 &&
               std::abs(actual.height() - expected.height()) <= 7.5;
    }

    static bool nearestPixel(const QRect &actual, const QRect &expected)
    {
        return nearestPixel(QSizeF(actual.topLeft().x(), actual.topLeft().y()), QSizeF(expected.x(), expected.y())) &&
               nearestPixel(QSizeF(actual.size()), QSizeF(expected.size()));
    }

    std::unique_ptr<frmMain> withTarget()
    {
        auto window = shownWindow(m_library, true);
        enterTarget(*window, m_target);
        return window;
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        m_library.answerByFile();
        QVERIFY(m_dir.isValid());
        m_target = m_dir.filePath(QStringLiteral("list.ish"));
        QVERIFY(writeFile(m_target, FakeIsh32::listedBy(header() + "A.LZH\n1\nB.LZH\n2\n-----\n")));
        m_crTarget = m_dir.filePath(QStringLiteral("crlf.ish"));
        QVERIFY(writeFile(m_crTarget, FakeIsh32::listedBy("h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\nh7\r\nh8\r\n"
                                                          "A.LZH\r\n1\r\n-----\r\n")));
        // The figures below are for the offscreen screen's 96 dots per inch.
        QCOMPARE(platform::twipsPerPixelX(), 15.0);
        QCOMPARE(platform::twipsPerPixelY(), 15.0);
    }

    void theLayoutIsCapturedFromTheDesign_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::newRow("viewer") << false;
        QTest::newRow("editor") << true;
    }

    void theLayoutIsCapturedFromTheDesign()
    {
        QFETCH(bool, editor);
        auto window = withTarget();
        QList<std::int32_t> captured;
        QSize chrome;
        QRect detail, copy, close;
        QSizeF outer;
        QString copyTip, closeTip, detailTip;
        ModalAnswerer answerer;
        whileOpen(
            *window, editor,
            [&](frmIshView *view) {
                captured = {view->initWidth(),    view->initHeight(),      view->minWidth(),
                            view->minHeight(),    view->initDetailWidth(), view->initDetailHeight(),
                            view->initCopyLeft(), view->initCloseLeft(),   view->initButtonTop()};
                outer = QSizeF(view->outerWidthTwips(), view->outerHeightTwips());
                chrome = view->frameGeometry().size() - view->size();
                detail = twips(view->txtDetail);
                copy = twips(view->cmdCopy);
                close = twips(view->cmdClose);
                detailTip = view->txtDetail->toolTip();
                copyTip = view->cmdCopy->toolTip();
                closeTip = view->cmdClose->toolTip();
            },
            answerer);
        QCOMPARE(answerer.pending(), 0);
        // The offscreen frame is 2 pixels (30 twips) on each side; the design measures the inside.
        QCOMPARE(chrome, QSize(4, 4));
        // Half of 5535 and 4065 are 2767.5 and 2032.5: each half goes to the even neighbour.
        QCOMPARE(captured, (QList<std::int32_t>{5535, 4065, 2768, 2032, 5355, 3495, 3300, 4440, 3660}));
        const int d = editor ? 1600 : 0;
        QVERIFY2(nearestPixel(outer, QSizeF(5535 + d, 4065 - d)), qPrintable(QString::number(outer.width())));
        QVERIFY(nearestPixel(detail, QRect(60, 60, 5355 + d, 3495 - d)));
        QVERIFY(nearestPixel(copy, QRect(3300 + d, 3660 - d, 915, 315)));
        QVERIFY(nearestPixel(close, QRect(4440 + d, 3660 - d, 915, 315)));
        QCOMPARE(detailTip, QStringLiteral("ISHﾌｧｲﾙ内のｱｰｶｲﾌﾞﾌｧｲﾙ一覧です"));
        QCOMPARE(copyTip, QStringLiteral("表示している内容をｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします"));
        QCOMPARE(closeTip, QStringLiteral("ISHﾌｧｲﾙ確認を終了します"));
    }

    // Without the Windows face the list still lines up: a fixed-pitch face at 9 points.
    void theListIsShownInAFixedPitchFace()
    {
        auto window = withTarget();
        QFont font;
        ModalAnswerer answerer;
        whileOpen(
            *window, false, [&](frmIshView *view) { font = view->txtDetail->font(); }, answerer);
        QCOMPARE(font.pointSize(), 9);
        const QFontMetrics metrics(font);
        QCOMPARE(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("A.LZH")), 5 * metrics.horizontalAdvance(u'W'));
    }

    void aWindowDraggedTooSmallSpringsBack_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expectedWidth");
        QTest::addColumn<int>("expectedHeight");
        // Inside sizes in pixels of 15 twips: the least outer size, 2768 x 2032 twips, is 185 x 135
        // pixels, the inside 4 pixels less.
        QTest::newRow("viewer narrower") << false << 100 << 267 << 181 << 267;
        QTest::newRow("viewer lower") << false << 365 << 50 << 365 << 131;
        QTest::newRow("viewer both") << false << 10 << 10 << 181 << 131;
        QTest::newRow("editor narrower") << true << 100 << 160 << 181 << 160;
        QTest::newRow("editor both") << true << 10 << 10 << 181 << 131;
        QTest::newRow("viewer just above") << false << 182 << 132 << 182 << 132;
    }

    void aWindowDraggedTooSmallSpringsBack()
    {
        QFETCH(bool, editor);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, expectedWidth);
        QFETCH(int, expectedHeight);
        auto window = withTarget();
        QSize after;
        QRect detail, copy, close;
        ModalAnswerer answerer;
        whileOpen(
            *window, editor,
            [&](frmIshView *view) {
                view->resize(width, height);
                guitest::settle();
                after = view->size();
                detail = view->txtDetail->geometry();
                copy = view->cmdCopy->geometry();
                close = view->cmdClose->geometry();
            },
            answerer);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(after, QSize(expectedWidth, expectedHeight));
        // The text box and both buttons keep their design distances to the right and bottom edges.
        QCOMPARE(detail.topLeft(), QPoint(4, 4));
        QCOMPARE(after.width() - detail.right() - 1, 4);
        QCOMPARE(after.height() - detail.bottom() - 1, 267 - 4 - 233);
        QCOMPARE(after.width() - copy.x(), 365 - 220);
        QCOMPARE(after.width() - close.x(), 365 - 296);
        QCOMPARE(after.height() - copy.y(), 267 - 244);
        QCOMPARE(close.y(), copy.y());
    }

    void aMaximisedWindowFillsTheScreen()
    {
        auto window = withTarget();
        QSize after;
        QRect detail, close;
        ModalAnswerer answerer;
        whileOpen(
            *window, false,
            [&](frmIshView *view) {
                view->showMaximized();
                guitest::settle();
                after = view->size();
                detail = view->txtDetail->geometry();
                close = view->cmdClose->geometry();
            },
            answerer);
        QVERIFY(after.width() > 365 && after.height() > 267);
        QCOMPARE(after.width() - detail.right() - 1, 4);
        QCOMPARE(after.height() - detail.bottom() - 1, 30);
        QCOMPARE(after.width() - close.x(), 365 - 296);
        QCOMPARE(after.height() - close.y(), 267 - 244);
    }

    void theViewerCopiesTheListToTheClipboard()
    {
        auto window = withTarget();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        bool openAfterCopy = false;
        ModalAnswerer answerer;
        whileOpen(
            *window, false,
            [&](frmIshView *view) {
                QTest::mouseClick(view->cmdCopy, Qt::LeftButton);
                openAfterCopy = view->isVisible();
            },
            answerer, 1);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().text, QStringLiteral("クリップボードへ内容をコピーしました。"));
        QCOMPARE(answerer.seen().front().title, QStringLiteral("コピー成功"));
        QCOMPARE(answerer.seen().front().icon, QMessageBox::Information);
        QCOMPARE(answerer.seen().front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(openAfterCopy);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data && data->hasText());
        QCOMPARE(data->text(),
                 QStringLiteral(" h1\r\n h2\r\n h3\r\n h4\r\n h5\r\n h6\r\n h7\r\n h8\r\n A.LZH\r\n 1\r\n "
                                "B.LZH\r\n 2\r\n -----\r\n "));
    }

    // Enter in the list text presses no button: the window has no default button.
    void enterInTheListPressesNothing()
    {
        auto window = withTarget();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        bool open = false;
        bool anyDefault = true;
        ModalAnswerer answerer;
        whileOpen(
            *window, false,
            [&](frmIshView *view) {
                anyDefault = view->cmdCopy->isDefault() || view->cmdClose->isDefault();
                view->txtDetail->setFocus(Qt::TabFocusReason);
                QTest::keyClick(view->txtDetail, Qt::Key_Return);
                QTest::keyClick(view->txtDetail, Qt::Key_Enter);
                guitest::settle();
                open = view->isVisible();
            },
            answerer);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY(answerer.seen().isEmpty());
        QVERIFY(open);
        QVERIFY(!anyDefault);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // A CR before a line's end is a character of the line: shown once as a mark, never as a second
    // line break, and copied as it came.
    void carriageReturnsAreCharactersOfTheLine()
    {
        auto window = shownWindow(m_library, true);
        enterTarget(*window, m_crTarget);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        int lines = 0;
        QString firstLine;
        QFont listFont;
        ModalAnswerer answerer;
        whileOpen(
            *window, false,
            [&](frmIshView *view) {
                lines = view->txtDetail->document()->blockCount();
                firstLine = view->txtDetail->document()->firstBlock().text();
                listFont = view->txtDetail->font();
                QTest::mouseClick(view->cmdCopy, Qt::LeftButton);
            },
            answerer, 1);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(lines, 12);
        // One mark for the CR, in the face the list is drawn in: not an empty box.
        QCOMPARE(firstLine.size(), 4);
        QVERIFY(firstLine.startsWith(QStringLiteral(" h1")));
        QVERIFY(firstLine.back() != u'\r');
        QVERIFY2(QRawFont::fromFont(listFont).supportsCharacter(firstLine.back()),
                 qPrintable(QStringLiteral("U+%1 is not in %2")
                                .arg(firstLine.back().unicode(), 4, 16, QLatin1Char('0'))
                                .arg(QRawFont::fromFont(listFont).familyName())));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral(" h1\r\r\n h2\r\r\n h3\r\r\n h4\r\r\n h5\r\r\n h6\r\r\n h7\r\r\n h8\r\r\n A.LZH\r\r\n "
                                "1\r\r\n -----\r\r\n "));
    }

    // The editor hands a choice with CR characters back as it got it.
    void theEditorKeepsCarriageReturns()
    {
        auto window = withTarget();
        control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->setChecked(true);
        auto *choice = control<QLineEdit>(*window, QStringLiteral("txtDecodeFile"));
        choice->setText(QStringLiteral("A.LZH\r;B.LZH\r"));
        int lines = 0;
        ModalAnswerer answerer;
        whileOpen(
            *window, true,
            [&](frmIshView *view) {
                lines = view->txtDetail->document()->blockCount();
                QTest::mouseClick(view->cmdCopy, Qt::LeftButton);
            },
            answerer);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(lines, 1);
        QCOMPARE(choice->text(), QStringLiteral("A.LZH\r;B.LZH\r"));
    }

    void theViewerHasNoCopyInClipboardMode()
    {
        auto window = withTarget();
        QGuiApplication::clipboard()->setText(QString::fromLatin1(FakeIsh32::listedBy(header() + "C.LZH\n1\n")));
        control<QCheckBox>(*window, QStringLiteral("chkClipboard"))->setChecked(true);
        QCOMPARE(inputBox(*window)->text(), window->clipboardLabel());
        bool copyShown = true;
        QRect close;
        ModalAnswerer answerer;
        whileOpen(
            *window, false,
            [&](frmIshView *view) {
                copyShown = view->cmdCopy->isVisible();
                close = twips(view->cmdClose);
            },
            answerer);
        QCOMPARE(answerer.pending(), 0);
        QVERIFY(!copyShown);
        QCOMPARE(close, QRect(4440, 3660, 915, 315));
        QFile::remove(window->tempFile());
    }

    // Each opening starts from the design, whatever the last one changed.
    void everyOpeningStartsFromTheDesign()
    {
        auto window = withTarget();
        ModalAnswerer answerer;
        whileOpen(
            *window, true, [](frmIshView *view) { view->resize(200, 140); }, answerer);
        QCOMPARE(answerer.pending(), 0);
        QVERIFY(!window->findChild<frmIshView *>());

        QString title, copyText, closeText, focused;
        bool readOnly = false;
        QSizeF outer;
        whileOpen(
            *window, false,
            [&](frmIshView *view) {
                title = view->windowTitle();
                copyText = view->cmdCopy->text();
                closeText = view->cmdClose->text();
                readOnly = view->txtDetail->isReadOnly();
                outer = QSizeF(view->outerWidthTwips(), view->outerHeightTwips());
                focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            },
            answerer);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(title, QStringLiteral("ISHﾌｧｲﾙ確認"));
        QCOMPARE(copyText, QStringLiteral("コピー"));
        QCOMPARE(closeText, QStringLiteral("閉じる"));
        QVERIFY(readOnly);
        QCOMPARE(outer, QSizeF(5535, 4065));
        QCOMPARE(focused, QStringLiteral("cmdClose"));

        // And the editor again after the viewer.
        whileOpen(
            *window, true,
            [&](frmIshView *view) {
                title = view->windowTitle();
                readOnly = view->txtDetail->isReadOnly();
                outer = QSizeF(view->outerWidthTwips(), view->outerHeightTwips());
            },
            answerer);
        QCOMPARE(title, QStringLiteral("復元ファイル指定の編集"));
        QVERIFY(!readOnly);
        QVERIFY(nearestPixel(outer, QSizeF(5535 + 1600, 4065 - 1600)));
    }

    void theViewerTabsInItsDesignOrder()
    {
        auto window = withTarget();
        QStringList order;
        ModalAnswerer answerer;
        whileOpen(
            *window, false,
            [&](frmIshView *) {
                for (int i = 0; i < 4; ++i) {
                    QWidget *focused = QApplication::focusWidget();
                    order.append(focused ? focused->objectName() : QString());
                    QTest::keyClick(focused, Qt::Key_Tab);
                }
            },
            answerer);
        QCOMPARE(order, (QStringList{QStringLiteral("cmdClose"), QStringLiteral("cmdCopy"), QStringLiteral("txtDetail"),
                                     QStringLiteral("cmdClose")}));
    }
};

QTEST_MAIN(IshViewTest)
#include "tst_ishview.moc"
