#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "app/frmMain.h"
#include "platform/Locale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstring>

// The second instance runs in a child process of this test: it answers its own message box,
// prints what the box said and must then end at once.
static int runSecondInstance(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::useUtf8Locale();
    ModalAnswerer answerer;
    answerer.handle([](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        std::printf("text=%s\ntitle=%s\nicon=%d\nbuttons=%d\n", qPrintable(box->text()), qPrintable(box->windowTitle()),
                    int(box->icon()), int(box->standardButtons()));
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
    });
    frmMain window;
    window.show();
    // Reaching this line means the second start did not end.
    std::puts("still running");
    return 3;
}

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void secondStartIsRefusedAndLeavesTheFirstAlone()
    {
        platform::useUtf8Locale();
        frmMain first;
        QVERIFY(guitest::showExposed(first));
        QFile temp(first.tempFile());
        QVERIFY(temp.open(QIODevice::WriteOnly));
        temp.write("kept");
        temp.close();

        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second-instance")});
        QVERIFY(second.waitForFinished(20000));
        const QString out = QString::fromUtf8(second.readAllStandardOutput());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("text=Fumibako は起動しています。\n")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("title=起動中\n")));
        QVERIFY(out.contains(QStringLiteral("icon=%1\n").arg(int(QMessageBox::Information))));
        QVERIFY(out.contains(QStringLiteral("buttons=%1\n").arg(int(QMessageBox::Ok))));
        QVERIFY(!out.contains(QStringLiteral("still running")));

        QVERIFY(first.isVisible());
        QVERIFY(QFile::exists(first.tempFile()));
        first.close();
        QVERIFY(!QFile::exists(first.tempFile()));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--second-instance") == 0)
        return runSecondInstance(argc, argv);
    QApplication app(argc, argv);
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
