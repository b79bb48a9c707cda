#include "ish/result.h"

namespace ish {

const char *resultText(Result code)
{
    switch (code) {
    case Result::Ok:
        return "success";
    case Result::DiskFull:
        return "no free disk space";
    case Result::ReadOnly:
        return "the file to replace is read-only";
    case Result::Skipped:
        return "a file was skipped at the user's answer";
    case Result::UnknownType:
        return "unknown type";
    case Result::Method:
        return "unknown method";
    case Result::PasswordFile:
        return "password file";
    case Result::Version:
        return "the ish data is of a newer format version";
    case Result::Uncorrectable:
        return "damage beyond what the parity can rebuild";
    case Result::CannotOpenRestore:
        return "a file to restore cannot be opened";
    case Result::MoreFresh:
        return "a newer file exists";
    case Result::NotExist:
        return "no such file";
    case Result::AlreadyExist:
        return "the file exists already";
    case Result::TooManyFiles:
        return "too many files";
    case Result::Directory:
        return "a folder is missing or stands in the way";
    case Result::CannotWrite:
        return "a file cannot be written";
    case Result::HuffmanCode:
        return "bad Huffman code";
    case Result::CommentHeader:
        return "bad comment header";
    case Result::HeaderCrc:
        return "the header check does not match";
    case Result::HeaderBroken:
        return "the header is broken";
    case Result::NoHeader:
        return "ish lines without a header";
    case Result::NotArchive:
        return "no ish data";
    case Result::CannotRead:
        return "a file cannot be read";
    case Result::FileStyle:
        return "bad file style";
    case Result::CommandName:
        return "the command line cannot be read";
    case Result::MoreHeapMemory:
        return "more memory is needed";
    case Result::EnoughMemory:
        return "not enough memory";
    case Result::AlreadyRunning:
        return "the library is busy with other work";
    case Result::UserCancel:
        return "cancelled by the user";
    case Result::NotSupport:
        return "not supported";
    case Result::CannotCreateIsh:
        return "the ish file cannot be created";
    case Result::CannotOpenCreate:
        return "a file to encode cannot be opened";
    default:
        return "";
    }
}

} // namespace ish
