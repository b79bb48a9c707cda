// The result codes that a failed write gives, by what was being written.
#include <gtest/gtest.h>

#include <cerrno>

#include "errors.h"
#include "ish/result.h"

namespace {

using ish::detail::Writing;

// One failed write: what was being written, the errno it failed with, and the result code due for
// the pair.
struct WriteCase
{
    Writing what;
    int error;
    ish::Result code;
};

class WriteErrors : public testing::TestWithParam<WriteCase>
{
};

// The mapping is called directly with an errno value, so no disk has to be filled and no write has
// to fail.
TEST_P(WriteErrors, GiveTheCodeOfWhatWasWritten)
{
    const WriteCase &c = GetParam();
    EXPECT_EQ(ish::detail::writeError(c.what, c.error), c.code);
}

// A full disk or quota gives the same code at either stage. Other errors depend on the stage:
// EFBIG is CannotOpenRestore while opening, but CannotWrite once the file is being written.
INSTANTIATE_TEST_SUITE_P(Restore, WriteErrors,
                         testing::Values(WriteCase{Writing::RestoredOpen, ENOSPC, ish::Result::DiskFull},
                                         WriteCase{Writing::RestoredOpen, EDQUOT, ish::Result::DiskFull},
                                         WriteCase{Writing::RestoredOpen, EACCES, ish::Result::CannotOpenRestore},
                                         WriteCase{Writing::RestoredOpen, EROFS, ish::Result::CannotOpenRestore},
                                         WriteCase{Writing::RestoredOpen, EFBIG, ish::Result::CannotOpenRestore},
                                         WriteCase{Writing::Restored, ENOSPC, ish::Result::DiskFull},
                                         WriteCase{Writing::Restored, EDQUOT, ish::Result::DiskFull},
                                         WriteCase{Writing::Restored, EIO, ish::Result::CannotWrite},
                                         WriteCase{Writing::Restored, EFBIG, ish::Result::CannotWrite}));

// An ish file has one Writing value, with no separate one for opening, so an EIO gives
// CannotCreateIsh just as an EACCES does.
INSTANTIATE_TEST_SUITE_P(Create, WriteErrors,
                         testing::Values(WriteCase{Writing::IshFile, ENOSPC, ish::Result::DiskFull},
                                         WriteCase{Writing::IshFile, EDQUOT, ish::Result::DiskFull},
                                         WriteCase{Writing::IshFile, EACCES, ish::Result::CannotCreateIsh},
                                         WriteCase{Writing::IshFile, EIO, ish::Result::CannotCreateIsh},
                                         WriteCase{Writing::IshFile, EFBIG, ish::Result::CannotCreateIsh}));

// Standard output shares CannotWrite with a restored file's contents.
INSTANTIATE_TEST_SUITE_P(StandardOutput, WriteErrors,
                         testing::Values(WriteCase{Writing::Output, ENOSPC, ish::Result::DiskFull},
                                         WriteCase{Writing::Output, EDQUOT, ish::Result::DiskFull},
                                         WriteCase{Writing::Output, EIO, ish::Result::CannotWrite}));

// Parameterised suites are registered with their prefix, as in Restore/WriteErrors, so this plain
// test can use the bare name. An error number of 0, meaning no error, must not count as a full
// disk.
TEST(WriteErrors, AFullQuotaIsAFullDisk)
{
    EXPECT_TRUE(ish::detail::isDiskFull(ENOSPC));
    EXPECT_TRUE(ish::detail::isDiskFull(EDQUOT));
    EXPECT_FALSE(ish::detail::isDiskFull(EIO));
    EXPECT_FALSE(ish::detail::isDiskFull(0));
}

} // namespace
