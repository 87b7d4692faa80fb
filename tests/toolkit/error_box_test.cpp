/*
 * Checks how a message becomes the error box's text and how Dispatch ends a handler that throws.
 * The Dispatch tests create an ErrorBoxRecorder first, run throwing lambdas, then read the
 * recorded texts in the order of the throws. An exception must not leave Dispatch, or the checks
 * after it would not run.
 */
#include "support/Recorders.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Exception.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* name;
    QString message;
    QString shown;
};

TEST(ErrorBoxText, AddsPeriodOnlyAfterCharactersAbovePeriod) {
    // The last character's code decides: '/' (0x2F) is just above '.' (0x2E) and gains a period,
    // ',' (0x2C) is below and does not.
    const TextCase cases[] = {
        {"after a letter", "Unable to write to sleeper.ini", "Unable to write to sleeper.ini."},
        {"after a Cyrillic letter", "Ошибка", "Ошибка."},
        {"after a digit", "code 5", "code 5."},
        {"after a period", "Done.", "Done."},
        {"after an exclamation mark", "Stop!", "Stop!"},
        {"after a quote mark", "Failed to set data for 'Dawnling'",
         "Failed to set data for 'Dawnling'"},
        {"after a comma", "a,", "a,"},
        {"after a slash (above '.')", "a/", "a/."},
        {"empty message", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toolkit::ErrorBoxText(c.message), c.shown);
    }
}

TEST(Dispatch, ShowsEscapingErrorAndSkipsRestOfHandler) {
    testing_support::ErrorBoxRecorder boxes;
    bool after = false;
    toolkit::Dispatch([&] {
        throw toolkit::EIniFileException("Unable to write to sleeper.ini");
        after = true;
    });
    EXPECT_FALSE(after);
    // Ends the test unless one box was recorded, as the indexing below needs an entry.
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Unable to write to sleeper.ini.");
    EXPECT_EQ(boxes.Captions()[0], boxes.ExpectedCaption());
}

TEST(Dispatch, StandardExceptionsAndOthersEndInTheBoxToo) {
    testing_support::ErrorBoxRecorder boxes;
    toolkit::Dispatch([] { throw std::runtime_error("disk full"); });
    // An int carries no message, so its box need only have some text.
    toolkit::Dispatch([] { throw 42; });
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[0], "disk full.");
    EXPECT_FALSE(boxes.Texts()[1].isEmpty());
}

TEST(Dispatch, NestedHandlerErrorEndsOnlyTheNestedHandler) {
    testing_support::ErrorBoxRecorder boxes;
    QStringList steps;
    toolkit::Dispatch([&] {
        steps << "outer start";
        toolkit::Dispatch([] { throw toolkit::ERegistryException("Failed to create key X"); });
        steps << "outer goes on";
    });
    EXPECT_EQ(steps, QStringList({"outer start", "outer goes on"}));
    EXPECT_EQ(boxes.Texts(), QStringList({"Failed to create key X."}));
}

} // namespace
