#pragma once

// A library for the window that answers as a test sets it and records every call, handed to the
// window in-process (guitest::shownWindow(library)). Header only; the test links fumibako_gui.

#include "ish/basFumiba.h"
#include "platform/RuntimeError.h"

#include <QByteArray>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

class FakeIsh32 final : public Ish32
{
public:
    // One fileList call: the file asked about, the size given, how many spaces the buffer began
    // with, and the override cursor's shape during the call (-1 for none).
    struct ListCall
    {
        QString file;
        int size = 0;
        int spaces = 0;
        int cursor = -1;
    };

    void setVersion(int version) { m_version = std::int16_t(version); }
    void setRunning(int running) { m_running = std::int16_t(running) != 0; }
    // One result per run, in order; the last one repeats (0 before any is set).
    void setResults(const QList<std::uint16_t> &results) { m_results = results; }
    // fileList's result for every file that no other rule answers (0 before it is set).
    void setListResult(std::uint16_t result) { m_listResult = result; }
    // The result for one file (its whole path or its name), ahead of setListResult's.
    void addListResultFor(const QString &file, std::uint16_t result) { m_listResults.insert(file, result); }
    // The text fileList writes into the buffer, cut to its size (empty before it is set).
    void setList(const QByteArray &list) { m_list = list; }
    // fileList answers from the file it is asked about: one made with listedBy() lists, one made
    // with answeringCode() answers that code, anything else (or a file that cannot be read) holds
    // no ish data.
    void answerByFile() { m_byFile = true; }
    // Every call goes on to the real libish32.so, found by its name, and comes back with its
    // answer; still recorded.
    void passThrough() { m_real = std::make_unique<Ish32Library>(); }
    // The library lacks this function ("Ish", "IshFileList", "IshGetVersion", "IshGetRunning"):
    // calling it is run-time error 453, as from the loader, and records nothing.
    void leaveOut(const QString &function) { m_missing.insert(function); }

    // The content of a file that answerByFile lists with `list`, and of one that answers `code`.
    static QByteArray listedBy(const QByteArray &list) { return "#list\n" + list; }
    static QByteArray answeringCode(std::uint16_t code) { return "#code 0x" + QByteArray::number(code, 16) + '\n'; }

    // Each call in order: the function's name, then for Ish its window and command line, for
    // IshFileList its size and file, separated by tabs.
    QStringList calls() const
    {
        QStringList result;
        for (const Call &call : m_calls) {
            const bool withArguments =
                call.function == QLatin1String("Ish") || call.function == QLatin1String("IshFileList");
            result.append(withArguments ? QStringList{call.function, call.number, call.text}.join(u'\t')
                                        : call.function);
        }
        return result;
    }
    // The command lines the library was given to run, in order.
    QStringList commandLines() const { return field(QStringLiteral("Ish"), &Call::text); }
    // What each run saw as the mouse pointer: "wait" for the hourglass, "none" for the default.
    QStringList cursors() const
    {
        QStringList result;
        for (const Call &call : m_calls) {
            if (call.function == QLatin1String("Ish"))
                result.append(call.cursor == -1               ? QStringLiteral("none")
                              : call.cursor == Qt::WaitCursor ? QStringLiteral("wait")
                                                              : QString::number(call.cursor));
        }
        return result;
    }
    QStringList windows() const { return field(QStringLiteral("Ish"), &Call::number); }
    // The files that fileList was asked about, in order.
    QStringList listedFiles() const { return field(QStringLiteral("IshFileList"), &Call::text); }
    // The file of the last fileList call; empty before the first.
    QString lastListedFile() const
    {
        const QStringList files = listedFiles();
        return files.isEmpty() ? QString() : files.last();
    }
    QList<ListCall> listCalls() const
    {
        QList<ListCall> result;
        for (const Call &call : m_calls) {
            if (call.function == QLatin1String("IshFileList"))
                result.append({call.text, call.number.toInt(), call.spaces, call.cursor});
        }
        return result;
    }
    // Forgets the calls so far; the run results count from here again.
    void clearCalls() { m_calls.clear(); }

