#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "TestFiles.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <utility>

using guitest::control;
using testfiles::qt::randomBytes;
using testfiles::qt::readFile;
using testfiles::qt::writeFile;

// Create and restore from end to end through the window, with the real library beside the test.
class IshRealTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<frmMain> m_window;

    QString at(const QString &name) const { return m_dir->filePath(name); }
    QLineEdit *box(const char *name) { return control<QLineEdit>(*m_window, QString::fromLatin1(name)); }

    void setMode(bool restore)
    {
        control<QRadioButton>(*m_window, restore ? QStringLiteral("optSyori(1)") : QStringLiteral("optSyori(0)"))
            ->click();
    }

    // Runs Execute with the questions answered Yes; returns the text of the last message.
    QString execute(int questions)
    {
        ModalAnswerer answerer;
        for (int i = 0; i < questions; ++i)
            answerer.press(QMessageBox::Yes);
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(control<QPushButton>(*m_window, QStringLiteral("cmdExcute")), Qt::LeftButton);
        if (answerer.unexpected() != 0 || answerer.pending() != 0 || answerer.seen().isEmpty())
            return QStringLiteral("unexpected windows: %1, unanswered: %2")
                .arg(answerer.unexpected())
                .arg(answerer.pending());
        const SeenBox &last = answerer.seen().back();
        return last.title + u'|' + last.text;
    }

    // Runs Execute with the folder question answered Yes and the library's own box after the work and the
    // window's message answered OK; the boxes seen, none unexpected.
    QList<SeenBox> executeWithTheLibrarysBox()
    {
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Yes);
        answerer.press(QMessageBox::Ok);
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(control<QPushButton>(*m_window, QStringLiteral("cmdExcute")), Qt::LeftButton);
        return answerer.unexpected() == 0 ? answerer.seen() : QList<SeenBox>();
    }

    static QString success(const QString &job, const QString &folder)
    {
        return QStringLiteral("正常終了|") + job + QStringLiteral("が正常に終了しました。\r\n\r\n") + folder +
               QStringLiteral(" フォルダを確認してください。");
    }

    const QString kCreate = QStringLiteral("ＩＳＨファイルの作成");
    const QString kRestore = QStringLiteral("ＩＳＨファイルからの復元");

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("src")));
        m_window = guitest::shownWindow();
    }

    void cleanup()
    {
        m_window.reset();
        m_dir.reset();
    }

    void createThenRestore()
    {
        const QByteArray original = randomBytes(1, 50000);
        QVERIFY(writeFile(at(QStringLiteral("src/A.BIN")), original));

        box("txtInputFile")->setText(at(QStringLiteral("src/A.BIN")));
        box("txtOutputFolder")->setText(at(QStringLiteral("ish/made")));
        QCOMPARE(execute(1), success(kCreate, at(QStringLiteral("ish/made/"))));
        QVERIFY(QFileInfo(at(QStringLiteral("ish/made/A.ish"))).isFile());

        setMode(true);
        box("txtInputFile")->setText(at(QStringLiteral("ish/made/A.ish")));
        box("txtOutputFolder")->setText(at(QStringLiteral("restored")));
        QCOMPARE(execute(1), success(kRestore, at(QStringLiteral("restored/"))));
        QCOMPARE(readFile(at(QStringLiteral("restored/A.BIN"))), original);
    }

    void appendThenRestoreOneByPattern()
    {
        const QByteArray first = randomBytes(2, 3000);
        const QByteArray second = randomBytes(3, 7000);
        QVERIFY(writeFile(at(QStringLiteral("src/A.BIN")), first));
        QVERIFY(writeFile(at(QStringLiteral("src/B.DAT")), second));
        const QString all = at(QStringLiteral("all/ALL.ISH"));

        control<QCheckBox>(*m_window, QStringLiteral("chkAppendFile"))->setChecked(true);
        box("txtAppendFile")->setText(all);
        box("txtInputFile")->setText(at(QStringLiteral("src/A.BIN")));
        QCOMPARE(execute(1), success(kCreate, at(QStringLiteral("all/")))); // the new append file and its folder
        const qint64 afterFirst = QFileInfo(all).size();
        QVERIFY(afterFirst > 0);
        box("txtInputFile")->setText(at(QStringLiteral("src/B.DAT")));
        QCOMPARE(execute(0), success(kCreate, at(QStringLiteral("all/"))));
        QVERIFY(QFileInfo(all).size() > afterFirst);

        setMode(true);
        box("txtInputFile")->setText(all);
        box("txtOutputFolder")->setText(at(QStringLiteral("one")));
        control<QCheckBox>(*m_window, QStringLiteral("chkDecodeFile"))->setChecked(true);
        box("txtDecodeFile")->setText(QStringLiteral("*.DAT"));
        QCOMPARE(execute(1), success(kRestore, at(QStringLiteral("one/"))));
        QCOMPARE(readFile(at(QStringLiteral("one/B.DAT"))), second);
        QCOMPARE(QDir(at(QStringLiteral("one"))).entryList(QDir::Files), QStringList{QStringLiteral("B.DAT")});

        control<QCheckBox>(*m_window, QStringLiteral("chkDecodeFile"))->setChecked(false);
        box("txtOutputFolder")->setText(at(QStringLiteral("both")));
        QCOMPARE(execute(1), success(kRestore, at(QStringLiteral("both/"))));
        QCOMPARE(readFile(at(QStringLiteral("both/A.BIN"))), first);
        QCOMPARE(readFile(at(QStringLiteral("both/B.DAT"))), second);
    }

    // With the window's defaults (MS-DOS, JIS7) a Japanese name is stored as MS-DOS kept it, in 8.3 bytes
    // of Shift_JIS, and comes back so.
    void aJapaneseNameComesBack()
    {
        const QByteArray original = randomBytes(4, 20000);
        QVERIFY(writeFile(at(QStringLiteral("src/写真.lzh")), original));
        box("txtInputFile")->setText(at(QStringLiteral("src/写真.lzh")));
        box("txtOutputFolder")->setText(at(QStringLiteral("ish")));
        QCOMPARE(execute(1), success(kCreate, at(QStringLiteral("ish/"))));

        setMode(true);
        box("txtInputFile")->setText(at(QStringLiteral("ish/写真.ish")));
        box("txtOutputFolder")->setText(at(QStringLiteral("restored")));
        QCOMPARE(execute(1), success(kRestore, at(QStringLiteral("restored/"))));
        QCOMPARE(QDir(at(QStringLiteral("restored"))).entryList(QDir::Files), QStringList{QStringLiteral("写真.LZH")});
        QCOMPARE(readFile(at(QStringLiteral("restored/写真.LZH"))), original);
    }

    // Two files of one name in one ish file (two ish files joined): the second is restored beside the
    // first, the library's own box names it, and the window's message stays as it is.
    void twoFilesOfOneNameAreBothRestored()
    {
        const QByteArray first = randomBytes(5, 3000);
        const QByteArray second = randomBytes(6, 4000);
        QByteArray joined;
        for (const auto &[folder, bytes] :
             {std::pair{QStringLiteral("one"), first}, std::pair{QStringLiteral("two"), second}}) {
            QVERIFY(QDir(m_dir->path()).mkpath(folder));
            QVERIFY(writeFile(at(folder + QStringLiteral("/DATA.TXT")), bytes));
            box("txtInputFile")->setText(at(folder + QStringLiteral("/DATA.TXT")));
            box("txtOutputFolder")->setText(at(folder));
            QCOMPARE(execute(0), success(kCreate, at(folder + u'/')));
            joined += readFile(at(folder + QStringLiteral("/DATA.ish")));
        }
        QVERIFY(writeFile(at(QStringLiteral("joined.ish")), joined));

        setMode(true);
        box("txtInputFile")->setText(at(QStringLiteral("joined.ish")));
        box("txtOutputFolder")->setText(at(QStringLiteral("out")));
        const QList<SeenBox> seen = executeWithTheLibrarysBox();
        QCOMPARE(seen.size(), 3);
        const SeenBox &renamed = seen.at(1);
        QCOMPARE(renamed.title, QStringLiteral("ファイル名の変更"));
        QCOMPARE(renamed.icon, QMessageBox::Information);
        QVERIFY2(renamed.text.contains(QStringLiteral("DATA.TXT を ") + at(QStringLiteral("out/DATA~1.TXT")) +
                                       QStringLiteral(" として復元しました")),
                 qPrintable(renamed.text));
        const SeenBox &last = seen.at(2);
        QCOMPARE(last.title + u'|' + last.text, success(kRestore, at(QStringLiteral("out/"))));
        QCOMPARE(QDir(at(QStringLiteral("out"))).entryList(QDir::Files),
                 (QStringList{QStringLiteral("DATA.TXT"), QStringLiteral("DATA~1.TXT")}));
        QCOMPARE(readFile(at(QStringLiteral("out/DATA.TXT"))), first);
        QCOMPARE(readFile(at(QStringLiteral("out/DATA~1.TXT"))), second);
    }

    // A file in parts, all of them in one ish file as a saved thread of mails holds them, in any order and
    // one lost, restores as any ish file does; with more lost than its recovery parts make up for, the
    // library's own box names them and the window reports the library's code.
    void aFileInPartsRestoresFromTheIshFileThatHoldsThem()
    {
        const QByteArray original = randomBytes(7, 60000);
        QVERIFY(writeFile(at(QStringLiteral("src/A.BIN")), original));
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("parts")));
        QCOMPARE(QProcess::execute(QStringLiteral(ISH_COMMAND),
                                   {at(QStringLiteral("src/A.BIN")),
                                    QStringLiteral("/f=") + at(QStringLiteral("parts")), QStringLiteral("/p8+1")}),
                 0);
        const QStringList parts = QDir(at(QStringLiteral("parts"))).entryList(QDir::Files, QDir::Name);
        QVERIFY2(parts.size() > 4, qPrintable(parts.join(u' ')));
        QByteArray thread;
        for (qsizetype i = parts.size() - 1; i >= 0; --i)
            if (i != 1)
                thread += readFile(at(QStringLiteral("parts/") + parts.at(i)));
        QVERIFY(writeFile(at(QStringLiteral("thread.txt")), thread));

        setMode(true);
        box("txtInputFile")->setText(at(QStringLiteral("thread.txt")));
        box("txtOutputFolder")->setText(at(QStringLiteral("restored")));
        QCOMPARE(execute(1), success(kRestore, at(QStringLiteral("restored/"))));
        QCOMPARE(readFile(at(QStringLiteral("restored/A.BIN"))), original);

        thread.clear();
        for (qsizetype i = 2; i < parts.size(); ++i)
            thread += readFile(at(QStringLiteral("parts/") + parts.at(i)));
        QVERIFY(writeFile(at(QStringLiteral("short.txt")), thread));
        box("txtInputFile")->setText(at(QStringLiteral("short.txt")));
        box("txtOutputFolder")->setText(at(QStringLiteral("none")));
        const QList<SeenBox> seen = executeWithTheLibrarysBox();
        QCOMPARE(seen.size(), 3);
        const SeenBox &lacking = seen.at(1);
        QCOMPARE(lacking.title, QStringLiteral("分割ファイルの不足"));
        QVERIFY2(lacking.text.contains(at(QStringLiteral("none/A.BIN")) + QStringLiteral(": 全 ") +
                                       QString::number(parts.size()) +
                                       QStringLiteral(" 個のうち 1, 2 番目がありません")),
                 qPrintable(lacking.text));
        QVERIFY2(seen.at(2).text.endsWith(QStringLiteral("CODE=800C : エラー訂正不可")), qPrintable(seen.at(2).text));
        QCOMPARE(QDir(at(QStringLiteral("none"))).entryList(QDir::Files), QStringList());
    }

    void failureComesBackAsTheLibrarysCode()
    {
        QVERIFY(writeFile(at(QStringLiteral("src/NOTISH.TXT")), "not ish text\n"));
        setMode(true);
        box("txtInputFile")->setText(at(QStringLiteral("src/NOTISH.TXT")));
        box("txtOutputFolder")->setText(at(QStringLiteral("src")));
        const QString shown = execute(0);
        QVERIFY2(shown.startsWith(QStringLiteral("Error Or Warning|") + kRestore +
                                  QStringLiteral("が正常に終了していません。\r\nISH32.DLL ")),
                 qPrintable(shown));
    }
};

QTEST_MAIN(IshRealTest)
#include "tst_ishreal.moc"
