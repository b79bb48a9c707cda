#include "ish/result.h"

namespace ish {

const char *resultText(std::uint16_t code)
{
    switch (code) {
    case kOk:
        return "success";
    case kDiskFull:
        return "no free disk space";
    case kReadOnly:
        return "the file to replace is read-only";
    case kSkipped:
        return "a file was skipped at the user's answer";
    case kUnknownType:
        return "unknown type";
    case kMethod:
        return "unknown method";
    case kPasswordFile:
        return "password file";
    case kVersionCode:
        return "the ish data is of a newer format version";
    case kUncorrectable:
        return "damage beyond what the parity can rebuild";
    case kCannotOpenRestore:
        return "a file to restore cannot be opened";
    case kMoreFresh:
        return "a newer file exists";
    case kNotExist:
        return "no such file";
    case kAlreadyExist:
        return "the file exists already";
    case kTooManyFiles:
        return "too many files";
    case kDirectory:
        return "a folder is missing or stands in the way";
    case kCannotWrite:
        return "a file cannot be written";
    case kHuffmanCode:
        return "bad Huffman code";
    case kCommentHeader:
        return "bad comment header";
    case kHeaderCrc:
        return "the header check does not match";
    case kHeaderBroken:
        return "the header is broken";
    case kNoHeader:
        return "ish lines without a header";
    case kNotArchive:
        return "no ish data";
    case kCannotRead:
        return "a file cannot be read";
    case kFileStyle:
        return "bad file style";
    case kCommandName:
        return "the command line cannot be read";
    case kMoreHeapMemory:
        return "more memory is needed";
    case kEnoughMemory:
        return "not enough memory";
    case kAlreadyRunning:
        return "the library is busy with other work";
    case kUserCancel:
        return "cancelled by the user";
    case kNotSupport:
        return "not supported";
    case kCannotCreateIsh:
        return "the ish file cannot be created";
    case kCannotOpenCreate:
        return "a file to encode cannot be opened";
    default:
        return "";
    }
}

} // namespace ish
