#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>

// Sets the answers of the stand-in libish32.so (fakeish32.cpp) and reads what it was called with.
// One at a time per process: it points FAKEISH32_DIR at a fresh folder of its own.
class FakeIsh32
{
public:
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
            text += "0x" + QByteArray::number(result, 16) + '\n';
        write("results", text);
    }
    void setListResult(std::uint16_t result) { write("listresult", "0x" + QByteArray::number(result, 16)); }
    // The result for one file (its whole path or its name), ahead of setListResult's.
    void addListResultFor(const QString &file, std::uint16_t result)
    {
        m_listResults += "0x" + QByteArray::number(result, 16) + '\t' + QFile::encodeName(file) + '\n';
        write("listresults", m_listResults);
    }
    void setList(const QByteArray &list) { write("list", list); }
    void setRewrite(const QByteArray &text) { write("rewrite", text); }

    // Each call as the library logged it, one entry per call, fields separated by tabs.
    QStringList calls() const
    {
        QFile log(m_folder.filePath(QStringLiteral("calls.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList result = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        result.removeLast();
        return result;
    }
    // The command lines that Ish received, in order.
    QStringList commandLines() const { return fields(QStringLiteral("Ish"), 3, true); }
    // What Ish saw as the mouse pointer: "wait" for the hourglass, "none" for the default.
    QStringList cursors() const { return fields(QStringLiteral("Ish"), 2, false); }
    QStringList windows() const { return fields(QStringLiteral("Ish"), 1, false); }
    void clearCalls() { QFile::remove(m_folder.filePath(QStringLiteral("calls.log"))); }

    QString folder() const { return m_folder.path(); }

private:
    void write(const char *name, const QByteArray &text)
    {
        QFile file(m_folder.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("FakeIsh32: cannot write %s", name);
    }

    // Field `index` of each call of `function`; with `rest`, everything from it on (a command line
    // may hold tabs).
    QStringList fields(const QString &function, int index, bool rest) const
    {
        QStringList result;
        for (const QString &call : calls()) {
            const QStringList parts = call.split(QLatin1Char('\t'));
            if (parts.front() == function)
                result.append(rest ? parts.mid(index).join(QLatin1Char('\t')) : parts.value(index));
        }
        return result;
    }

    QTemporaryDir m_folder;
    QByteArray m_listResults;
};