    ish::Result run(std::uintptr_t window, const QString &commandLine) override
    {
        check(u"Ish");
        const qsizetype runs = std::count_if(m_calls.begin(), m_calls.end(),
                                             [](const Call &call) { return call.function == QLatin1String("Ish"); });
        record(QStringLiteral("Ish"), QString::number(window), commandLine);
        if (m_real)
            return m_real->run(window, commandLine);
        if (m_results.isEmpty())
            return ish::Result::Ok;
        return ish::Result(m_results.at(std::min(runs, m_results.size() - 1)));
    }

    ish::Result fileList(const QString &ishFile, QString &buffer, std::int32_t size) override
    {
        check(u"IshFileList");
        const int spaces =
            int(std::find_if(buffer.begin(), buffer.end(), [](QChar c) { return c != u' '; }) - buffer.begin());
        record(QStringLiteral("IshFileList"), QString::number(size), ishFile, spaces);
        if (m_real)
            return m_real->fileList(ishFile, buffer, size);
        if (m_byFile)
            return answerFromFile(ishFile, buffer, size);
        writeInto(buffer, size, m_list);
        const QString name = ishFile.mid(ishFile.lastIndexOf(u'/') + 1);
        const auto perFile = m_listResults.contains(ishFile) ? m_listResults.find(ishFile) : m_listResults.find(name);
        return ish::Result(perFile != m_listResults.end() ? *perFile : m_listResult);
    }

    std::int16_t version() override
    {
        check(u"IshGetVersion");
        record(QStringLiteral("IshGetVersion"));
        return m_real ? m_real->version() : m_version;
    }

    bool running() override
    {
        check(u"IshGetRunning");
        record(QStringLiteral("IshGetRunning"));
        return m_real ? m_real->running() : m_running;
    }

private:
    struct Call
    {
        QString function;
        // The window of a run, the size of a list.
        QString number;
        // The command line of a run, the file of a list.
        QString text;
        int spaces = 0;
        int cursor = -1;
    };

    static int cursorShape()
    {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        return cursor ? int(cursor->shape()) : -1;
    }

    void check(QStringView function) const
    {
        if (m_missing.contains(function.toString()))
            throw platform::RuntimeError(platform::ErrorNumber::EntryPointNotFound,
                                         QStringLiteral("libish32.so: undefined symbol: ") + function.toString());
    }

    void record(const QString &function, const QString &number = {}, const QString &text = {}, int spaces = 0)
    {
        m_calls.append({function, number, text, spaces, cursorShape()});
    }

    QStringList field(const QString &function, QString Call::*member) const
    {
        QStringList result;
        for (const Call &call : m_calls) {
            if (call.function == function)
                result.append(call.*member);
        }
        return result;
    }

    // As the library writes its text: in the narrow encoding, at most size - 1 bytes and a NUL,
    // leaving the rest of the buffer as it was.
    static void writeInto(QString &buffer, std::int32_t size, const QByteArray &text)
    {
        if (size <= 0)
            return;
        const QByteArray before = buffer.toLocal8Bit();
        std::vector<char> bytes(std::max<std::size_t>(std::size_t(before.size()), std::size_t(size) + 1) + 1, '\0');
        std::copy(before.begin(), before.end(), bytes.begin());
        const std::size_t length = std::min(std::size_t(size) - 1, std::size_t(text.size()));
        std::memcpy(bytes.data(), text.constData(), length);
        bytes[length] = '\0';
        buffer = QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size() - 1));
    }

    static ish::Result answerFromFile(const QString &ishFile, QString &buffer, std::int32_t size)
    {
        QFile file(ishFile);
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QByteArray listTag = "#list\n";
        const QByteArray codeTag = "#code ";
        if (content.startsWith(listTag)) {
            writeInto(buffer, size, content.mid(listTag.size()));
            return ish::Result::Ok;
        }
        if (content.startsWith(codeTag))
            return ish::Result(content.mid(codeTag.size()).trimmed().toUShort(nullptr, 0));
        return ish::Result::NotArchive;
    }

    std::int16_t m_version = 36;
    bool m_running = false;
    QList<std::uint16_t> m_results;
    std::uint16_t m_listResult = 0;
    QMap<QString, std::uint16_t> m_listResults;
    QByteArray m_list;
    bool m_byFile = false;
    std::unique_ptr<Ish32> m_real;
    QSet<QString> m_missing;
    QList<Call> m_calls;
};
