/*
 * Maps a failed write's errno to a result code, testing for lack of room before the kind of file.
 */
#include "errors.h"

#include <cerrno>

#include "ish/result.h"

namespace ish::detail {

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

Result writeError(Writing what, int error)
{
    if (isDiskFull(error))
        return Result::DiskFull;
    switch (what) {
    case Writing::RestoredOpen:
        return Result::CannotOpenRestore;
    case Writing::Restored:
    case Writing::Output:
        return Result::CannotWrite;
    // Falls to the return after the switch, which also covers a value outside the enumerators.
    case Writing::IshFile:
        break;
    }
    return Result::CannotCreateIsh;
}

} // namespace ish::detail
