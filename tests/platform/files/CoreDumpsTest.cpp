#include "platform/files/CoreDumps.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velkora {
namespace {

// In a child, so that the test program itself keeps its limits: after the call no core file can
// be written, however the process dies.
TEST(CoreDumps, AreSwitchedOffForTheProcess)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit some{RLIM_INFINITY, RLIM_INFINITY};
        (void)::setrlimit(RLIMIT_CORE, &some);
        const bool done = disableCoreDumps();
        rlimit after{};
        ::getrlimit(RLIMIT_CORE, &after);
        const bool off = done && after.rlim_cur == 0 && after.rlim_max == 0 && ::prctl(PR_GET_DUMPABLE) == 0;
        ::_exit(off ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace velkora
