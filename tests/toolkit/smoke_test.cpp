/*
 * Checks that a message ending in a letter gains a period.
 */
#include "toolkit/Dispatch.h"

#include <gtest/gtest.h>

TEST(ErrorBoxText, AddsPeriodAfterLetter) {
    EXPECT_EQ(toolkit::ErrorBoxText("abc"), "abc.");
}
