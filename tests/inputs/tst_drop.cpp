#include "FakeIsh32.h"
#include "InputsFixture.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/PathNames.h"
#include "ish/CommandLine.h"
#include "platform/Locale.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>

using guitest::control;

namespace {

const QString kPlanHeading = QStringLiteral("ドラッグされたファイルに以下の処理を行います。");

QString closingText(const QString &folder)
{
    return QStringLiteral("ドラッグファイルの処理が正常に終了しました。\r\n") + folder +
           QStringLiteral("フォルダを確認してください。");
}

// The heading, then an empty line, then one line per dropped file.
QString planText(const QStringList &entries)
{
    QString text = kPlanHeading + QStringLiteral("\r\n");
    for (const QString &entry : entries)
        text += QStringLiteral("\r\n") + entry;
    return text;
}

QStringList under(const QString &root, QStringList texts)
{
    for (QString &text : texts)
        text.replace(QStringLiteral("{d}"), root);
    return texts;
}

// The file in folder whose name is `name` in any case: the library writes the names it restores
// as the target system keeps them.
QString findInsensitive(const QString &folder, const QString &name)
{
    for (const QString &entry : QDir(folder).entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + u'/' + entry;
    return QString();
}

// Everything the ish file holds, restored by the real library into a folder of its own.
QList<QByteArray> contentsOf(const QString &ish, const QString &scratch)
{
    static int count = 0;
    const QString folder = scratch + QStringLiteral("/restored-%1").arg(++count);
    QDir().mkpath(folder);
    if (!inputs::runIsh(quoteArgument(ish) + QStringLiteral(" /f=") + quoteArgument(folder + u'/') +
                        QStringLiteral(" /a")))
        return {};
    QList<QByteArray> contents;
    for (const QString &entry : QDir(folder).entryList(QDir::Files))
        contents.append(inputs::readFile(folder + u'/' + entry));
    std::sort(contents.begin(), contents.end());
    return contents;
}

} // namespace

// Files dropped on the window run as one batch: the commands reach the library through a
// recording stand-in that hands them to the real library, whose files are then checked.
class DropTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_root;
    QMap<QString, QByteArray> m_bytes; // what each archive of the current case holds

    // "a:<path>" is an archive of random bytes; "i:<path>=<name>" an ish file holding the archive
    // <name>, made elsewhere. Returns the full paths in order.
    QStringList makeFiles(const QStringList &entries)
    {
        QStringList paths;
        quint32 seed = 10;
        const QString made = m_root + QStringLiteral("/made");
        QDir().mkpath(made);
        for (const QString &entry : entries) {
            const bool ish = entry.startsWith(QStringLiteral("i:"));
            const QString relative = entry.mid(2).section(u'=', 0, 0);
            const QString path = m_root + u'/' + relative;
            QDir().mkpath(GetPathName(path));
            ++seed;
            const QByteArray bytes = inputs::randomBytes(seed, 1000 + int(seed) * 37);
            if (ish) {
                const QString inner = entry.section(u'=', 1);
                const QString file = inputs::makeIshFile(made, inner, bytes);
                if (file.isEmpty() || !QFile::rename(file, path))
                    qFatal("cannot make %s", qPrintable(path));
                m_bytes.insert(inner, bytes);
            } else {
                if (!inputs::writeFile(path, bytes))
                    qFatal("cannot write %s", qPrintable(path));
                m_bytes.insert(path, bytes);
            }
            paths.append(path);
        }
        return paths;
    }

    // Settings far from the defaults: the batch must not take any of them.
    void unusualSettings(frmMain &window)
    {
        control<QRadioButton>(window, QStringLiteral("optOS(2)"))->click();
        control<QRadioButton>(window, QStringLiteral("optMode(0)"))->click();
        control<QCheckBox>(window, QStringLiteral("chkEscape"))->setChecked(true);
        control<QLineEdit>(window, QStringLiteral("txtTitleLine"))->setText(QStringLiteral("7"));
        control<QLineEdit>(window, QStringLiteral("txtOutputFolder"))->setText(m_root + QStringLiteral("/elsewhere"));
        control<QRadioButton>(window, QStringLiteral("optSyori(1)"))->click();
        control<QRadioButton>(window, QStringLiteral("optSameFile(0)"))->click();
    }

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void init()
    {
        m_bytes.clear();
        static int count = 0;
        m_root = m_dir.filePath(QStringLiteral("case%1").arg(++count));
        QVERIFY(QDir().mkpath(m_root));
    }

