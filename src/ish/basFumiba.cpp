#include "ish/basFumiba.h"

#include "platform/SharedLibrary.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

std::array<QString, 51> IshErrMsg;

namespace {

using IshFunction = std::int16_t (*)(std::uintptr_t, char *);
using IshGetVersionFunction = std::int16_t (*)();
using IshGetRunningFunction = std::int16_t (*)();
using IshFileListFunction = std::int16_t (*)(char *, char *, std::int32_t);

platform::SharedLibrary &library()
{
    static platform::SharedLibrary ish32(u"libish32.so"_s);
    return ish32;
}

template <typename F>
F function(const char *name)
{
    return reinterpret_cast<F>(library().resolve(name));
}

// A writable NUL-terminated copy that the library may write into.
std::vector<char> narrowCopy(const QString &text, std::size_t minimumSize = 0)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::vector<char> copy(std::max<std::size_t>(std::size_t(bytes.size()), minimumSize) + 1, '\0');
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return copy;
}

// What the library left in a copy: the text up to the first NUL and, for buffers, what lies behind it.
QString fromNarrow(const std::vector<char> &copy, bool wholeBuffer)
{
    const std::size_t length = wholeBuffer ? copy.size() - 1 : std::strlen(copy.data());
    return QString::fromLocal8Bit(copy.data(), qsizetype(length));
}

} // namespace

std::int16_t Ish(std::uintptr_t window, QString &commandLine)
{
    const auto call = function<IshFunction>("Ish");
    std::vector<char> line = narrowCopy(commandLine);
    const std::int16_t result = call(window, line.data());
    commandLine = fromNarrow(line, false);
    return result;
}

std::int16_t IshGetVersion()
{
    return function<IshGetVersionFunction>("IshGetVersion")();
}

std::int16_t IshGetRunning()
{
    return function<IshGetRunningFunction>("IshGetRunning")();
}

std::int16_t IshFileList(QString &ishFile, QString &buffer, std::int32_t size)
{
    const auto call = function<IshFileListFunction>("IshFileList");
    std::vector<char> file = narrowCopy(ishFile);
    std::vector<char> list = narrowCopy(buffer, std::size_t(std::max(size, 0)) + 1);
    const std::int16_t result = call(file.data(), list.data(), size);
    ishFile = fromNarrow(file, false);
    buffer = fromNarrow(list, true);
    return result;
}

void InitIshErrMsg()
{
    const std::pair<int, QString> messages[] = {
        {0, u"Diskの空きがありません(解凍時)"_s},
        {1, u"解凍先のファイルがリードオンリー(Replaceできない)"_s},
        {2, u"ユーザーによって解凍をスキップされました"_s},
        {3, u"UNKOWN_TYPE"_s},
        {4, u"METHOD"_s},
        {5, u"PASSWORD_FILE"_s},
        {6, u"VERSION"_s},
        {7, u"エラー訂正不可"_s},
        {8, u"解凍時にファイルがオープンできない"_s},
        {9, u"MORE_FRESH"_s},
        {10, u"NOT_EXIST"_s},
        {11, u"ALREADY_EXIST"_s},
        {12, u"TOO_MANY_FILES"_s},
        {13, u"DIRECTORY"_s},
        {14, u"CANNOT_WRITE"_s},
        {15, u"HUFFMAN_CODE"_s},
        {16, u"COMMENT_HEADER"_s},
        {17, u"HEADER_CRC"_s},
        {18, u"HEADER_BROKEN"_s},
        {19, u"Headerがない"_s},
        {20, u"NOT_ARCHIVE_FILE"_s},
        {21, u"CANNOT_READ"_s},
        {22, u"FILE_STYLE"_s},
        {23, u"COMMAND_NAME"_s},
        {24, u"MORE_HEAP_MEMORY"_s},
        {25, u"ENOUGH_MEMORY"_s},
        {26, u"ALREADY_RUNNING"_s},
        {27, u"USER_CANCEL"_s},
        {30, u"NOT_SUPPORT"_s},
        {43, u"ISHファイルが作成できません"_s},
        {44, u"ファイルがオープンできない(作成時)"_s},
    };
    for (const auto &[index, text] : messages)
        IshErrMsg[std::size_t(index)] = text;
}
