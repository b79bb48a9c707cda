#include "ContentsWindow.h"
#include "FakeIsh32.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"
#include "platform/Twips.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cmath>

using namespace contents;
using namespace guitest;

// The restore-file panel: its list filled from the target's file list, the choice written from the
// selection, and the editor opened by F2 or a double click. Runs against a library that answers from the target files.
class DecodeFileTest : public QObject
{
    Q_OBJECT

private:
    FakeIsh32 m_library;
    QTemporaryDir m_dir;

    QString target(const QString &name, const QByteArrayList &names)
    {
        QByteArray list = header();
        for (const QByteArray &n : names)
            list += n + "\nsize\n";
        list += "-----\nZ.LZH\n";
        const QString file = m_dir.filePath(name);
        if (!writeFile(file, FakeIsh32::listedBy(list)))
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }

    // Restore mode with an accepted target and the panel open.
    std::unique_ptr<frmMain> openPanel(const QByteArrayList &names = {"A.LZH", "B.LZH", "C.LZH"})
    {
        auto window = shownWindow(m_library, true);
        enterTarget(*window, target(QStringLiteral("first.ish"), names));
        control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->setChecked(true);
        return window;
    }

    static QListWidget *list(const frmMain &window)
    {
        return control<QListWidget>(window, QStringLiteral("lstDecodeFile"));
    }

    static QLineEdit *choiceBox(const frmMain &window)
    {
        return control<QLineEdit>(window, QStringLiteral("txtDecodeFile"));
    }

    static QStringList items(const frmMain &window)
    {
        QStringList texts;
        for (int i = 0; i < list(window)->count(); ++i)
            texts.append(list(window)->item(i)->text());
        return texts;
    }

    static QList<int> selectedRows(const frmMain &window)
    {
        QList<int> rows;
        for (int i = 0; i < list(window)->count(); ++i) {
            if (list(window)->item(i)->isSelected())
                rows.append(i);
        }
        return rows;
    }

    // Clicks the rows as a user does: the first plainly, the others with Ctrl held.
    static void choose(const frmMain &window, const QList<int> &rows)
    {
        QListWidget *box = list(window);
        for (int i = 0; i < rows.size(); ++i) {
            const QRect rect = box->visualItemRect(box->item(rows[i]));
            QTest::mouseClick(box->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              rect.center());
        }
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        m_library.answerByFile();
        QVERIFY(m_dir.isValid());
    }

    void thePanelListsTheArchiveNames()
    {
        auto window = openPanel();
        QCOMPARE(items(*window),
                 (QStringList{QStringLiteral("A.LZH"), QStringLiteral("B.LZH"), QStringLiteral("C.LZH")}));
        QVERIFY(control<QGroupBox>(*window, QStringLiteral("fraDecodeFile"))->isVisible());
        QVERIFY(choiceBox(*window)->isVisible());
        QVERIFY(list(*window)->isVisible());
        QCOMPARE(window->newHeight(), window->formHeight() + 300);
        QCOMPARE(window->newWidth(), window->formWidth());
        // The size hold has brought the window to that height.
        QVERIFY(std::abs(platform::pixelsToTwipsY(window->frameGeometry().height()) - (window->formHeight() + 300)) <=
                15);
        QCOMPARE(window->listedFile(), inputBox(*window)->text());
        QCOMPARE(choiceBox(*window)->text(), QString());
    }

