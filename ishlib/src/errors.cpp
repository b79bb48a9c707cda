#include "errors.h"

#include <cerrno>

#include "ish/result.h"

namespace ish::detail {

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

std::uint16_t writeError(Writing what, int error)
{
    if (isDiskFull(error))
        return kDiskFull;
    switch (what) {
    case Writing::RestoredOpen:
        return kCannotOpenRestore;
    case Writing::Restored:
    case Writing::Output:
        return kCannotWrite;
    case Writing::IshFile:
        break;
    }
    return kCannotCreateIsh;
}

} // namespace ish::detail
