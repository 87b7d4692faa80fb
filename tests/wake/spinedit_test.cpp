// The spin field on its own: value in the text, clamp, change events, keys,
// arrows and typing rules.

#include "Input.h"
#include "support/ManualClock.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace wake_test;
using toolkit::TSpinEdit;

namespace {

class SpinEditTest : public ::testing::Test {
protected:
    SpinEditTest() {
        spin->resize(57, 22);
        spin->SetMinValue(3);
        spin->SetMaxValue(10);
        spin->SetValue(5);
        spin->OnChange = [this] {
            ++changes;
            seen.push_back(spin->Text());
        };
        spin->show();
    }

    std::unique_ptr<TSpinEdit> spin = std::make_unique<TSpinEdit>();
    int changes = 0;
    QStringList seen; // the text each OnChange found
};

TEST_F(SpinEditTest, ValueParsesTheTextAndUnparsableTextReadsAsMinValue) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"7", 7},   {"007", 7},  {"-2", -2},         {"+4", 4},
        {"25", 25}, // text is not clamped
        {"", 3},    {"abc", 3},  {"1.5", 3},         {"-", 3},
        {"7a", 3},  {"0x10", 3}, {"99999999999", 3}, {"2147483647", INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        spin->SetText(QString::fromLatin1(c.text));
        EXPECT_EQ(spin->Text(), QString::fromLatin1(c.text));
        EXPECT_EQ(spin->Value(), c.value);
    }
}

TEST_F(SpinEditTest, SetValueClampsWhenTheBoundsDifferAndWritesDecimal) {
    const struct {
        int min, max, set;
        const char* text;
    } cases[] = {
        {3, 10, 7, "7"},   {3, 10, 3, "3"},  {3, 10, 10, "10"},
        {3, 10, 11, "10"}, {3, 10, -5, "3"}, {3, 10, INT_MIN, "3"},
        {0, 0, 42, "42"},  {0, 0, -7, "-7"}, {5, 5, 1000, "1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " set " << c.set);
        spin->SetMinValue(c.min);
        spin->SetMaxValue(c.max);
        spin->SetText(QStringLiteral("x"));
        spin->SetValue(c.set);
        EXPECT_EQ(spin->Text(), QString::fromLatin1(c.text));
    }
}

TEST_F(SpinEditTest, OnChangeRunsOnceBeforeTheSetterReturnsAndNeverForAnEqualText) {
    spin->SetValue(5); // shown already
    spin->SetText(QStringLiteral("5"));
    EXPECT_EQ(changes, 0);

    spin->SetValue(8);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seen, QStringList{QStringLiteral("8")});

    spin->SetText(QString());
    EXPECT_EQ(changes, 2);
    spin->SetValue(3); // "" reads as 3, but the text changes to "3"
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(seen.back(), QStringLiteral("3"));
}

