#include "ModalAnswerer.h"
#include "contents/frmIshView.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(IshViewMode)

// The list window on its own, as any opener meets it: handed its role and text before it runs,
// and read back once it has closed. No main window stands behind it.
class IshViewRolesTest : public QObject
{
    Q_OBJECT

private:
    // Whether the last run handled the list window itself and left it closed.
    bool m_handled = false;

    // Runs the window modally, `inside` acting on it while it is open; the window's result.
    int run(frmIshView &view, const std::function<void(frmIshView *)> &inside)
    {
        ModalAnswerer answerer;
        bool closed = false;
        answerer.handle([&](QWidget *modal) {
            if (modal != &view)
                return;
            inside(&view);
            closed = !view.isVisible();
        });
        const int result = view.exec();
        m_handled = closed && answerer.pending() == 0 && answerer.unexpected() == 0;
        return result;
    }

private slots:
    // Typing lands at the end of the text the editor was given, and OK hands the edited text back.
    void theEditorHandsItsTextBackOnOk()
    {
        frmIshView view;
        view.setMode(IshViewMode::DecodeFile);
        view.setDetailText(u"A.LZH;B*.LZH"_s);
        const int result = run(view, [](frmIshView *open) {
            QTest::keyClicks(open->txtDetail, u";C D.LZH"_s);
            QTest::keyClick(open->txtDetail, Qt::Key_Return);
            QTest::mouseClick(open->cmdCopy, Qt::LeftButton);
        });
        QVERIFY(m_handled);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(view.detailText(), u"A.LZH;B*.LZH;C D.LZH"_s);
    }

    void theEditorIsClosedWithoutOk_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("close box") << false;
    }

    void theEditorIsClosedWithoutOk()
    {
        QFETCH(bool, cancel);
        frmIshView view;
        view.setMode(IshViewMode::DecodeFile);
        view.setDetailText(u"A.LZH"_s);
        const int result = run(view, [cancel](frmIshView *open) {
            QTest::keyClicks(open->txtDetail, u"X"_s);
            if (cancel)
                QTest::mouseClick(open->cmdClose, Qt::LeftButton);
            else
                open->close();
        });
        QVERIFY(m_handled);
        QCOMPARE(result, int(QDialog::Rejected));
    }

    void theViewerShowsItsTextLocked()
    {
        frmIshView view;
        view.setMode(IshViewMode::IshView);
        view.setDetailText(u" A.LZH\r\n B.LZH"_s);
        bool locked = false;
        QString shown;
        run(view, [&](frmIshView *open) {
            locked = open->txtDetail->isReadOnly();
            shown = open->txtDetail->toPlainText();
            QTest::mouseClick(open->cmdClose, Qt::LeftButton);
        });
        QVERIFY(m_handled);
        QVERIFY(locked);
        QCOMPARE(shown, u" A.LZH\n B.LZH"_s);
        QCOMPARE(view.windowTitle(), u"ISHﾌｧｲﾙ確認"_s);
    }

    // Only the viewer gives up its copy button while the clipboard's text is restored; the
    // editor's OK stays, and the order of the two calls does not matter.
    void theCopyButtonByRole_data()
    {
        QTest::addColumn<IshViewMode>("mode");
        QTest::addColumn<bool>("clipboardRestore");
        QTest::addColumn<bool>("roleFirst");
        QTest::addColumn<bool>("shown");
        QTest::newRow("viewer") << IshViewMode::IshView << false << true << true;
        QTest::newRow("viewer, clipboard restore") << IshViewMode::IshView << true << true << false;
        QTest::newRow("viewer, clipboard restore first") << IshViewMode::IshView << true << false << false;
        QTest::newRow("editor, clipboard restore") << IshViewMode::DecodeFile << true << true << true;
        QTest::newRow("editor, clipboard restore first") << IshViewMode::DecodeFile << true << false << true;
    }

    void theCopyButtonByRole()
    {
        QFETCH(IshViewMode, mode);
        QFETCH(bool, clipboardRestore);
        QFETCH(bool, roleFirst);
        QFETCH(bool, shown);
        frmIshView view;
        if (roleFirst)
            view.setMode(mode);
        view.setClipboardRestore(clipboardRestore);
        if (!roleFirst)
            view.setMode(mode);
        bool copyShown = !shown;
        run(view, [&](frmIshView *open) {
            copyShown = open->cmdCopy->isVisible();
            QTest::mouseClick(open->cmdClose, Qt::LeftButton);
        });
        QVERIFY(m_handled);
        QCOMPARE(copyShown, shown);
        QCOMPARE(view.mode(), mode);
    }
};

QTEST_MAIN(IshViewRolesTest)
#include "tst_ishviewroles.moc"
