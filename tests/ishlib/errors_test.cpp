// The result codes that a failed write gives, by what was being written.
#include <gtest/gtest.h>

#include <cerrno>

#include "errors.h"
#include "ish/result.h"

namespace {

using ish::detail::Writing;

struct WriteCase
{
    Writing what;
    int error;
    std::uint16_t code;
};

class WriteErrors : public testing::TestWithParam<WriteCase>
{
};

TEST_P(WriteErrors, GiveTheCodeOfWhatWasWritten)
{
    const WriteCase &c = GetParam();
    EXPECT_EQ(ish::detail::writeError(c.what, c.error), c.code);
}

INSTANTIATE_TEST_SUITE_P(Restore, WriteErrors,
                         testing::Values(WriteCase{Writing::RestoredOpen, ENOSPC, ish::kDiskFull},
                                         WriteCase{Writing::RestoredOpen, EDQUOT, ish::kDiskFull},
                                         WriteCase{Writing::RestoredOpen, EACCES, ish::kCannotOpenRestore},
                                         WriteCase{Writing::RestoredOpen, EROFS, ish::kCannotOpenRestore},
                                         WriteCase{Writing::RestoredOpen, EFBIG, ish::kCannotOpenRestore},
                                         WriteCase{Writing::Restored, ENOSPC, ish::kDiskFull},
                                         WriteCase{Writing::Restored, EDQUOT, ish::kDiskFull},
                                         WriteCase{Writing::Restored, EIO, ish::kCannotWrite},
                                         WriteCase{Writing::Restored, EFBIG, ish::kCannotWrite}));

INSTANTIATE_TEST_SUITE_P(Create, WriteErrors,
                         testing::Values(WriteCase{Writing::IshFile, ENOSPC, ish::kDiskFull},
                                         WriteCase{Writing::IshFile, EDQUOT, ish::kDiskFull},
                                         WriteCase{Writing::IshFile, EACCES, ish::kCannotCreateIsh},
                                         WriteCase{Writing::IshFile, EIO, ish::kCannotCreateIsh},
                                         WriteCase{Writing::IshFile, EFBIG, ish::kCannotCreateIsh}));

INSTANTIATE_TEST_SUITE_P(StandardOutput, WriteErrors,
                         testing::Values(WriteCase{Writing::Output, ENOSPC, ish::kDiskFull},
                                         WriteCase{Writing::Output, EDQUOT, ish::kDiskFull},
                                         WriteCase{Writing::Output, EIO, ish::kCannotWrite}));

TEST(WriteErrors, AFullQuotaIsAFullDisk)
{
    EXPECT_TRUE(ish::detail::isDiskFull(ENOSPC));
    EXPECT_TRUE(ish::detail::isDiskFull(EDQUOT));
    EXPECT_FALSE(ish::detail::isDiskFull(EIO));
    EXPECT_FALSE(ish::detail::isDiskFull(0));
}

} // namespace