TEST_F(SpinEditTest, AStepByTheUserRunsOnChangeOnceAndAClampedStepRunsNothing) {
    for (const Stepper by : {Stepper::Key, Stepper::Button}) {
        SCOPED_TRACE(by == Stepper::Key ? "key" : "button");
        spin->SetValue(5);
        changes = 0;
        seen.clear();
        Step(spin.get(), Arrow::Up, by);
        EXPECT_EQ(seen, QStringList{QStringLiteral("6")});
        Step(spin.get(), Arrow::Down, by);
        Step(spin.get(), Arrow::Down, by);
        EXPECT_EQ(seen,
                  (QStringList{QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("4")}));

        spin->SetValue(10);
        changes = 0;
        Step(spin.get(), Arrow::Up, by);
        EXPECT_EQ(spin->Text(), QStringLiteral("10"));
        spin->SetValue(3);
        changes = 0;
        Step(spin.get(), Arrow::Down, by);
        EXPECT_EQ(spin->Text(), QStringLiteral("3"));
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(SpinEditTest, StepsUseTheIncrementAndSurviveTheIntLimits) {
    spin->SetIncrement(4);
    spin->StepUp();
    EXPECT_EQ(spin->Text(), QStringLiteral("9"));
    spin->StepUp();
    EXPECT_EQ(spin->Text(), QStringLiteral("10"));

    spin->SetMinValue(0);
    spin->SetMaxValue(0); // no clamp
    spin->SetText(QString::number(INT_MAX));
    spin->StepUp();
    EXPECT_EQ(spin->Value(), INT_MAX);
    spin->SetText(QString::number(INT_MIN));
    spin->StepDown();
    EXPECT_EQ(spin->Value(), INT_MIN);
}

TEST_F(SpinEditTest, AnArrowStepsOnReleaseOverItOnly) {
    PressArrow(spin.get(), Arrow::Up);
    EXPECT_EQ(spin->Text(), QStringLiteral("5")) << "no step on the press";
    ReleaseArrow(spin.get(), Arrow::Up);
    EXPECT_EQ(spin->Text(), QStringLiteral("6"));

    // Dragged off before the release: no step.
    PressArrow(spin.get(), Arrow::Up);
    MoveMouse(spin.get(), QPoint(5, 5));
    ReleaseMouse(spin.get(), QPoint(5, 5));
    EXPECT_EQ(spin->Text(), QStringLiteral("6"));

    // Pressed on one arrow, released on the other: no step.
    PressArrow(spin.get(), Arrow::Down);
    ReleaseArrow(spin.get(), Arrow::Up);
    EXPECT_EQ(spin->Text(), QStringLiteral("6"));

    // Other buttons do nothing.
    const QPoint up = ArrowCentre(spin.get(), Arrow::Up);
    SendMouse(spin.get(), QEvent::MouseButtonPress, up, Qt::RightButton, Qt::RightButton);
    SendMouse(spin.get(), QEvent::MouseButtonRelease, up, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(changes, 1);
}

TEST_F(SpinEditTest, HoldingAnArrowRepeatsAfter400msThenEvery100ms) {
    testing_support::ScopedManualClock clock;
    PressArrow(spin.get(), Arrow::Down); // 5
    clock.Advance(399);
    EXPECT_EQ(spin->Text(), QStringLiteral("5"));
    clock.Advance(1);
    EXPECT_EQ(spin->Text(), QStringLiteral("4"));
    clock.Advance(99);
    EXPECT_EQ(spin->Text(), QStringLiteral("4"));
    clock.Advance(1);
    EXPECT_EQ(spin->Text(), QStringLiteral("3"));
    clock.Advance(500); // at the bound: the repeats change nothing
    EXPECT_EQ(changes, 2);

    ReleaseArrow(spin.get(), Arrow::Down);
    clock.Advance(1000);
    EXPECT_EQ(changes, 2);
}

TEST_F(SpinEditTest, HeldOffTheArrowItPausesAndResumesWhenThePointerComesBack) {
    testing_support::ScopedManualClock clock;
    PressArrow(spin.get(), Arrow::Up); // 5
    MoveMouse(spin.get(), QPoint(5, 5));
    clock.Advance(600);
    EXPECT_EQ(spin->Text(), QStringLiteral("5"));
    MoveMouse(spin.get(), ArrowCentre(spin.get(), Arrow::Up));
    clock.Advance(100);
    EXPECT_EQ(spin->Text(), QStringLiteral("6"));
    ReleaseArrow(spin.get(), Arrow::Up);
    EXPECT_EQ(spin->Text(), QStringLiteral("7"));
}

TEST_F(SpinEditTest, HidingOrDisablingEndsAHeldArrow) {
    testing_support::ScopedManualClock clock;
    PressArrow(spin.get(), Arrow::Up);
    spin->setEnabled(false);
    clock.Advance(1000);
    spin->setEnabled(true);
    ReleaseArrow(spin.get(), Arrow::Up);
    PressArrow(spin.get(), Arrow::Up);
    spin->hide();
    clock.Advance(1000);
    ReleaseArrow(spin.get(), Arrow::Up);
    EXPECT_EQ(changes, 0);
}

TEST_F(SpinEditTest, TheArrowsSitOnTheRightBesideTheText) {
    const QRect up = spin->UpButtonRect();
    const QRect down = spin->DownButtonRect();
    const QRect field = spin->Editor()->geometry();
    for (const QRect& r : {up, down}) {
        EXPECT_GE(r.width(), 12);
        EXPECT_LE(r.width(), 18);
        EXPECT_GE(r.right(), spin->width() - 5);
        EXPECT_GE(r.height(), 6);
        EXPECT_GT(r.left(), field.right());
    }
    EXPECT_LE(up.bottom(), down.top());
    EXPECT_GE(field.width(), 30);
    EXPECT_GE(field.height(), spin->Editor()->fontMetrics().height());

    // A click on the text steps nothing.
    const QPoint inText = field.center();
    SendMouse(spin->Editor(), QEvent::MouseButtonPress, inText, Qt::LeftButton, Qt::LeftButton);
    SendMouse(spin->Editor(), QEvent::MouseButtonRelease, inText, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(changes, 0);
}

TEST_F(SpinEditTest, WithTheEditorEnabledTypingWorksAndMaxLengthLimitsTypingOnly) {
    BeepCounter beeps;
    spin->SetMaxLength(2);
    spin->Editor()->selectAll();
    TypeText(spin.get(), QStringLiteral("123"));
    EXPECT_EQ(spin->Text(), QStringLiteral("12"));
    PressKey(spin.get(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(spin->Text(), QStringLiteral("1"));
    EXPECT_EQ(beeps.count, 0);

    spin->SetText(QStringLiteral("12345"));
    EXPECT_EQ(spin->Text(), QStringLiteral("12345"));
    spin->SetValue(100000);
    EXPECT_EQ(spin->Text(), QStringLiteral("10"));
    spin->SetMaxValue(1000000);
    spin->SetValue(123456);
    EXPECT_EQ(spin->Text(), QStringLiteral("123456"));
    spin->Editor()->end(false);
    TypeText(spin.get(), QStringLiteral("7"));
    EXPECT_EQ(spin->Text(), QStringLiteral("123456"));
    PressKey(spin.get(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(spin->Text(), QStringLiteral("12345"));
}

} // namespace
