#include "app/Globals.h"
#include "inputs/DropBatch.h"

#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

// The plan of a drop batch, without a window or a library: which file creates the new ish file,
// which are appended to it and which are restored, the summary the user confirms, and the command
// of each file.
class DropBatchTest : public QObject
{
    Q_OBJECT

private:
    static QString kindsOf(const DropBatch &batch)
    {
        QString letters;
        for (const BatchKind kind : batch.kinds)
            letters += kind == BatchKind::Create ? u'C' : kind == BatchKind::Append ? u'A' : u'R';
        return letters;
    }

    // The summary's lines as the confirmation shows them, each after a line break.
    static QString lines(const QStringList &entries)
    {
        QString text;
        for (const QString &entry : entries)
            text += QStringLiteral("\r\n") + entry;
        return text;
    }

private slots:
    void plan_data()
    {
        // The dropped files in order; "i:" marks one in which the list query finds ish data.
        QTest::addColumn<QStringList>("drop");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("createTarget");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<QStringList>("commands");

        QTest::newRow("two archives and an ish file")
            << QStringList{u"/d/a.lzh"_s, u"/d/b.lzh"_s, u"i:/d/x.ish"_s} << u"CAR"_s << u"/d/a.ish"_s << u"/d/"_s
            << QStringList{u"(1) a.lzh\tISH作成(a.ish)"_s, u"(2) b.lzh\tISH追加"_s, u"(3) x.ish\tISHから復元"_s}
            << QStringList{u"/d/a.lzh /f=/d/ /n /m /s7"_s, u"/d/b.lzh /f=/d/ /n /m /s7 /YA /d/a.ish"_s,
                           u"/d/x.ish /f=/d/ /q"_s};
        QTest::newRow("one archive") << QStringList{u"/d/a.lzh"_s} << u"C"_s << u"/d/a.ish"_s << u"/d/"_s
                                     << QStringList{u"(1) a.lzh\tISH作成(a.ish)"_s}
                                     << QStringList{u"/d/a.lzh /f=/d/ /n /m /s7"_s};
        QTest::newRow("an ish file first")
            << QStringList{u"i:/d/x.ish"_s, u"/d/b.lzh"_s, u"/d/c.lzh"_s} << u"RCA"_s << u"/d/b.ish"_s << u"/d/"_s
            << QStringList{u"(1) x.ish\tISHから復元"_s, u"(2) b.lzh\tISH作成(b.ish)"_s, u"(3) c.lzh\tISH追加"_s}
            << QStringList{u"/d/x.ish /f=/d/ /q"_s, u"/d/b.lzh /f=/d/ /n /m /s7"_s,
                           u"/d/c.lzh /f=/d/ /n /m /s7 /YA /d/b.ish"_s};
        QTest::newRow("ish files alone") << QStringList{u"i:/d/x.ish"_s, u"i:/d/y.ish"_s} << u"RR"_s << QString()
                                         << u"/d/"_s
                                         << QStringList{u"(1) x.ish\tISHから復元"_s, u"(2) y.ish\tISHから復元"_s}
                                         << QStringList{u"/d/x.ish /f=/d/ /q"_s, u"/d/y.ish /f=/d/ /q"_s};
        // Every command writes into the last file's folder; the appended-to file stays beside the first.
        QTest::newRow("several folders") << QStringList{u"/p/a.lzh"_s, u"/q/b.lzh"_s, u"i:/r/x.ish"_s} << u"CAR"_s
                                         << u"/p/a.ish"_s << u"/r/"_s
                                         << QStringList{u"(1) a.lzh\tISH作成(a.ish)"_s, u"(2) b.lzh\tISH追加"_s,
                                                        u"(3) x.ish\tISHから復元"_s}
                                         << QStringList{u"/p/a.lzh /f=/r/ /n /m /s7"_s,
                                                        u"/q/b.lzh /f=/r/ /n /m /s7 /YA /p/a.ish"_s,
                                                        u"/r/x.ish /f=/r/ /q"_s};
        QTest::newRow("one stem, two files")
            << QStringList{u"/d/a.lzh"_s, u"/d/a.txt"_s} << u"CA"_s << u"/d/a.ish"_s << u"/d/"_s
            << QStringList{u"(1) a.lzh\tISH作成(a.ish)"_s, u"(2) a.txt\tISH追加"_s}
            << QStringList{u"/d/a.lzh /f=/d/ /n /m /s7"_s, u"/d/a.txt /f=/d/ /n /m /s7 /YA /d/a.ish"_s};
        // An ish file the library cannot list is encoded like any other file, whatever its name.
        QTest::newRow("an unlisted ish file is encoded")
            << QStringList{u"/d/x.ish"_s} << u"C"_s << u"/d/x.ish"_s << u"/d/"_s
            << QStringList{u"(1) x.ish\tISH作成(x.ish)"_s} << QStringList{u"/d/x.ish /f=/d/ /n /m /s7"_s};
        QTest::newRow("a bare name has no folder")
            << QStringList{u"/d/a.lzh"_s, u"b.lzh"_s} << u"CA"_s << u"/d/a.ish"_s << QString()
            << QStringList{u"(1) a.lzh\tISH作成(a.ish)"_s, u"(2) b.lzh\tISH追加"_s}
            << QStringList{u"/d/a.lzh /n /m /s7"_s, u"b.lzh /n /m /s7 /YA /d/a.ish"_s};
        // A path holding spaces, a switch or a double quote stays one argument.
        QTest::newRow("spaces, switches and quotes in paths")
            << QStringList{u"/my d /n/a b.lzh"_s, u"i:/my d /n/x\"y.ish"_s} << u"CR"_s << u"/my d /n/a b.ish"_s
            << u"/my d /n/"_s << QStringList{u"(1) a b.lzh\tISH作成(a b.ish)"_s, u"(2) x\"y.ish\tISHから復元"_s}
            << QStringList{u"\"/my d /n/a b.lzh\" /f=\"/my d /n/\" /n /m /s7"_s,
                           u"\"/my d /n/x\"\"y.ish\" /f=\"/my d /n/\" /q"_s};
        QTest::newRow("Japanese names") << QStringList{u"/資料/写真.lzh"_s, u"i:/資料/文書.ish"_s} << u"CR"_s
                                        << u"/資料/写真.ish"_s << u"/資料/"_s
                                        << QStringList{u"(1) 写真.lzh\tISH作成(写真.ish)"_s,
                                                       u"(2) 文書.ish\tISHから復元"_s}
                                        << QStringList{u"/資料/写真.lzh /f=/資料/ /n /m /s7"_s,
                                                       u"/資料/文書.ish /f=/資料/ /q"_s};
    }