    void batchRunsFixedCommands_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("folder");

        QTest::newRow("two archives and an ish file")
            << QStringList{"a:d/a.lzh", "a:d/b.lzh", "i:d/x.ish=c.lzh"}
            << QStringList{"(1) a.lzh\tISH作成(a.ish)", "(2) b.lzh\tISH追加", "(3) x.ish\tISHから復元"}
            << QStringList{"{d}/d/a.lzh /f={d}/d/ /n /m /s7", "{d}/d/b.lzh /f={d}/d/ /n /m /s7 /YA {d}/d/a.ish",
                           "{d}/d/x.ish /f={d}/d/ /q"}
            << "{d}/d/";
        QTest::newRow("one archive") << QStringList{"a:d/a.lzh"} << QStringList{"(1) a.lzh\tISH作成(a.ish)"}
                                     << QStringList{"{d}/d/a.lzh /f={d}/d/ /n /m /s7"} << "{d}/d/";
        QTest::newRow("ish file first") << QStringList{"i:d/x.ish=c.lzh", "a:d/a.lzh", "a:d/b.lzh"}
                                        << QStringList{"(1) x.ish\tISHから復元", "(2) a.lzh\tISH作成(a.ish)",
                                                       "(3) b.lzh\tISH追加"}
                                        << QStringList{"{d}/d/x.ish /f={d}/d/ /q", "{d}/d/a.lzh /f={d}/d/ /n /m /s7",
                                                       "{d}/d/b.lzh /f={d}/d/ /n /m /s7 /YA {d}/d/a.ish"}
                                        << "{d}/d/";
        QTest::newRow("ish files only") << QStringList{"i:d/x.ish=c.lzh", "i:d/y.ish=e.lzh"}
                                        << QStringList{"(1) x.ish\tISHから復元", "(2) y.ish\tISHから復元"}
                                        << QStringList{"{d}/d/x.ish /f={d}/d/ /q", "{d}/d/y.ish /f={d}/d/ /q"}
                                        << "{d}/d/";
        QTest::newRow("several folders") << QStringList{"a:d1/a.lzh", "a:d2/b.lzh", "i:d3/x.ish=c.lzh"}
                                         << QStringList{"(1) a.lzh\tISH作成(a.ish)", "(2) b.lzh\tISH追加",
                                                        "(3) x.ish\tISHから復元"}
                                         << QStringList{"{d}/d1/a.lzh /f={d}/d3/ /n /m /s7",
                                                        "{d}/d2/b.lzh /f={d}/d3/ /n /m /s7 /YA {d}/d1/a.ish",
                                                        "{d}/d3/x.ish /f={d}/d3/ /q"}
                                         << "{d}/d3/";
        QTest::newRow("same stem") << QStringList{"a:d/a.lzh", "a:d/a.txt"}
                                   << QStringList{"(1) a.lzh\tISH作成(a.ish)", "(2) a.txt\tISH追加"}
                                   << QStringList{"{d}/d/a.lzh /f={d}/d/ /n /m /s7",
                                                  "{d}/d/a.txt /f={d}/d/ /n /m /s7 /YA {d}/d/a.ish"}
                                   << "{d}/d/";
        QTest::newRow("names with spaces")
            << QStringList{"a:d e/a b.lzh", "a:d e/c.lzh", "i:d e/x y.ish=f.lzh"}
            << QStringList{"(1) a b.lzh\tISH作成(a b.ish)", "(2) c.lzh\tISH追加", "(3) x y.ish\tISHから復元"}
            << QStringList{"\"{d}/d e/a b.lzh\" /f=\"{d}/d e/\" /n /m /s7",
                           "\"{d}/d e/c.lzh\" /f=\"{d}/d e/\" /n /m /s7 /YA \"{d}/d e/a b.ish\"",
                           "\"{d}/d e/x y.ish\" /f=\"{d}/d e/\" /q"}
            << "{d}/d e/";
    }
    void batchRunsFixedCommands()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, plan);
        QFETCH(QStringList, commands);
        QFETCH(QString, folder);
        const QStringList paths = makeFiles(files);
        folder.replace(QStringLiteral("{d}"), m_root);
        FakeIsh32 log;
        log.passThrough();
        auto window = guitest::shownWindow(log);
        unusualSettings(*window);
        log.clearCalls();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Yes);
        answerer.press(QMessageBox::Ok);

        QVERIFY(inputs::dropFiles(window.get(), paths));

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 2);
        const SeenBox &question = answerer.seen().at(0);
        QCOMPARE(question.text, planText(plan));
        QCOMPARE(question.title, QStringLiteral("ドラッグファイルの処理"));
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.defaultButton, QMessageBox::Yes);
        const SeenBox &closing = answerer.seen().at(1);
        QCOMPARE(closing.text, closingText(folder));
        QCOMPARE(closing.title, QStringLiteral("正常終了"));
        QCOMPARE(closing.icon, QMessageBox::Information);
        QCOMPARE(closing.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        QCOMPARE(log.listedFiles(), paths);
        QCOMPARE(log.commandLines(), under(m_root, commands));
        // The library is checked once, after the question and before the first run.
        const QStringList calls = log.calls();
        QCOMPARE(calls.at(paths.size()), QStringLiteral("IshGetVersion"));
        QCOMPARE(calls.at(paths.size() + 1), QStringLiteral("IshGetRunning"));

        // What the real library made of those commands: the new ish file sits in the output folder,
        // the appended archives in the create target (the first new file's folder), and the ish
        // files' archives are restored into the output folder.
        QMap<QString, QList<QByteArray>> expected;
        QString createTarget;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (plan.at(i).contains(QStringLiteral("ISHから復元"))) {
                const QString inner = files.at(i).section(u'=', 1);
                const QString restored = findInsensitive(folder, inner);
                QVERIFY2(!restored.isEmpty(), qPrintable(inner));
                QCOMPARE(inputs::readFile(restored), m_bytes.value(inner));
            } else if (createTarget.isEmpty()) {
                createTarget = GetPathFile(paths.at(i)) + QStringLiteral(".ish");
                expected[folder + GetFileName(createTarget)].append(m_bytes.value(paths.at(i)));
            } else {
                expected[createTarget].append(m_bytes.value(paths.at(i)));
            }
        }
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            std::sort(it->begin(), it->end());
            QCOMPARE(contentsOf(it.key(), m_root), it.value());
        }
    }

    // Two Japanese-named archives whose MS-DOS names agree: the batch stores the second under a name of its
    // own, which the library's box names, and both come back under the names stored, restored through
    // the real library from the window.
    void twoJapaneseNamedArchivesComeBackApart()
    {
        const QStringList paths = makeFiles({"a:d/日本語の名前1.lzh", "a:d/日本語の名前2.lzh"});
        FakeIsh32 log;
        log.passThrough();
        auto window = guitest::shownWindow(log);
        {
            ModalAnswerer answerer;
            answerer.press(QMessageBox::Yes);
            answerer.press(QMessageBox::Ok);
            answerer.press(QMessageBox::Ok);
            QVERIFY(inputs::dropFiles(window.get(), paths));
            QCOMPARE(answerer.unexpected(), 0);
            QCOMPARE(answerer.seen().size(), 3);
            QCOMPARE(answerer.seen().at(0).text,
                     planText({"(1) 日本語の名前1.lzh\tISH作成(日本語の名前1.ish)", "(2) 日本語の名前2.lzh\tISH追加"}));
            QCOMPARE(answerer.seen().at(1).title, QStringLiteral("ファイル名の変更"));
            QVERIFY2(answerer.seen().at(1).text.endsWith(
                         paths.at(1) + QStringLiteral(" を 日本語~1.LZH としてISHファイルに入れました")),
                     qPrintable(answerer.seen().at(1).text));
            QCOMPARE(answerer.seen().at(2).text, closingText(m_root + QStringLiteral("/d/")));
        }

        const QString out = m_root + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        control<QRadioButton>(*window, QStringLiteral("optSyori(1)"))->click();
        control<QLineEdit>(*window, QStringLiteral("txtInputFile"))
            ->setText(m_root + QStringLiteral("/d/日本語の名前1.ish"));
        control<QLineEdit>(*window, QStringLiteral("txtOutputFolder"))->setText(out);
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdExcute")), Qt::LeftButton);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("正常終了"));
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("日本語~1.LZH"), QStringLiteral("日本語の.LZH")}));
        QCOMPARE(inputs::readFile(out + QStringLiteral("/日本語の.LZH")), m_bytes.value(paths.at(0)));
        QCOMPARE(inputs::readFile(out + QStringLiteral("/日本語~1.LZH")), m_bytes.value(paths.at(1)));
    }

    void declinedPlanRunsNothing()
    {
        const QStringList paths = makeFiles({"a:d/a.lzh", "a:d/b.lzh", "i:d/x.ish=c.lzh"});
        FakeIsh32 log;
        log.passThrough();
        auto window = guitest::shownWindow(log);
        log.clearCalls();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::No);

        QVERIFY(inputs::dropFiles(window.get(), paths));

        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(log.calls().size(), paths.size());
        QCOMPARE(log.listedFiles(), paths);
        QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/d/a.ish")));
        QVERIFY(findInsensitive(m_root + QStringLiteral("/d"), QStringLiteral("c.lzh")).isEmpty());
    }

    void aFailingFileLetsTheRestRun()
    {
        // A folder cannot be encoded: the library refuses it, the batch reports that and goes on.
        const QStringList paths = makeFiles({"a:d/a.lzh", "a:d/c.lzh"});
        const QString folder = m_root + QStringLiteral("/d/sub");
        QVERIFY(QDir().mkpath(folder));
        FakeIsh32 log;
        log.passThrough();
        auto window = guitest::shownWindow(log);
        log.clearCalls();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Yes);
        answerer.press(QMessageBox::Ok);
        answerer.press(QMessageBox::Ok);

        QVERIFY(inputs::dropFiles(window.get(), {paths.at(0), folder, paths.at(1)}));

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 3);
        QCOMPARE(answerer.seen().at(0).text,
                 planText({"(1) a.lzh\tISH作成(a.ish)", "(2) sub\tISH追加", "(3) c.lzh\tISH追加"}));
        QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Error Or Warning"));
        QVERIFY(
            answerer.seen().at(1).text.startsWith(QStringLiteral("ＩＳＨファイルの作成が正常に終了していません。")));
        QCOMPARE(answerer.seen().at(2).text, closingText(m_root + QStringLiteral("/d/")));
        QCOMPARE(log.commandLines().size(), 3);
        QList<QByteArray> both{m_bytes.value(paths.at(0)), m_bytes.value(paths.at(1))};
        std::sort(both.begin(), both.end());
        QCOMPARE(contentsOf(m_root + QStringLiteral("/d/a.ish"), m_root), both);
    }

    void aDropWithoutLocalFilesDoesNothing()
    {
        FakeIsh32 log;
        log.passThrough();
        auto window = guitest::shownWindow(log);
        log.clearCalls();
        ModalAnswerer answerer;
        QVERIFY(!inputs::dropUrls(window.get(), {QUrl(QStringLiteral("https://example.org/a.lzh"))}));
        guitest::settle();
        QCOMPARE(answerer.seen().size(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(log.calls(), QStringList());
    }
};

QTEST_MAIN(DropTest)
#include "tst_drop.moc"
