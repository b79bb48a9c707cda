#include "FakeIsh32.h"
#include "InputsFixture.h"
#include "MainWindowFixture.h"
#include "ModalAnswerer.h"
#include "platform/Locale.h"

#include <QLineEdit>
#include <QTemporaryDir>

// One archive in a folder of its own, which the stand-in library takes for a file without ish data.
struct OneArchive
{
    OneArchive()
    {
        written = inputs::writeFile(path, "archive");
        library.setListResult(0x8019);
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("a.lzh"));
    bool written = false;
    mutable FakeIsh32 library;
};

// How the batch meets a library that refuses, is busy or fails, through a stand-in whose answers
// the test sets: every dropped file is an archive to it.
class DropLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::useUtf8Locale(); }

    void libraryAnswers_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("running");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("runs");

        const QString plan = QStringLiteral("ドラッグされたファイルに以下の処理を行います。");
        const QString closing = QStringLiteral("ドラッグファイルの処理が正常に終了しました。");
        QTest::newRow("all run quietly") << 36 << 0 << QList<int>{0} << QList<int>{QMessageBox::Yes, QMessageBox::Ok}
                                         << QStringList{plan, closing} << 3;
        QTest::newRow("version declined")
            << 35 << 0 << QList<int>{0} << QList<int>{QMessageBox::Yes, QMessageBox::No}
            << QStringList{plan, QStringLiteral("ISH32.DLLのバージョンがちがいます。")} << 0;
        QTest::newRow("library busy") << 36 << 1 << QList<int>{0} << QList<int>{QMessageBox::Yes, QMessageBox::Ok}
                                      << QStringList{plan, QStringLiteral("現在ISH32.DLLは、他で使用中です。")} << 0;
        QTest::newRow("a failed file, then the rest")
            << 36 << 0 << QList<int>{0, 0x8019, 0} << QList<int>{QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok}
            << QStringList{plan, QStringLiteral("ＩＳＨファイルの作成が正常に終了していません。"), closing} << 3;
        QTest::newRow("a result without a message ends the batch")
            << 36 << 0 << QList<int>{0, 0x0001} << QList<int>{QMessageBox::Yes, QMessageBox::Ok}
            << QStringList{plan, QStringLiteral("ISH32.DLL へのアクセスに失敗しました。")} << 2;
    }
    void libraryAnswers()
    {
        QFETCH(int, version);
        QFETCH(int, running);
        QFETCH(QList<int>, results);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, boxes);
        QFETCH(int, runs);
        QTemporaryDir dir;
        QStringList paths;
        for (const char *name : {"a.lzh", "b.lzh", "c.lzh"}) {
            paths.append(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(inputs::writeFile(paths.last(), "archive"));
        }
        FakeIsh32 library;
        library.setVersion(version);
        library.setRunning(running);
        library.setListResult(0x8019);
        QList<std::uint16_t> codes;
        for (int result : results)
            codes.append(std::uint16_t(result));
        library.setResults(codes);
        auto window = guitest::shownWindow(library);
        ModalAnswerer answerer;
        for (int answer : answers)
            answerer.press(QMessageBox::StandardButton(answer));

        QVERIFY(inputs::dropFiles(window.get(), paths));

        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), boxes.size());
        for (int i = 0; i < boxes.size(); ++i)
            QVERIFY2(answerer.seen().at(i).text.startsWith(boxes.at(i)), qPrintable(answerer.seen().at(i).text));
        const QStringList commands = library.commandLines();
        QCOMPARE(commands.size(), runs);
        for (int i = 0; i < runs; ++i)
            QVERIFY(commands.at(i).startsWith(paths.at(i) + QStringLiteral(" /f=")));
    }

    // A drop is taken as a copy whatever the source proposes: a move would let a file manager
    // delete the files it dropped. A source that allows only a move is refused.
    void aDropIsTakenAsACopy_data()
    {
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("proposed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("copy offered") << int(Qt::CopyAction) << int(Qt::NoModifier) << int(Qt::CopyAction) << true;
        QTest::newRow("move proposed with Shift")
            << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::ShiftModifier) << int(Qt::MoveAction) << true;
        QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::NoModifier) << int(Qt::MoveAction) << false;
    }

    void aDropIsTakenAsACopy()
    {
        QFETCH(int, actions);
        QFETCH(int, modifiers);
        QFETCH(int, proposed);
        QFETCH(bool, taken);
        const OneArchive archive;
        QVERIFY(archive.written);
        const QString &path = archive.path;
        auto window = guitest::shownWindow(archive.library);
        ModalAnswerer answerer;
        answerer.press(QMessageBox::No);

        const inputs::DropOutcome outcome = inputs::dragAndDrop(
            window.get(), inputs::fileUrls({path}), Qt::DropActions(actions), Qt::KeyboardModifiers(modifiers));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(int(outcome.proposed), proposed);
        QCOMPARE(outcome.dragTaken, taken);
        QCOMPARE(outcome.dropTaken, taken);
        if (taken) {
            QCOMPARE(outcome.dragAction, Qt::CopyAction);
            QCOMPARE(outcome.dropAction, Qt::CopyAction);
        }
        QCOMPARE(answerer.seen().size(), taken ? 1 : 0);
        QVERIFY(QFile::exists(path));
    }

    // The file manager's drag ends with the drop event; the batch and its boxes come after it.
    void theBatchRunsAfterTheDropEvent()
    {
        const OneArchive archive;
        QVERIFY(archive.written);
        const QString &path = archive.path;
        FakeIsh32 &library = archive.library;
        auto window = guitest::shownWindow(library);
        library.clearCalls();
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Yes);
        answerer.press(QMessageBox::Ok);

        QVERIFY(inputs::dragAndDrop(window.get(), inputs::fileUrls({path})).dropTaken);
        QVERIFY(answerer.seen().isEmpty());
        QVERIFY(library.calls().isEmpty());

        QTRY_COMPARE(answerer.seen().size(), 2);
        QVERIFY(
            answerer.seen().at(0).text.startsWith(QStringLiteral("ドラッグされたファイルに以下の処理を行います。")));
        QCOMPARE(answerer.seen().at(1).title, QStringLiteral("正常終了"));
        QCOMPARE(library.commandLines().size(), 1);
        QCOMPARE(answerer.unexpected(), 0);
    }

    // A file manager offers the path as text too; the target box must not take it as typing.
    void dropOnATextBoxGoesToTheWindow()
    {
        const OneArchive archive;
        QVERIFY(archive.written);
        const QString &path = archive.path;
        FakeIsh32 &library = archive.library;
        auto window = guitest::shownWindow(library);
        auto *box = window->findChild<QLineEdit *>(QStringLiteral("txtInputFile"));
        ModalAnswerer answerer;
        answerer.press(QMessageBox::No);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        data.setText(path);
        const QPoint inside(box->width() / 2, box->height() / 2);
        QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        QCoreApplication::sendPostedEvents();

        QCOMPARE(box->text(), QString());
        QCOMPARE(answerer.seen().size(), 1);
        QVERIFY(
            answerer.seen().front().text.startsWith(QStringLiteral("ドラッグされたファイルに以下の処理を行います。")));
        QVERIFY(library.commandLines().isEmpty());
    }
};

QTEST_MAIN(DropLibraryTest)
#include "tst_droplibrary.moc"
