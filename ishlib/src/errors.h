#pragma once

#include "ish/result.h"

namespace ish::detail {

// The file whose making or writing failed.
enum class Writing
{
    RestoredOpen, // a restored file, as it is made
    Restored,     // a restored file, as it is written or put in place
    IshFile,      // the ish file of a create, made, written or put in place
    Output        // the ish command's standard output
};

// A full disk and a full quota are the same to the user: no room for the file.
bool isDiskFull(int error);

// The result code for the errno of a failed write: a full disk or quota is Result::DiskFull wherever it happens,
// anything else the code of what was being written.
Result writeError(Writing what, int error);

} // namespace ish::detail
