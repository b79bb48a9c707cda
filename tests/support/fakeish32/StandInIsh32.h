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
class StandInIsh32
{
public:
    StandInIsh32() { qputenv("FAKEISH32_DIR", QFile::encodeName(m_folder.path())); }
    ~StandInIsh32() { qunsetenv("FAKEISH32_DIR"); }
    StandInIsh32(const StandInIsh32 &) = delete;
    StandInIsh32 &operator=(const StandInIsh32 &) = delete;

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
    // Each call in order: the function's name, then for Ish its window and command line, for
    // IshFileList its size and file, separated by tabs.
    QStringList calls() const
    {
        QStringList result;
        for (const QStringList &call : records()) {
            const bool withArguments = call[0] == QLatin1String("Ish") || call[0] == QLatin1String("IshFileList");
            result.append(withArguments ? QStringList{call[0], call[1], call[2]}.join(u'\t') : call[0]);
        }
        return result;
    }
    // The command lines that Ish received, in order.
    QStringList commandLines() const { return field(QStringLiteral("Ish"), 2); }
    QStringList windows() const { return field(QStringLiteral("Ish"), 1); }
    void clearCalls() { QFile::remove(m_folder.filePath(QStringLiteral("calls.log"))); }

private:
    static QByteArray hex(std::uint16_t value) { return "0x" + QByteArray::number(value, 16); }

    void write(const char *name, const QByteArray &text)
    {
        QFile file(m_folder.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("StandInIsh32: cannot write %s", name);
    }

    // The three fields of each logged call; the last one may itself hold tabs.
    QList<QStringList> records() const
    {
        QFile log(m_folder.filePath(QStringLiteral("calls.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> result;
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            QStringList parts = line.split(u'\t');
            if (parts.size() < 3)
                qFatal("StandInIsh32: a call without its fields: %s", qPrintable(line));
            result.append(parts.mid(0, 2) << parts.mid(2).join(u'\t'));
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
};