    void plan()
    {
        QFETCH(QStringList, drop);
        QFETCH(QString, kinds);
        QFETCH(QString, createTarget);
        QFETCH(QString, outputFolder);
        QFETCH(QStringList, summary);
        QFETCH(QStringList, commands);
        QStringList files;
        std::vector<bool> holdsIsh;
        for (const QString &entry : drop) {
            holdsIsh.push_back(entry.startsWith(u"i:"_s));
            files.append(holdsIsh.back() ? entry.mid(2) : entry);
        }

        const DropBatch batch = planDropBatch(files, holdsIsh, SwitchTables::standard());
        QCOMPARE(kindsOf(batch), kinds);
        QCOMPARE(batch.createTarget, createTarget);
        QCOMPARE(batch.outputFolder, outputFolder);
        QCOMPARE(batch.summary, lines(summary));
        QCOMPARE(batch.commands, commands);
    }

    // Numbers run on past 9 without padding.
    void entriesAreNumberedFromOne()
    {
        QStringList files;
        for (int i = 0; i < 11; ++i)
            files.append(QStringLiteral("/d/%1.ish").arg(i));
        const DropBatch batch = planDropBatch(files, std::vector<bool>(11, true), SwitchTables::standard());
        QVERIFY(batch.summary.startsWith(u"\r\n(1) 0.ish\t"_s));
        QVERIFY(batch.summary.endsWith(u"\r\n(11) 10.ish\tISHから復元"_s));
    }

    // The batch's switches are fixed: another table of switches shows where each comes from.
    void theSwitchesComeFromTheTables()
    {
        SwitchTables switches = SwitchTables::standard();
        switches.os[0] = u" /OS0"_s;
        switches.mode[1] = u" /MODE1"_s;
        switches.same[2] = u" /SAME2"_s;
        const DropBatch batch = planDropBatch({u"/d/a.lzh"_s, u"/d/x.ish"_s}, {false, true}, switches);
        QCOMPARE(batch.commands, (QStringList{u"/d/a.lzh /f=/d/ /n /OS0 /MODE1"_s, u"/d/x.ish /f=/d/ /SAME2"_s}));
    }

    void anEmptyDropPlansNothing()
    {
        const DropBatch batch = planDropBatch({}, {}, SwitchTables::standard());
        QVERIFY(batch.kinds.empty());
        QVERIFY(batch.summary.isEmpty());
        QVERIFY(batch.outputFolder.isEmpty());
        QVERIFY(batch.commands.isEmpty());
    }
};

QTEST_APPLESS_MAIN(DropBatchTest)
#include "tst_dropbatch.moc"
