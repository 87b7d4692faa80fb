// Libraries opened at their first use: what is found, what is missing, and one opening
// whichever threads ask at once.

#include "platform/LateLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using platform::LateLibrary;

struct Missing {
    const char* soname;
    std::vector<const char*> functions;
    const char* why; // in the error
};

class LateLibraryMissing : public ::testing::TestWithParam<Missing> {};

TEST_P(LateLibraryMissing, IsNotOpenAndSaysWhy) {
    const Missing& m = GetParam();
    LateLibrary library(m.soname, m.functions);
    EXPECT_FALSE(library.Open());
    EXPECT_NE(library.Error().find(m.why), std::string::npos) << library.Error();
    // Asked again, it stays as it was: not tried on every call.
    EXPECT_FALSE(library.Open());
    EXPECT_NE(library.Error().find(m.why), std::string::npos) << library.Error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateLibraryMissing,
    ::testing::Values(
        Missing{"libdawnling-none.so.0", {"cos"}, "libdawnling-none.so.0"},
        // One function lacking is as bad as the whole library.
        Missing{"libm.so.6", {"cos", "dawnling_none", "sin"}, "libm.so.6 has no dawnling_none"}));

TEST(LateLibrary, GivesEachFunctionByItsPlaceInTheList) {
    const char* const names[] = {"cos", "sqrt"};
    LateLibrary library("libm.so.6", names);
    ASSERT_TRUE(library.Open()) << library.Error();
    EXPECT_TRUE(library.Error().empty());
    const auto cosine = reinterpret_cast<double (*)(double)>(library.Function(0));
    const auto root = reinterpret_cast<double (*)(double)>(library.Function(1));
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(root(9.0), 3.0);
}

TEST(LateLibrary, ThreadsAskingAtOnceShareOneOpening) {
    const char* const names[] = {"cos"};
    LateLibrary library("libm.so.6", names);
    constexpr int kThreads = 8;
    std::vector<void*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&library, &seen, i] { seen[i] = library.Open() ? library.Function(0) : nullptr; });
    for (std::thread& t : threads)
        t.join();
    for (void* f : seen) {
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(f, seen.front());
    }
}

} // namespace
