// Entry of a cross-check program: GoogleTest's own flags, plus --long.
#include "xcheck/Xcheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {
int g_repeat = 1;
}

int xcheck_Repeat() { return g_repeat; }

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const char* env = std::getenv("BRANNOC_XCHECK_LONG");
    if (env && std::strcmp(env, "1") == 0) g_repeat = 10;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--long") == 0) g_repeat = 10;
    return RUN_ALL_TESTS();
}
