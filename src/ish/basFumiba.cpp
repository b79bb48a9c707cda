#include "ish/basFumiba.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using IshFunction = std::int16_t (*)(std::uintptr_t, char *);
using IshGetVersionFunction = std::int16_t (*)();
using IshGetRunningFunction = std::int16_t (*)();
using IshFileListFunction = std::int16_t (*)(char *, char *, std::int32_t);

ish::Result resultOf(std::int16_t code)
{
    return ish::Result(std::uint16_t(code));
}

// A writable NUL-terminated copy, as the C interface takes its texts.
std::vector<char> narrowCopy(const QString &text, std::size_t minimumSize = 0)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::vector<char> copy(std::max<std::size_t>(std::size_t(bytes.size()), minimumSize) + 1, '\0');
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return copy;
}

struct Message
{
    ish::Result code;
    QStringView text;
};

// The codes that have a text; every other code of the library's range has none.
constexpr Message IshErrMsg[] = {
    {ish::Result::DiskFull, u"Diskの空きがありません(解凍時)"},
    {ish::Result::ReadOnly, u"解凍先のファイルがリードオンリー(Replaceできない)"},
    {ish::Result::Skipped, u"ユーザーによって解凍をスキップされました"},
    {ish::Result::UnknownType, u"UNKOWN_TYPE"},
    {ish::Result::Method, u"METHOD"},
    {ish::Result::PasswordFile, u"PASSWORD_FILE"},
    {ish::Result::Version, u"VERSION"},
    {ish::Result::Uncorrectable, u"エラー訂正不可"},
    {ish::Result::CannotOpenRestore, u"解凍時にファイルがオープンできない"},
    {ish::Result::MoreFresh, u"MORE_FRESH"},
    {ish::Result::NotExist, u"NOT_EXIST"},
    {ish::Result::AlreadyExist, u"ALREADY_EXIST"},
    {ish::Result::TooManyFiles, u"TOO_MANY_FILES"},
    {ish::Result::Directory, u"DIRECTORY"},
    {ish::Result::CannotWrite, u"CANNOT_WRITE"},
    {ish::Result::HuffmanCode, u"HUFFMAN_CODE"},
    {ish::Result::CommentHeader, u"COMMENT_HEADER"},
    {ish::Result::HeaderCrc, u"HEADER_CRC"},
    {ish::Result::HeaderBroken, u"HEADER_BROKEN"},
    {ish::Result::NoHeader, u"Headerがない"},
    {ish::Result::NotArchive, u"NOT_ARCHIVE_FILE"},
    {ish::Result::CannotRead, u"CANNOT_READ"},
    {ish::Result::FileStyle, u"FILE_STYLE"},
    {ish::Result::CommandName, u"COMMAND_NAME"},
    {ish::Result::MoreHeapMemory, u"MORE_HEAP_MEMORY"},
    {ish::Result::EnoughMemory, u"ENOUGH_MEMORY"},
    {ish::Result::AlreadyRunning, u"ALREADY_RUNNING"},
    {ish::Result::UserCancel, u"USER_CANCEL"},
    {ish::Result::NotSupport, u"NOT_SUPPORT"},
    {ish::Result::CannotCreateIsh, u"ISHファイルが作成できません"},
    {ish::Result::CannotOpenCreate, u"ファイルがオープンできない(作成時)"},
};

} // namespace

QStringView messageFor(ish::Result code)
{
    const auto found =
        std::find_if(std::begin(IshErrMsg), std::end(IshErrMsg), [code](const Message &m) { return m.code == code; });
    return found == std::end(IshErrMsg) ? QStringView() : found->text;
}

Ish32Library::Ish32Library() : m_library(u"libish32.so"_s) {}

template <typename F>
F Ish32Library::function(const char *name)
{
    return reinterpret_cast<F>(m_library.resolve(name));
}

ish::Result Ish32Library::run(std::uintptr_t window, const QString &commandLine)
{
    const auto call = function<IshFunction>("Ish");
    std::vector<char> line = narrowCopy(commandLine);
    return resultOf(call(window, line.data()));
}

ish::Result Ish32Library::fileList(const QString &ishFile, QString &buffer, std::int32_t size)
{
    const auto call = function<IshFileListFunction>("IshFileList");
    std::vector<char> file = narrowCopy(ishFile);
    std::vector<char> list = narrowCopy(buffer, std::size_t(std::max(size, 0)) + 1);
    const std::int16_t result = call(file.data(), list.data(), size);
    buffer = QString::fromLocal8Bit(list.data(), qsizetype(list.size() - 1));
    return resultOf(result);
}

std::int16_t Ish32Library::version()
{
    return function<IshGetVersionFunction>("IshGetVersion")();
}

bool Ish32Library::running()
{
    return function<IshGetRunningFunction>("IshGetRunning")() != 0;
}