    void theChoiceListsTheChosenNames_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first and third") << QList<int>{0, 2} << QStringLiteral("A.LZH;C.LZH");
        QTest::newRow("in list order") << QList<int>{2, 0} << QStringLiteral("A.LZH;C.LZH");
        QTest::newRow("one") << QList<int>{1} << QStringLiteral("B.LZH");
        QTest::newRow("all") << QList<int>{0, 1, 2} << QStringLiteral("A.LZH;B.LZH;C.LZH");
    }

    void theChoiceListsTheChosenNames()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QString, expected);
        auto window = openPanel();
        choiceBox(*window)->setText(QStringLiteral("typed*.lzh"));
        choose(*window, rows);
        QCOMPARE(choiceBox(*window)->text(), expected);
    }

    void noSelectionIsAnEmptyChoice()
    {
        auto window = openPanel();
        choose(*window, {1});
        QCOMPARE(choiceBox(*window)->text(), QStringLiteral("B.LZH"));
        QListWidget *box = list(*window);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          box->visualItemRect(box->item(1)).center());
        QCOMPARE(selectedRows(*window), QList<int>());
        QCOMPARE(choiceBox(*window)->text(), QString());
    }

    // A click on the blank part below the names is no choice: selection and choice stay.
    void aClickBelowTheNamesKeepsTheChoice()
    {
        auto window = openPanel();
        choose(*window, {0, 2});
        QCOMPARE(choiceBox(*window)->text(), QStringLiteral("A.LZH;C.LZH"));
        QListWidget *box = list(*window);
        const QRect last = box->visualItemRect(box->item(2));
        const QPoint blank(last.center().x(), last.bottom() + 2 * last.height());
        QVERIFY(blank.y() < box->viewport()->height());
        QVERIFY(!box->indexAt(blank).isValid());
        QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, blank);
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, blank);
        QCOMPARE(selectedRows(*window), (QList<int>{0, 2}));
        QCOMPARE(choiceBox(*window)->text(), QStringLiteral("A.LZH;C.LZH"));
    }

    // A click on a name writes the choice from the selection even when it selects nothing new.
    void aClickOnTheChosenNameReplacesATypedPattern()
    {
        auto window = openPanel();
        choose(*window, {1});
        choiceBox(*window)->setText(QStringLiteral("typed*.lzh"));
        choose(*window, {1});
        QCOMPARE(selectedRows(*window), QList<int>{1});
        QCOMPARE(choiceBox(*window)->text(), QStringLiteral("B.LZH"));
    }

    void thePanelKeepsItsStateForTheSameTarget()
    {
        auto window = openPanel();
        auto *decode = control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"));
        choose(*window, {0, 2});
        decode->setChecked(false);
        QVERIFY(!control<QGroupBox>(*window, QStringLiteral("fraDecodeFile"))->isVisible());
        QCOMPARE(window->newHeight(), window->formHeight() - 400);
        decode->setChecked(true);
        QCOMPARE(items(*window).size(), 3);
        QCOMPARE(selectedRows(*window), (QList<int>{0, 2}));
        QCOMPARE(choiceBox(*window)->text(), QStringLiteral("A.LZH;C.LZH"));

        enterTarget(*window, target(QStringLiteral("second.ish"), {"D.LZH", "E.LZH"}));
        QVERIFY(!decode->isChecked());
        decode->setChecked(true);
        QCOMPARE(items(*window), (QStringList{QStringLiteral("D.LZH"), QStringLiteral("E.LZH")}));
        QCOMPARE(selectedRows(*window), QList<int>());
        QCOMPARE(choiceBox(*window)->text(), QString());
    }

    void createModeKeepsThePanelHidden()
    {
        auto window = openPanel();
        control<QRadioButton>(*window, QStringLiteral("optSyori(0)"))->click();
        QVERIFY(!control<QGroupBox>(*window, QStringLiteral("fraDecodeFile"))->isVisible());
        QCOMPARE(window->newHeight(), window->formHeight());
    }

    void f2OpensTheEditor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+F2") << int(Qt::Key_F2) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Shift+F2") << int(Qt::Key_F2) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Alt+Shift+F2") << int(Qt::Key_F2) << int(Qt::AltModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+F2") << int(Qt::Key_F2) << int(Qt::ControlModifier) << false;
        QTest::newRow("Alt+F2") << int(Qt::Key_F2) << int(Qt::AltModifier) << false;
        QTest::newRow("Ctrl+Alt+F2") << int(Qt::Key_F2) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("F3") << int(Qt::Key_F3) << int(Qt::NoModifier) << false;
    }

    void f2OpensTheEditor()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        auto window = openPanel();
        choiceBox(*window)->setFocus();
        QString title;
        ModalAnswerer answerer;
        if (opens) {
            answerer.handle([&title](QWidget *dialog) {
                title = dialog->windowTitle();
                qobject_cast<QDialog *>(dialog)->reject();
            });
        }
        QTest::keyClick(choiceBox(*window), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        guitest::settle();
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(title, opens ? QStringLiteral("復元ファイル指定の編集") : QString());
    }

    void aDoubleClickOpensTheEditor()
    {
        auto window = openPanel();
        QString title;
        ModalAnswerer answerer;
        answerer.handle([&title](QWidget *dialog) {
            title = dialog->windowTitle();
            qobject_cast<QDialog *>(dialog)->reject();
        });
        QTest::mouseDClick(choiceBox(*window), Qt::LeftButton);
        guitest::settle();
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(title, QStringLiteral("復元ファイル指定の編集"));
    }

    // Only the left button's double click opens the editor.
    void anotherButtonsDoubleClickOpensNothing_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void anotherButtonsDoubleClickOpensNothing()
    {
        QFETCH(int, button);
        auto window = openPanel();
        ModalAnswerer answerer;
        QTest::mouseDClick(choiceBox(*window), Qt::MouseButton(button));
        guitest::settle();
        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY(!window->findChild<QDialog *>());
    }

    void theEditorWritesBackOnlyOnOk_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("written");
        QTest::newRow("OK") << QStringLiteral("cmdCopy") << true;
        QTest::newRow("cancel") << QStringLiteral("cmdClose") << false;
        QTest::newRow("close box") << QString() << false;
    }

    void theEditorWritesBackOnlyOnOk()
    {
        QFETCH(QString, ending);
        QFETCH(bool, written);
        auto window = openPanel();
        choose(*window, {0, 2});
        const QString before = choiceBox(*window)->text();

        QString seenText;
        int caret = -1;
        QStringList captions;
        bool readOnly = true;
        bool stillOpenAfterEnter = false;
        QStringList focusOrder;
        ModalAnswerer answerer;
        answerer.handle([&](QWidget *dialog) {
            auto *detail = control<QPlainTextEdit>(*dialog, QStringLiteral("txtDetail"));
            seenText = detail->toPlainText();
            caret = detail->textCursor().position();
            readOnly = detail->isReadOnly();
            captions = {control<QPushButton>(*dialog, QStringLiteral("cmdCopy"))->text(),
                        control<QPushButton>(*dialog, QStringLiteral("cmdClose"))->text()};
            for (int i = 0; i < 3; ++i) {
                focusOrder.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            detail->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(detail, QStringLiteral(" ; x?.lzh "));
            QTest::keyClick(detail, Qt::Key_Return);
            QTest::keyClick(detail, Qt::Key_Enter);
            stillOpenAfterEnter = dialog->isVisible();
            if (ending.isEmpty())
                dialog->close();
            else
                control<QPushButton>(*dialog, ending)->click();
        });
        QTest::keyClick(choiceBox(*window), Qt::Key_F2);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(seenText, QStringLiteral("A.LZH;C.LZH"));
        QCOMPARE(caret, seenText.size());
        QVERIFY(!readOnly);
        QCOMPARE(captions, (QStringList{QStringLiteral("OK"), QStringLiteral("ｷｬﾝｾﾙ")}));
        QCOMPARE(focusOrder,
                 (QStringList{QStringLiteral("txtDetail"), QStringLiteral("cmdCopy"), QStringLiteral("cmdClose")}));
        QVERIFY(stillOpenAfterEnter);
        QCOMPARE(choiceBox(*window)->text(), written ? before + QStringLiteral(" ; x?.lzh ") : before);
        // The list keeps its selection whatever the editor wrote.
        QCOMPARE(selectedRows(*window), (QList<int>{0, 2}));
        QVERIFY(!window->findChild<QDialog *>(QStringLiteral("frmIshView")));
    }
};

QTEST_MAIN(DecodeFileTest)
#include "tst_decodefile.moc"
