#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>

// Sets the answers of the stand-in libish32.so (fakeish32.cpp) and reads what it was called with.
// One at a time per process: it points FAKEISH32_DIR at a fresh folder of its own.
class FakeIsh32
{
public:
    // One IshFileList call: the file asked about, the size given, how many spaces the buffer began
    // with, and the override cursor's shape during the call (-1 for none).
    struct ListCall
    {
        QString file;
        int size = 0;
        int spaces = 0;
        int cursor = -1;
    };

    FakeIsh32() { qputenv("FAKEISH32_DIR", QFile::encodeName(m_folder.path())); }
    ~FakeIsh32() { qunsetenv("FAKEISH32_DIR"); }
    FakeIsh32(const FakeIsh32 &) = delete;
    FakeIsh32 &operator=(const FakeIsh32 &) = delete;

    void setVersion(int version) { write("version", QByteArray::number(version)); }
    void setRunning(int running) { write("running", QByteArray::number(running)); }
    // One result per Ish call, in order; the last one repeats.
    void setResults(const QList<std::uint16_t> &results)
    {
        QByteArray text;
        for (const std::uint16_t result : results)
            text += hex(result) + '\n';
        write("results", text);
    }
    void setListResult(std::uint16_t result) { write("listresult", hex(result)); }
    // The result for one file (its whole path or its name), ahead of setListResult's.
    void addListResultFor(const QString &file, std::uint16_t result)
    {
        m_listResults += hex(result) + '\t' + QFile::encodeName(file) + '\n';
        write("listresults", m_listResults);
    }
    void setList(const QByteArray &list) { write("list", list); }
    void setRewrite(const QByteArray &text) { write("rewrite", text); }
    // IshFileList answers from the file it is asked about: see listedBy() and answeringCode().
    void answerByFile() { write("byfile", QByteArray()); }
    // Every call goes on to the library at this path and comes back with its answer; still recorded.
    void passThroughTo(const QString &library) { write("real", QFile::encodeName(library)); }

    // The content of a file that answerByFile lists with `list`, and of one that answers `code`.
    static QByteArray listedBy(const QByteArray &list) { return "#list\n" + list; }
    static QByteArray answeringCode(std::uint16_t code) { return "#code " + hex(code) + '\n'; }

    // Each call in order: the function's name, then for Ish its window and command line, for
    // IshFileList its size and file, separated by tabs.
    QStringList calls() const
    {
        QStringList result;
        for (const QStringList &call : records()) {
            const bool withArguments = call[0] == QLatin1String("Ish") || call[0] == QLatin1String("IshFileList");
            result.append(withArguments ? QStringList{call[0], call[2], call[4]}.join(u'\t') : call[0]);
        }
        return result;
    }
    // The command lines that Ish received, in order.
    QStringList commandLines() const { return field(QStringLiteral("Ish"), 4); }
    // What Ish saw as the mouse pointer: "wait" for the hourglass, "none" for the default.
    QStringList cursors() const
    {
        QStringList result;
        for (const QString &shape : field(QStringLiteral("Ish"), 1)) {
            const int value = shape.toInt();
            result.append(value == -1               ? QStringLiteral("none")
                          : value == Qt::WaitCursor ? QStringLiteral("wait")
                                                    : shape);
        }
        return result;
    }
    QStringList windows() const { return field(QStringLiteral("Ish"), 2); }
    // The files that IshFileList was asked about, in order.
    QStringList listedFiles() const { return field(QStringLiteral("IshFileList"), 4); }
    // The file of the last IshFileList call; empty before the first.
    QString lastListedFile() const
    {
        const QStringList files = listedFiles();
        return files.isEmpty() ? QString() : files.last();
    }
    QList<ListCall> listCalls() const
    {
        QList<ListCall> result;
        for (const QStringList &call : records()) {
            if (call[0] == QLatin1String("IshFileList"))
                result.append({call[4], call[2].toInt(), call[3].toInt(), call[1].toInt()});
        }
        return result;
    }
    void clearCalls() { QFile::remove(m_folder.filePath(QStringLiteral("calls.log"))); }

private:
    static QByteArray hex(std::uint16_t value) { return "0x" + QByteArray::number(value, 16); }

    void write(const char *name, const QByteArray &text)
    {
        QFile file(m_folder.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("FakeIsh32: cannot write %s", name);
    }

    // The five fields of each logged call; the last one may itself hold tabs.
    QList<QStringList> records() const
    {
        QFile log(m_folder.filePath(QStringLiteral("calls.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> result;
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            QStringList parts = line.split(u'\t');
            if (parts.size() < 5)
                qFatal("FakeIsh32: a call without its fields: %s", qPrintable(line));
            result.append(parts.mid(0, 4) << parts.mid(4).join(u'\t'));
        }
        return result;
    }

    QStringList field(const QString &function, int index) const
    {
        QStringList result;
        for (const QStringList &call : records()) {
            if (call[0] == function)
                result.append(call[index]);
        }
        return result;
    }

    QTemporaryDir m_folder;
    QByteArray m_listResults;

#ifdef FAKEISH32_REAL_LIBRARY
public:
    // The real library of this build (a test made with fakeish32_add_test ... PASS_THROUGH).
    void passThrough()
    {
        passThroughTo(QStringLiteral(FAKEISH32_REAL_LIBRARY));
    }
#endif
};
