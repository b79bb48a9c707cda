#include "ContentsWindow.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

using namespace contents;
using namespace Qt::StringLiterals;
using namespace guitest;

// From end to end with the real library: an ish file of three archives made by the ish command,
// its list in the window, two of them chosen and restored.
class RestoreChosenTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_ish;
    QMap<QString, QByteArray> m_originals;
    QString m_hostileIsh;

    QString at(const QString &name) const { return m_dir.filePath(name); }

    // Appends the file `name` holding `bytes` to the ish file `ish` with the ish command. Each file is
    // encoded from a folder of its own, so that a name holding wildcards stands for itself alone.
    static bool appendTo(const QString &ish, const QString &folder, const QString &name, const QByteArray &bytes)
    {
        if (!QDir().mkpath(folder) || !writeFile(folder + u'/' + name, bytes))
            return false;
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral(ISH_COMMAND), {name, QStringLiteral("/u"), QStringLiteral("/YA"), ish});
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // Restores into the new folder `out`, answering the question to make it and the report.
    static void executeInto(frmMain &window, ModalAnswerer &answerer, const QString &out)
    {
        control<QLineEdit>(window, QStringLiteral("txtOutputFolder"))->setText(out);
        answerer.press(QMessageBox::Yes); // make the output folder
        answerer.press(QMessageBox::Ok);  // the success message
        QTest::mouseClick(control<QPushButton>(window, QStringLiteral("cmdExcute")), Qt::LeftButton);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
    }

    // Names a sender may choose so that one of them, chosen in the list, would restore others too: a
    // semicolon, wildcards, a C1 control the list shows as '?', a name that differs from another in case.
    static QStringList hostileNames()
    {
        return {QStringLiteral("notes"), QStringLiteral("notes;*"), QStringLiteral("*.txt"),
                QStringLiteral("a.txt"), QStringLiteral("b.txt"),   QStringLiteral("x\u0085y"),
                QStringLiteral("xzy"),   QStringLiteral("READ.ME"), QStringLiteral("read.me")};
    }

private slots:
    void initTestCase()
    {
        platform::useUtf8Locale();
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("src")));
        quint32 seed = 6;
        const QList<QPair<QString, int>> files{
            {QStringLiteral("A.BIN"), 3000}, {QStringLiteral("B.DAT"), 7000}, {QStringLiteral("C.TXT"), 500}};
        m_ish = at(QStringLiteral("src/ALL.ISH"));
        for (const auto &[name, size] : files) {
            const QByteArray bytes = testfiles::qt::randomBytes(seed++, size);
            QVERIFY(writeFile(at(QStringLiteral("src/") + name), bytes));
            m_originals.insert(name, bytes);
            QProcess ish;
            ish.setWorkingDirectory(at(QStringLiteral("src")));
            ish.start(QStringLiteral(ISH_COMMAND), {name, QStringLiteral("/YA"), m_ish});
            QVERIFY(ish.waitForFinished(30000));
            QVERIFY2(ish.exitStatus() == QProcess::NormalExit && ish.exitCode() == 0,
                     ish.readAllStandardError().constData());
        }
        m_hostileIsh = at(QStringLiteral("hostile.ish"));
        const QStringList names = hostileNames();
        for (qsizetype i = 0; i < names.size(); ++i)
            QVERIFY2(appendTo(m_hostileIsh, at(u"hostile/"_s + QString::number(i)), names[i], names[i].toUtf8()),
                     qPrintable(names[i]));
    }

    void theListWindowShowsTheLibrarysList()
    {
        auto window = shownWindow(true);
        ModalAnswerer answerer;
        enterTarget(*window, m_ish);
        QCOMPARE(window->lastInputFile(1), m_ish);

        QStringList lines;
        answerer.handle([&lines](QWidget *dialog) {
            lines = control<QPlainTextEdit>(*dialog, QStringLiteral("txtDetail"))->toPlainText().split(u'\n');
            qobject_cast<QDialog *>(dialog)->reject();
        });
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdIshView")), Qt::LeftButton);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QVERIFY(lines.size() > 14);
        for (const QString &line : std::as_const(lines))
            QVERIFY2(line.startsWith(u' '), qPrintable(line));
        QCOMPARE(lines[8], QStringLiteral(" A.BIN"));
        QCOMPARE(lines[10], QStringLiteral(" B.DAT"));
        QCOMPARE(lines[12], QStringLiteral(" C.TXT"));
    }

    void twoOfThreeChosenInTheListAreRestored()
    {
        auto window = shownWindow(true);
        ModalAnswerer answerer;
        enterTarget(*window, m_ish);
        QCOMPARE(answerer.seen().size(), 0);
        control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->setChecked(true);
        auto *list = control<QListWidget>(*window, QStringLiteral("lstDecodeFile"));
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("A.BIN"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("B.DAT"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("C.TXT"));

        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(0)).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(2)).center());
        QCOMPARE(control<QLineEdit>(*window, QStringLiteral("txtDecodeFile"))->text(), QStringLiteral("A.BIN;C.TXT"));

        const QString out = at(QStringLiteral("chosen"));
        executeInto(*window, answerer, out);
        QCOMPARE(answerer.seen().back().title, QStringLiteral("正常終了"));
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("A.BIN"), QStringLiteral("C.TXT")}));
        QCOMPARE(readFile(out + QStringLiteral("/A.BIN")), m_originals.value(QStringLiteral("A.BIN")));
        QCOMPARE(readFile(out + QStringLiteral("/C.TXT")), m_originals.value(QStringLiteral("C.TXT")));
    }

    void aChosenNameRestoresThatFileAlone_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QString>("restored");
        QTest::newRow("semicolon") << u"notes;*"_s << u"\"notes;*\""_s << u"notes;*"_s;
        QTest::newRow("wildcard") << u"*.txt"_s << u"\"*.txt\""_s << u"*.txt"_s;
        QTest::newRow("control shown as ?") << u"x?y"_s << u"\"x?y\""_s << u"x\u0085y"_s;
        QTest::newRow("case") << u"read.me"_s << u"\"read.me\""_s << u"read.me"_s;
        QTest::newRow("plain") << u"notes"_s << u"notes"_s << u"notes"_s;
    }

    void aChosenNameRestoresThatFileAlone()
    {
        QFETCH(QString, listed);
        QFETCH(QString, patterns);
        QFETCH(QString, restored);
        auto window = shownWindow(true);
        ModalAnswerer answerer;
        enterTarget(*window, m_hostileIsh);
        control<QCheckBox>(*window, QStringLiteral("chkDecodeFile"))->setChecked(true);
        auto *list = control<QListWidget>(*window, QStringLiteral("lstDecodeFile"));
        QCOMPARE(list->count(), hostileNames().size());
        const QList<QListWidgetItem *> items = list->findItems(listed, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(items.front()).center());
        QCOMPARE(control<QLineEdit>(*window, QStringLiteral("txtDecodeFile"))->text(), patterns);

        const QString out = at(u"hostile-out/"_s + QTest::currentDataTag());
        executeInto(*window, answerer, out);
        QCOMPARE(answerer.seen().back().title, QStringLiteral("正常終了"));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{restored});
        QCOMPARE(readFile(out + u'/' + restored), restored.toUtf8());
    }
};

QTEST_MAIN(RestoreChosenTest)
#include "tst_restorechosen.moc"
