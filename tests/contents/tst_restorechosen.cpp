#include "ContentsWindow.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

using namespace contents;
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

    QString at(const QString &name) const { return m_dir.filePath(name); }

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
        control<QLineEdit>(*window, QStringLiteral("txtOutputFolder"))->setText(out);
        answerer.press(QMessageBox::Yes); // make the output folder
        answerer.press(QMessageBox::Ok);  // the success message
        QTest::mouseClick(control<QPushButton>(*window, QStringLiteral("cmdExcute")), Qt::LeftButton);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().back().title, QStringLiteral("正常終了"));
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("A.BIN"), QStringLiteral("C.TXT")}));
        QCOMPARE(readFile(out + QStringLiteral("/A.BIN")), m_originals.value(QStringLiteral("A.BIN")));
        QCOMPARE(readFile(out + QStringLiteral("/C.TXT")), m_originals.value(QStringLiteral("C.TXT")));
    }
};

QTEST_MAIN(RestoreChosenTest)
#include "tst_restorechosen.moc"
