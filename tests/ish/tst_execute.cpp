#include "FakeIsh32.h"
#include "IshRunProbe.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/PathNames.h"
#include "platform/Locale.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using guitest::control;

namespace {

const QString kYesNoTitleMissingFolder = QStringLiteral("作成・復元先フォルダ確認");

bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("data\n") == 5;
}

} // namespace

// The checks, questions and folder making that come before the library runs, on the real window.
class ExecuteTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeIsh32> m_fake;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<ModalAnswerer> m_answerer;

    QString at(const QString &name) const { return m_dir->filePath(name); }
    QLineEdit *box(const char *name) { return control<QLineEdit>(*m_window, QString::fromLatin1(name)); }
    QPushButton *executeButton() { return control<QPushButton>(*m_window, QStringLiteral("cmdExcute")); }

    // Fills the window; the focus starts on the button, as after a click on it.
    void setUp(bool restore, const QString &target, const QString &output, bool appendChecked = false,
               const QString &appendFile = QString())
    {
        if (restore)
            control<QRadioButton>(*m_window, QStringLiteral("optSyori(1)"))->click();
        executeButton()->setFocus();
        box("txtInputFile")->setText(target);
        box("txtOutputFolder")->setText(output);
        control<QCheckBox>(*m_window, QStringLiteral("chkAppendFile"))->setChecked(appendChecked);
        box("txtAppendFile")->setText(appendFile);
        QCOMPARE(focusAfterBoxes(), executeButton());
        m_fake->clearCalls();
    }

    void execute()
    {
        QTest::mouseClick(executeButton(), Qt::LeftButton);
        QCOMPARE(m_answerer->unexpected(), 0);
        QCOMPARE(m_answerer->pending(), 0);
    }

    // Where the focus is once the window is active again (offscreen, closing a box activates nothing).
    QWidget *focusAfterBoxes()
    {
        m_window->activateWindow();
        if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == m_window.get(); }))
            return nullptr;
        return QApplication::focusWidget();
    }

    const SeenBox &seen(int index) const { return m_answerer->seen().at(index); }

    void verifyQuestion(int index, const QString &text, const QString &title)
    {
        QCOMPARE(seen(index).text, text);
        QCOMPARE(seen(index).title, title);
        QCOMPARE(seen(index).icon, QMessageBox::Question);
        QCOMPARE(seen(index).buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(seen(index).defaultButton, QMessageBox::Yes);
    }

    void verifySuccess(int index, const QString &folder)
    {
        QCOMPARE(seen(index).title, QStringLiteral("正常終了"));
        QCOMPARE(seen(index).text, QStringLiteral("ＩＳＨファイルの作成が正常に終了しました。\r\n\r\n") + folder +
                                       QStringLiteral(" フォルダを確認してください。"));
    }

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void init()
    {
        m_fake = std::make_unique<FakeIsh32>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(!m_dir->path().contains(QLatin1Char(' ')));
        QVERIFY(makeFile(at(QStringLiteral("data.lzh"))));
        QVERIFY(makeFile(at(QStringLiteral(".hidden.lzh"))));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
        m_window = guitest::shownWindow(*m_fake);
        m_answerer = std::make_unique<ModalAnswerer>();
    }

    void cleanup()
    {
        m_answerer.reset();
        m_window.reset();
        m_dir.reset();
        m_fake.reset();
    }

    void targetRefused_data()
    {
        QTest::addColumn<QString>("target"); // %1: the test's folder
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString() << QStringLiteral("対象ファイルが指定されていません。");
        QTest::newRow("missing") << QStringLiteral("%1/none.lzh")
                                 << QStringLiteral("対象ファイル %1/none.lzhが見つかりません。");
        QTest::newRow("hidden") << QStringLiteral("%1/.hidden.lzh")
                                << QStringLiteral("対象ファイル %1/.hidden.lzhが見つかりません。");
        QTest::newRow("folder") << QStringLiteral("%1/sub") << QStringLiteral("対象ファイル %1/subが見つかりません。");
        QTest::newRow("wildcard without match")
            << QStringLiteral("%1/*.zip") << QStringLiteral("対象ファイル %1/*.zipが見つかりません。");
        QTest::newRow("wildcard in a folder")
            << QStringLiteral("%1/s*/data.lzh") << QStringLiteral("対象ファイル %1/s*/data.lzhが見つかりません。");
    }

    void targetRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, text);
        setUp(false, target.replace(QStringLiteral("%1"), m_dir->path()), QString());
        m_answerer->press(QMessageBox::Ok);
        execute();
        QCOMPARE(m_answerer->seen().size(), 1);
        QCOMPARE(seen(0).text, text.replace(QStringLiteral("%1"), m_dir->path()));
        QCOMPARE(seen(0).title, QStringLiteral("対象ファイルエラー"));
        QCOMPARE(seen(0).icon, QMessageBox::Warning);
        QCOMPARE(seen(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(focusAfterBoxes(), box("txtInputFile"));
        QVERIFY(m_fake->calls().isEmpty());
    }

    void clipboardModeChecksTheTemporaryFile()
    {
        QVERIFY(!QFileInfo::exists(m_window->tempFile()));
        setUp(true, m_window->clipboardLabel(), QString());
        m_answerer->press(QMessageBox::Ok);
        execute();
        QCOMPARE(m_answerer->seen().size(), 1);
        QCOMPARE(seen(0).text,
                 QStringLiteral("対象ファイル ") + m_window->tempFile() + QStringLiteral("が見つかりません。"));
        QVERIFY(m_fake->calls().isEmpty());
    }

    void wildcardTargetRunsUnchanged()
    {
        setUp(false, at(QStringLiteral("*.lzh")), QString());
        m_answerer->press(QMessageBox::Ok);
        execute();
        QCOMPARE(m_answerer->seen().size(), 1);
        QCOMPARE(seen(0).title, QStringLiteral("正常終了"));
        QCOMPARE(m_fake->commandLines(), QStringList{at(QStringLiteral("*.lzh")) + QStringLiteral(" /n /m /s7")});
        // Execute runs the library without asking its version or busy state first.
        QCOMPARE(m_fake->calls().size(), 1);
    }

    void outputFolderIgnoredQuestionComesFirst_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    void outputFolderIgnoredQuestionComesFirst()
    {
        QFETCH(bool, goOn);
        const QString missingFolder = at(QStringLiteral("missing"));
        const QString appendFile = at(QStringLiteral("all.ish"));
        setUp(false, at(QStringLiteral("data.lzh")), missingFolder, true, appendFile);
        m_answerer->press(goOn ? QMessageBox::Yes : QMessageBox::No);
        if (goOn) {
            m_answerer->press(QMessageBox::Yes); // the missing append file
            m_answerer->press(QMessageBox::Ok);
        }
        execute();
        verifyQuestion(
            0,
            QStringLiteral("追加ファイルが指定されているため、\r\n作成・復元先フォルダは無視されます。\r\n\r\n"
                           "処理を続けますか？"),
            QStringLiteral("作業フォルダ無視"));
        QVERIFY(!QFileInfo::exists(missingFolder));
        QVERIFY(!QFileInfo::exists(appendFile));
        if (!goOn) {
            QCOMPARE(m_answerer->seen().size(), 1);
            QCOMPARE(focusAfterBoxes(), executeButton());
            QVERIFY(m_fake->calls().isEmpty());
            return;
        }
        QCOMPARE(m_answerer->seen().size(), 3);
        QCOMPARE(seen(1).title, QStringLiteral("追加ファイル確認"));
        verifySuccess(2, m_dir->path() + u'/');
        QCOMPARE(m_fake->commandLines(), QStringList{at(QStringLiteral("data.lzh")) + QStringLiteral(" /f=") +
                                                     missingFolder + QStringLiteral(" /n /m /s7 /YA ") + appendFile});
    }

    void appendCheckedButEmptyChecksTheFolder()
    {
        setUp(false, at(QStringLiteral("data.lzh")), at(QStringLiteral("missing")), true, QString());
        m_answerer->press(QMessageBox::No);
        execute();
        QCOMPARE(m_answerer->seen().size(), 1);
        QCOMPARE(seen(0).title, kYesNoTitleMissingFolder);
    }

    void restoreIgnoresTheAppendFile()
    {
        setUp(true, at(QStringLiteral("data.lzh")), at(QStringLiteral("missing")), true, at(QStringLiteral("all.ish")));
        m_answerer->press(QMessageBox::No);
        execute();
        QCOMPARE(m_answerer->seen().size(), 1);
        QCOMPARE(seen(0).title, kYesNoTitleMissingFolder);
        QCOMPARE(focusAfterBoxes(), box("txtOutputFolder"));
    }

    void missingOutputFolder_data()
    {
        QTest::addColumn<bool>("make");
        QTest::newRow("No") << false;
        QTest::newRow("Yes makes every level") << true;
    }

    void missingOutputFolder()
    {
        QFETCH(bool, make);
        const QString folder = at(QStringLiteral("a/b/c"));
        setUp(false, at(QStringLiteral("data.lzh")), folder);
        m_answerer->press(make ? QMessageBox::Yes : QMessageBox::No);
        if (make)
            m_answerer->press(QMessageBox::Ok);
        execute();
        verifyQuestion(0,
                       QStringLiteral("作成・復元先フォルダ ") + folder +
                           QStringLiteral("が見つかりません。\r\n\r\n新しく作成しますか？"),
                       kYesNoTitleMissingFolder);
        QCOMPARE(box("txtOutputFolder")->text(), folder);
        if (!make) {
            QCOMPARE(m_answerer->seen().size(), 1);
            QCOMPARE(focusAfterBoxes(), box("txtOutputFolder"));
            QVERIFY(!QFileInfo::exists(at(QStringLiteral("a"))));
            QVERIFY(m_fake->calls().isEmpty());
            return;
        }
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(m_answerer->seen().size(), 2);
        verifySuccess(1, folder + u'/');
        QCOMPARE(m_fake->commandLines().size(), 1);
    }

    void outputFolderThatCannotBeMade()
    {
        const QString folder = at(QStringLiteral("data.lzh/sub"));
        setUp(false, at(QStringLiteral("data.lzh")), folder);
        m_answerer->press(QMessageBox::Yes);
        m_answerer->press(QMessageBox::Ok);
        execute();
        QCOMPARE(m_answerer->seen().size(), 2);
        QCOMPARE(seen(1).text, QStringLiteral("新しいフォルダ ") + folder +
                                   QStringLiteral("の作成に失敗しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(76)パスが見つかりません。"));
        QCOMPARE(seen(1).title, QStringLiteral("フォルダ作成エラー"));
        QCOMPARE(seen(1).icon, QMessageBox::Critical);
        QCOMPARE(focusAfterBoxes(), box("txtOutputFolder"));
        QVERIFY(m_fake->calls().isEmpty());
    }

    void outputFolderMayBeAFile()
    {
        setUp(false, at(QStringLiteral("data.lzh")), at(QStringLiteral("data.lzh")));
        m_answerer->press(QMessageBox::Ok);
        execute();
        QCOMPARE(m_answerer->seen().size(), 1);
        QCOMPARE(seen(0).title, QStringLiteral("正常終了"));
    }

    void missingAppendFile_data()
    {
        QTest::addColumn<QString>("appendFile"); // under the test's folder
        QTest::addColumn<bool>("make");
        QTest::addColumn<QString>("madeFolder"); // empty: none is made
        QTest::addColumn<bool>("fails");
        QTest::newRow("No") << QStringLiteral("x/y/all.ish") << false << QString() << false;
        QTest::newRow("Yes, folder exists") << QStringLiteral("all.ish") << true << QString() << false;
        QTest::newRow("Yes, folders made") << QStringLiteral("x/y/all.ish") << true << QStringLiteral("x/y") << false;
        QTest::newRow("Yes, folder under a file")
            << QStringLiteral("data.lzh/sub/all.ish") << true << QString() << true;
    }

    void missingAppendFile()
    {
        QFETCH(QString, appendFile);
        QFETCH(bool, make);
        QFETCH(QString, madeFolder);
        QFETCH(bool, fails);
        const QString path = at(appendFile);
        setUp(false, at(QStringLiteral("data.lzh")), QString(), true, path);
        m_answerer->press(make ? QMessageBox::Yes : QMessageBox::No);
        if (make)
            m_answerer->press(QMessageBox::Ok);
        execute();
        verifyQuestion(0,
                       QStringLiteral("指定された追加ファイル ") + path +
                           QStringLiteral("が見つかりません。\r\n\r\n新しく作成しますか？"),
                       QStringLiteral("追加ファイル確認"));
        QVERIFY(!QFileInfo::exists(path));
        if (!madeFolder.isEmpty())
            QVERIFY(QFileInfo(at(madeFolder)).isDir());
        else
            QVERIFY(!QFileInfo::exists(at(QStringLiteral("x"))));
        if (!make || fails) {
            QCOMPARE(m_answerer->seen().size(), make ? 2 : 1);
            if (fails) {
                QCOMPARE(seen(1).text,
                         QStringLiteral("新しいフォルダ ") + at(QStringLiteral("data.lzh/sub")) +
                             QStringLiteral("の作成に失敗しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(76)パスが見つかりません。"));
                QCOMPARE(seen(1).title, QStringLiteral("フォルダ作成エラー"));
            }
            QCOMPARE(focusAfterBoxes(), box("txtAppendFile"));
            QVERIFY(m_fake->calls().isEmpty());
            return;
        }
        QCOMPARE(m_answerer->seen().size(), 2);
        verifySuccess(1, GetPathName(path));
        QCOMPARE(m_fake->commandLines(),
                 QStringList{at(QStringLiteral("data.lzh")) + QStringLiteral(" /n /m /s7 /YA ") + path});
    }

    void existingAppendFileAsksNothing()
    {
        QVERIFY(makeFile(at(QStringLiteral("all.ish"))));
        setUp(false, at(QStringLiteral("data.lzh")), QString(), true, at(QStringLiteral("all.ish")));
        m_answerer->press(QMessageBox::Ok);
        execute();
        QCOMPARE(m_answerer->seen().size(), 1);
        verifySuccess(0, m_dir->path() + u'/');
    }

    // A name the file system refuses is a run-time failure; the report names the object under check.
    void runtimeFailureNamesTheObject_data()
    {
        const QString tooLong(300, QLatin1Char('n'));
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("appendFile");
        QTest::addColumn<QString>("context");
        QTest::newRow("target") << tooLong << QString() << QString()
                                << QStringLiteral("対象ファイル ") + tooLong + QStringLiteral("が見つかりません。");
        QTest::newRow("output folder") << QStringLiteral("%1/data.lzh") << tooLong << QString()
                                       << QStringLiteral("作成・復元先フォルダ ") + tooLong +
                                              QStringLiteral("が見つかりません。");
        QTest::newRow("append file") << QStringLiteral("%1/data.lzh") << QString() << tooLong
                                     << QStringLiteral("追加出力ファイル ") + tooLong +
                                            QStringLiteral("が見つかりません。");
    }

    void runtimeFailureNamesTheObject()
    {
        QFETCH(QString, target);
        QFETCH(QString, output);
        QFETCH(QString, appendFile);
        QFETCH(QString, context);
        setUp(false, target.replace(QStringLiteral("%1"), m_dir->path()), output, !appendFile.isEmpty(), appendFile);
        m_answerer->press(QMessageBox::Ok);
        execute();
        QCOMPARE(m_answerer->seen().size(), 1);
        QCOMPARE(seen(0).text, context + QStringLiteral("\r\n\r\n> ｴﾗｰｺｰﾄﾞ(52)ファイル名または番号が不正です。"));
        QCOMPARE(seen(0).title, QStringLiteral("実行時エラー"));
        QCOMPARE(seen(0).icon, QMessageBox::Critical);
        QVERIFY(m_fake->calls().isEmpty());
    }

    void makeFolderExamplesRelativeAndAbsolute_data()
    {
        QTest::addColumn<QString>("folder"); // relative to the current directory, which is the test's folder
        QTest::addColumn<QString>("passedBack");
        QTest::addColumn<QStringList>("made");
        QTest::newRow("relative") << QStringLiteral("a/b") << QStringLiteral("a/b/")
                                  << QStringList{QStringLiteral("a"), QStringLiteral("a/b")};
        QTest::newRow("absolute with separator") << QStringLiteral("%1/p/q/") << QStringLiteral("%1/p/q/")
                                                 << QStringList{QStringLiteral("p"), QStringLiteral("p/q")};
        QTest::newRow("through a hidden folder") << QStringLiteral("%1/.cache/new") << QStringLiteral("%1/.cache/new/")
                                                 << QStringList{QStringLiteral(".cache/new")};
        QTest::newRow("existing") << QStringLiteral("sub") << QStringLiteral("sub/")
                                  << QStringList{QStringLiteral("sub")};
    }

    void makeFolderExamplesRelativeAndAbsolute()
    {
        QFETCH(QString, folder);
        QFETCH(QString, passedBack);
        QFETCH(QStringList, made);
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral(".cache")));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QString path = folder.replace(QStringLiteral("%1"), m_dir->path());
        const bool result = IshRunProbe::makeFolder(*m_window, path);
        QDir::setCurrent(before);
        QVERIFY(result);
        QCOMPARE(m_answerer->unexpected(), 0);
        QCOMPARE(path, passedBack.replace(QStringLiteral("%1"), m_dir->path()));
        for (const QString &name : made)
            QVERIFY2(QFileInfo(at(name)).isDir(), qPrintable(name));
    }

    void makeFolderKeepsWhatItMadeBeforeFailing()
    {
        const QString refused = at(QStringLiteral("k/")) + QString(300, QLatin1Char('n'));
        QString path = refused + QStringLiteral("/z");
        m_answerer->press(QMessageBox::Ok);
        QVERIFY(!IshRunProbe::makeFolder(*m_window, path));
        QCOMPARE(m_answerer->unexpected(), 0);
        QCOMPARE(m_answerer->seen().size(), 1);
        QCOMPARE(seen(0).text,
                 QStringLiteral("新しいフォルダ ") + refused +
                     QStringLiteral("の作成に失敗しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(52)ファイル名または番号が不正です。"));
        QCOMPARE(seen(0).title, QStringLiteral("フォルダ作成エラー"));
        QCOMPARE(seen(0).icon, QMessageBox::Critical);
        QVERIFY(QFileInfo(at(QStringLiteral("k"))).isDir());
    }
};

QTEST_MAIN(ExecuteTest)
#include "tst_execute.moc"
