/*
 * Drives the form's alarm through its own widgets on a simulated clock and checks when it fires,
 * what it asks of the sound device, and what disarming undoes. A test sets the wake time, arms by
 * ticking CheckBox3 and advances the clock; the checks this triggers open recorded message boxes.
 * Sound calls and boxes write to one log, so their order can be compared. A callback that runs
 * while a box counts as open lets a test move the clock or disarm from inside the firing. Later
 * fixtures lay a steppable wall clock, then a time zone, over the same base.
 */
#include "SteppedClock.h"
#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "support/Recorders.h"
#include "support/SavedLevels.h"
#include "support/SoundRecorder.h"
#include "system/Sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

using testing_support::ManualClock;

// Hexadecimal digits, as the sound recorder writes the flags into the log: 1 for SND_ASYNC plus 8
// for SND_LOOP. Asynchronous play returns at once, so the box opens while the loop sounds.
constexpr const char* kLoopFlags = "9";     // SND_ASYNC | SND_LOOP
// SND_ASYNC is absent, so the call returns only when the sound has ended, and the box follows it.
constexpr const char* kOnceFlags = "20000"; // SND_FILENAME

// Members are built before SetUp runs, so the form is created with the simulated clock and the
// recorders already in place.
class Alarm : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        // Drops whatever was recorded while the form was being built, so that the counts in the
        // tests start at zero.
        boxes.Clear();
        // Runs while box n counts as open. The log entry is written before the test's own
        // callback, so whatever the callback causes, such as "stop 0", comes after "box 1" in the
        // log.
        boxes.during = [this](int n) {
            log << QStringLiteral("box %1 '%2'").arg(n).arg(boxes.Texts().back());
            if (whileBoxOpen)
                whileBoxOpen(n);
        };
    }

    // Two separate changes, hour first. No check can see the half-set time, because the clock does
    // not move between them.
    void setWakeTime(int hour, int minute) {
        form->SpinEdit1->SetValue(hour);
        form->SpinEdit2->SetValue(minute);
    }
    // The clock has to be set before the box is ticked: the 10 s check interval counts from the
    // moment of arming.
    void armAt(const QTime& time) {
        clock.SetTime(time);
        form->CheckBox3->SetChecked(true);
    }
    // Moves the clock until the first box opens or the time is up; returns when it fired.
    std::optional<QDateTime> runUntilFired(qint64 maxMs) {
        std::optional<QDateTime> firedAt;
        // Boxes from earlier firings stay in the recorder, so only growth beyond this count is a
        // new firing.
        auto before = boxes.Texts().size();
        // One-second steps bound the error of the result: the time returned is the end of the step
        // in which the box opened. Armed at 07:00:49.900, the tenth step ends exactly on the check
        // at 07:00:59.900. Without a firing the result is empty.
        for (qint64 t = 0; t < maxMs && !firedAt; t += 1000) {
            clock.Advance(1000);
            if (boxes.Texts().size() != before)
                firedAt = clock.Now();
        }
        return firedAt;
    }
    // Looks at both the ticked box and the running timer, since a tick without a timer would show
    // an armed alarm that never checks.
    bool isArmed() const { return form->CheckBox3->Checked() && form->Timer1->Enabled(); }

    testing_support::ScopedManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(6, 0))};
    // Declared before the recorder that keeps its address, so it is built earlier and destroyed
    // later.
    QStringList log;
    testing_support::SoundRecorder sound{&log};
    testing_support::MessageBoxRecorder boxes;
    // Optional per-test hook, given the number of the box just opened, counted from 1. It may
    // advance the clock, which can open further boxes inside the call.
    std::function<void(int)> whileBoxOpen;
    // Declared last so that it is destroyed first, while the clock and recorders it works with
    // still exist.
    std::unique_ptr<TForm1> form;
};

TEST_F(Alarm, ArmingStartsTheCheckAndSetsMenuCaption) {
    // The menu caption names what a click would do: "Включить" (switch on) while disarmed,
    // "Выключить" (switch off) while armed.
    EXPECT_EQ(form->N3->Caption(), "Включить");
    armAt(QTime(6, 0));
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->N3->Caption(), "Выключить");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << "no check at the moment of arming";
}

struct FireCase {
    // Used as the last part of the test's name, so it must be unique in its suite and hold only
    // letters, digits and underscores.
    const char* name;
    QTime wake;
    QTime armed;
    int expectDay; // days after arming
    // Bounds on the time of day, both inclusive. They are equal where the arming moment fixes the
    // exact check: armed at 07:00:20, the alarm can only fire at 07:00:30.
    QTime earliest;
    QTime latest;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Failure output then shows the case's name instead of raw bytes.
void PrintTo(const FireCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmFires : public Alarm, public ::testing::WithParamInterface<FireCase> {};

// Checks come every 10 s from arming, so the firing time depends on the arming second. Armed at
// 06:59:30, the third check falls on 07:00:00 and fires. Armed at 07:00:55, the first check comes
// at 07:01:05, after the minute, and the alarm waits for 07:00:05 the next day.
TEST_P(AlarmFires, AtTheFirstCheckInsideTheWakeMinute) {
    const FireCase& c = GetParam();
    clock.Set(QDateTime(QDate(2026, 12, 15), c.armed));
    setWakeTime(c.wake.hour(), c.wake.minute());
    form->CheckBox3->SetChecked(true);
    // Two days are enough to reach the next day's wake time from each arming time in the table.
    const auto firedAt = runUntilFired(2LL * 24 * 3600 * 1000);
    ASSERT_TRUE(firedAt.has_value());
    EXPECT_EQ(QDate(2026, 12, 15).daysTo(firedAt->date()), c.expectDay);
    EXPECT_GE(firedAt->time(), c.earliest);
    EXPECT_LE(firedAt->time(), c.latest);
    // The search stops at the first box, so this also shows that one check does not open two.
    EXPECT_EQ(boxes.Texts().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    , AlarmFires,
    ::testing::Values(FireCase{"Armed30sBefore", QTime(7, 0), QTime(6, 59, 30), 0, QTime(7, 0),
                               QTime(7, 0, 10)},
                      FireCase{"ArmedInsideTheMinute", QTime(7, 0), QTime(7, 0, 20), 0,
                               QTime(7, 0, 30), QTime(7, 0, 30)},
                      // The check 10 s after arming still falls inside the minute.
                      FireCase{"ArmedAtSecond49_9FiresAtTheCheck10sLater", QTime(7, 0),
                               QTime(7, 0, 49, 900), 0, QTime(7, 0, 59, 900), QTime(7, 0, 59, 900)},
                      FireCase{"ArmedAt55sWaitsForTheNextDay", QTime(7, 0), QTime(7, 0, 55), 1,
                               QTime(7, 0), QTime(7, 0, 10)},
                      FireCase{"MidnightAcrossTheDay", QTime(0, 0), QTime(23, 59, 55), 1,
                               QTime(0, 0), QTime(0, 0, 10)},
                      FireCase{"EarlierInTheDayFiresTomorrow", QTime(6, 30), QTime(22, 0), 1,
                               QTime(6, 30), QTime(6, 30, 10)},
                      // Only a minute that falls between two checks counts as skipped; one
                      // that passed before arming does not.
                      FireCase{"ArmedTwentyMinutesLateWaitsForTheNextDay", QTime(7, 0),
                               QTime(7, 20), 1, QTime(7, 0), QTime(7, 0, 10)}),
    [](const auto& info) { return std::string(info.param.name); });

// A ticked box always means armed: after firing, the check goes on, and the alarm fires
// again at the wake time of every following day.
TEST_F(Alarm, FiredAlarmStaysArmedAndFiresAgainEachDay) {
    // Armed at 06:59:50, the first check lands exactly on 07:00:00, and every later one on a
    // multiple of 10 s.
    setWakeTime(7, 0);
    armAt(QTime(6, 59, 50));
    clock.Advance(10000);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(isArmed());
    EXPECT_EQ(form->N3->Caption(), "Выключить");
    for (int day = 1; day <= 3; ++day) {
        SCOPED_TRACE(day);
        // The next firing is due 24 h after the last. A 25 h window reaches it but not the one
        // after, so a skipped day fails here instead of being hidden by the following day.
        const auto firedAt = runUntilFired(25LL * 3600 * 1000);
        ASSERT_TRUE(firedAt.has_value());
        EXPECT_EQ(QDate(2026, 12, 15).daysTo(firedAt->date()), day);
        EXPECT_GE(firedAt->time(), QTime(7, 0));
        EXPECT_LE(firedAt->time(), QTime(7, 0, 10));
        EXPECT_EQ(boxes.Texts().size(), day + 1);
        EXPECT_TRUE(isArmed());
        EXPECT_EQ(form->N3->Caption(), "Выключить");
    }
    // Unticking still ends it.
    form->CheckBox3->SetChecked(false);
    EXPECT_EQ(form->N3->Caption(), "Включить");
    clock.Advance(3LL * 24 * 3600 * 1000);
    // Four boxes, the first day's and one for each of the three days in the loop; three more days
    // disarmed add none.
    EXPECT_EQ(boxes.Texts().size(), 4);
}

// Having fired today must not block a different wake time later the same day: 07:00 has fired, and
// 07:20 still fires on that date.
TEST_F(Alarm, NewWakeTimeSetAfterFiringFiresAtThatTime) {
    setWakeTime(7, 0);
    armAt(QTime(6, 59, 50));
    clock.Advance(10000);
    ASSERT_EQ(boxes.Texts().size(), 1);
    clock.Advance(60000); // 07:01:00
    setWakeTime(7, 20);
    const auto firedAt = runUntilFired(3600 * 1000);
    ASSERT_TRUE(firedAt.has_value());
    EXPECT_EQ(firedAt->date(), QDate(2026, 12, 15));
    EXPECT_GE(firedAt->time(), QTime(7, 20));
    EXPECT_LE(firedAt->time(), QTime(7, 20, 10));
    EXPECT_EQ(boxes.Texts().size(), 2);
}

struct OnceCase {
    const char* name;
    // Runs once the alarm has fired at 07:00:00; may move the clock.
    std::function<void(TForm1&, ManualClock&)> afterFiring;
    // Runs while the first box is open; may move the clock.
    std::function<void(TForm1&, ManualClock&)> whileOpen;
};

void PrintTo(const OnceCase& c, std::ostream* os) {
    *os << c.name;
}

// The checks at 07:00:10, :20 and so on still match the wake time after the one that fired. These
// cases show that neither an open box nor changing the time and setting it back makes one of them
// fire again.
class AlarmOncePerWakeMinute : public Alarm, public ::testing::WithParamInterface<OnceCase> {};

TEST_P(AlarmOncePerWakeMinute, NoSecondFiringInsideTheSameMinute) {
    const OnceCase& c = GetParam();
    setWakeTime(7, 0);
    // Limited to the first box: if a second one opened wrongly, the callback would otherwise move
    // the clock again from inside it.
    whileBoxOpen = [&](int n) {
        if (n == 1 && c.whileOpen)
            c.whileOpen(*form, clock);
    };
    armAt(QTime(6, 59, 50));
    clock.Advance(10000); // 07:00:00
    if (c.afterFiring)
        c.afterFiring(*form, clock);
    // The distance is measured from the current time because the cases have already moved the
    // clock by different amounts. Ending at 07:01:30 covers the rest of the wake minute and the
    // checks just after it.
    clock.Advance(clock.Now().msecsTo(QDateTime(QDate(2026, 12, 15), QTime(7, 1, 30))));
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(isArmed());
    EXPECT_EQ(form->N3->Caption(), "Выключить");
}

INSTANTIATE_TEST_SUITE_P(, AlarmOncePerWakeMinute,
                         ::testing::Values(OnceCase{"ChecksGoOnThroughTheMinute", {}, {}},
                                           OnceCase{"WhileItsBoxIsOpen",
                                                    {},
                                                    [](TForm1&, ManualClock& clock) {
                                                        // From 07:00:00 this runs the checks at 07:00:10 to
                                                        // 07:00:50 while the box is still open.
                                                        clock.Advance(55000);
                                                    }},
                                           OnceCase{"SameTimeSetAgainInsideTheMinute",
                                                    [](TForm1& form, ManualClock& clock) {
                                                        clock.Advance(20000);
                                                        // The check at 07:00:30 sees 07:01 as the wake time
                                                        // and does not match. Once the minute is back at 0,
                                                        // the checks at :40 and :50 match 07:00 again, and
                                                        // must still count it as already fired.
                                                        form.SpinEdit2->SetValue(1);
                                                        clock.Advance(10000);
                                                        form.SpinEdit2->SetValue(0);
                                                    },
                                                    {}},
                                           OnceCase{"SameTimeSetAgainWhileItsBoxIsOpen",
                                                    {},
                                                    [](TForm1& form, ManualClock& clock) {
                                                        // The checks at :10 and :20 see 08:00. After the
                                                        // hour is set back to 7, those at :30, :40 and :50
                                                        // fall inside the minute that has already fired.
                                                        form.SpinEdit1->SetValue(8);
                                                        clock.Advance(20000);
                                                        form.SpinEdit1->SetValue(7);
                                                        clock.Advance(30000);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The checks go on while a box stays open: the next day's alarm opens its own box over
// one that nobody dismissed.
TEST_F(Alarm, NextDaysAlarmFiresWhileTheFirstBoxIsStillOpen) {
    setWakeTime(7, 0);
    std::optional<QDateTime> secondAt;
    int openWhenSecondShown = 0;
    whileBoxOpen = [&](int n) {
        if (n == 1) {
            // Runs inside the first box's callback, so the second box opens in a nested call
            // before the first one has returned.
            clock.Advance(25LL * 3600 * 1000);
        } else {
            secondAt = clock.Now();
            openWhenSecondShown = boxes.Open();
        }
    };
    armAt(QTime(6, 59, 50));
    clock.Advance(10000);
    EXPECT_EQ(boxes.Texts().size(), 2);
    ASSERT_TRUE(secondAt.has_value());
    EXPECT_EQ(secondAt->date(), QDate(2026, 12, 16));
    EXPECT_GE(secondAt->time(), QTime(7, 0));
    EXPECT_LE(secondAt->time(), QTime(7, 0, 10));
    // Two boxes open at once proves that the first was never closed to make room for the second.
    EXPECT_EQ(openWhenSecondShown, 2);
}

// The memory of a minute already fired lasts only as long as the alarm stays armed. Unticking and
// ticking clears it and restarts the interval, so the alarm fires at 07:00:05, then 10 s after
// each re-arming, at 07:00:15 and 07:00:25.
TEST_F(Alarm, RearmingInsideTheMinuteFiresAgainByBoxOrMenu) {
    setWakeTime(7, 0);
    armAt(QTime(6, 59, 55));
    clock.Advance(10000); // 07:00:05, fired
    ASSERT_EQ(boxes.Texts().size(), 1);

    form->CheckBox3->SetChecked(false);
    form->CheckBox3->SetChecked(true);
    clock.Advance(10000); // 07:00:15
    EXPECT_EQ(boxes.Texts().size(), 2);

    form->N3->Click(); // "Выключить"
    EXPECT_FALSE(form->CheckBox3->Checked());
    EXPECT_EQ(form->N3->Caption(), "Включить");
    form->N3->Click(); // "Включить"
    EXPECT_TRUE(isArmed());
    clock.Advance(10000); // 07:00:25
    EXPECT_EQ(boxes.Texts().size(), 3);
}

TEST_F(Alarm, WakeTimeChangedWhileArmedCountsAtNextCheckWithoutRestartingInterval) {
    setWakeTime(9, 0);
    armAt(QTime(7, 30, 0));
    clock.Advance(6000); // 07:30:06
    setWakeTime(7, 30);
    // Brings the clock to 07:30:09.999, a millisecond before the check counted from arming. Had
    // the new wake time restarted the interval, that check would come only at 07:30:16.
    clock.Advance(3999);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    clock.Advance(1); // 07:30:10, the unchanged interval's tick
    EXPECT_EQ(boxes.Texts().size(), 1);
}

struct FiringCase {
    const char* name;
    bool playSound;
    bool loop;
    // The level goes to both channels as two 16-bit halves printed in hex: 60000 is ea60, giving
    // "volume ea60ea60", and 30000 is 7530.
    int slider;
    QStringList expected;
};

void PrintTo(const FiringCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmFiring : public Alarm, public ::testing::WithParamInterface<FiringCase> {};

// The whole log is compared, so an extra or reordered call fails as well. With the sound option
// off, neither the volume nor the sound is touched, even when looping is ticked.
TEST_P(AlarmFiring, SetsVolumeThenPlaysThenShowsTheMessage) {
    const FiringCase& c = GetParam();
    form->CheckBox2->SetChecked(c.playSound);
    form->CheckBox4->SetChecked(c.loop);
    form->Edit1->SetText("/s/ring.wav");
    form->TrackBar1->SetPosition(c.slider);
    setWakeTime(6, 0);
    // The first check comes at 06:00:09, inside the wake minute.
    armAt(QTime(5, 59, 59));
    // Removes anything logged while the options were set and the alarm armed, leaving only the
    // firing's own calls.
    log.clear();
    clock.Advance(10000);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(boxes.Captions().value(0), "Рассветник");
}

INSTANTIATE_TEST_SUITE_P(
    , AlarmFiring,
    ::testing::Values(
        FiringCase{"PlayedOnceBoxAfterTheSound",
                   true,
                   false,
                   60000,
                   {"volume ea60ea60", QString("play '/s/ring.wav' %1").arg(kOnceFlags),
                    "box 1 'Вставай!!!'"}},
        FiringCase{"LoopedBoxAtOnce",
                   true,
                   true,
                   30000,
                   {"volume 75307530", QString("play '/s/ring.wav' %1").arg(kLoopFlags),
                    "box 1 'Вставай!!!'"}},
        FiringCase{"SliderAt0StillPlays",
                   true,
                   false,
                   0,
                   {"volume 00000000", QString("play '/s/ring.wav' %1").arg(kOnceFlags),
                    "box 1 'Вставай!!!'"}},
        FiringCase{"LoopWithoutSoundOptionOnlyTheBox", false, true, 60000, {"box 1 'Вставай!!!'"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty sound name still produces a play call and an empty message still opens a box; neither
// cancels its step. The slider's 100 is hex 64, hence 0064 in each half.
TEST_F(Alarm, EmptyMessageAndEmptySoundNameAreHandedOnUnchanged) {
    form->CheckBox2->SetChecked(true);
    form->Edit1->SetText("");
    form->Edit2->SetText("");
    form->TrackBar1->SetPosition(100);
    setWakeTime(6, 0);
    armAt(QTime(6, 0));
    clock.Advance(10000);
    EXPECT_EQ(log,
              QStringList({"volume 00640064", QString("play '' %1").arg(kOnceFlags), "box 1 ''"}));
}

struct DisarmCase {
    const char* name;
    bool playSound;
    bool restore;
    QStringList expected;
};

void PrintTo(const DisarmCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmDisarming : public Alarm, public ::testing::WithParamInterface<DisarmCase> {};

// The alarm has not fired here, yet disarming still stops the sound or restores the volume. Only
// the ticked options decide, not whether anything was started.
TEST_P(AlarmDisarming, StopsAndRestoresByTheTwoBoxesAlone) {
    const DisarmCase& c = GetParam();
    // The levels that a restore puts back, one per channel: 20000 is hex 4e20, so "volume
    // 4e204e20" is the restore.
    const testing_support::ScopedSavedLevels saved(20000, 20000);
    form->CheckBox2->SetChecked(c.playSound);
    form->CheckBox5->SetChecked(c.restore);
    armAt(QTime(6, 0)); // never fires: the wake time is 0:00
    log.clear();
    form->CheckBox3->SetChecked(false);
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->N3->Caption(), "Включить");
}

INSTANTIATE_TEST_SUITE_P(
    , AlarmDisarming,
    ::testing::Values(
        DisarmCase{"NeitherBox", false, false, {}},
        DisarmCase{"SoundStops", true, false, {"stop 0"}},
        DisarmCase{"VolumeRestored", false, true, {"volume 4e204e20"}},
        DisarmCase{"SoundStopsThenVolumeRestored", true, true, {"stop 0", "volume 4e204e20"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The outer firing is still waiting on its box when the alarm is disarmed, re-armed and fires
// again. The log shows one stop between two complete firings, and the slider left at 0 gives the
// zero volume.
TEST_F(Alarm, DisarmWhileBoxIsOpenStopsTheLoopAndReArmOpensASecondBox) {
    form->CheckBox2->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    form->Edit1->SetText("/s/loop.wav");
    setWakeTime(7, 0);
    int openWhenSecondShown = 0;
    whileBoxOpen = [&](int n) {
        if (n == 1) {
            form->CheckBox3->SetChecked(false); // handlers run nested while the box is open
            form->CheckBox3->SetChecked(true);
            // Re-armed at 07:00:05, so the new first check comes at 07:00:15.
            clock.Advance(10000); // a check still inside the minute
        } else {
            openWhenSecondShown = boxes.Open();
        }
    };
    armAt(QTime(6, 59, 55));
    clock.Advance(10000);
    EXPECT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(openWhenSecondShown, 2) << "the second box opens over the first";
    EXPECT_EQ(
        log, QStringList({"volume 00000000", QString("play '/s/loop.wav' %1").arg(kLoopFlags),
                          "box 1 'Вставай!!!'", "stop 0", "volume 00000000",
                          QString("play '/s/loop.wav' %1").arg(kLoopFlags), "box 2 'Вставай!!!'"}));
}

// The sound option is read at the moment of disarming, not remembered from the firing. With it
// already unticked, disarming sends no stop.
TEST_F(Alarm, SoundOptionUntickedBeforeDisarmLeavesTheLoopPlaying) {
    form->CheckBox2->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    setWakeTime(6, 0);
    armAt(QTime(6, 0));
    clock.Advance(10000);
    log.clear();
    form->CheckBox2->SetChecked(false);
    form->CheckBox3->SetChecked(false);
    EXPECT_FALSE(log.contains("stop 0"));
}

// ---------------------------------------------------------------------------
// Steps of the wall clock while the timers run on (a time synchronisation after boot, a
// manual change, a resume from suspend).

QDateTime dayAt(int day, int hour, int minute, int second = 0) {
    // Days count from 15 December 2026, the date on which the fixture's clock starts; addDays
    // handles the change of date.
    return QDateTime(QDate(2026, 12, 15).addDays(day), QTime(hour, minute, second));
}

// Works with two clocks: `clock` drives the timers and sets the starting time, `stepped` is the
// wall clock the form reads. They agree until the first step.
class AlarmClockStep : public Alarm {
protected:
    void SetUp() override {
        Alarm::SetUp();
        // Records wall time, which after a step differs from the timers' time. The log entry from
        // the base fixture is still written first.
        whileBoxOpen = [this](int) { firedAt.push_back(stepped.Now()); };
    }
    // Time passes until the wall clock shows `wall`.
    void runTo(const QDateTime& wall) {
        // msecsTo compares moments, not clock readings, so across a summer time change this is the
        // real time that passes: 01:50 to 06:00 is 3 h 10 min on the spring day.
        const qint64 ms = stepped.Now().msecsTo(wall);
        ASSERT_GE(ms, 0) << "the clock cannot run backwards";
        stepped.Advance(ms);
    }
    void arm(const QTime& wake, const QDateTime& at) {
        // Sets the underlying clock, so it has to come before any step: an offset already made
        // would be added on top of `at`.
        clock.Set(at);
        setWakeTime(wake.hour(), wake.minute());
        form->CheckBox3->SetChecked(true);
    }
    // The alarm still fires at the next wake time after `after`, within 10 s, and once.
    void expectFiresNextAt(const QTime& wake, const QDateTime& after) {
        // A wake time equal to `after` counts as past and moves to the next day. addDays keeps the
        // local time of day, also where the day is not 24 h long.
        QDateTime next(after.date(), wake);
        if (next <= after)
            next = next.addDays(1);
        const auto before = firedAt.size();
        runTo(next.addSecs(-1));
        EXPECT_EQ(firedAt.size(), before) << "nothing before " << next.toString().toStdString();
        // Runs 10 s beyond the end of the wake minute, so a second firing inside that minute would
        // show up in the count.
        runTo(next.addSecs(70));
        ASSERT_EQ(firedAt.size(), before + 1) << "at " << next.toString().toStdString();
        EXPECT_GE(firedAt.back(), next);
        EXPECT_LE(firedAt.back(), next.addSecs(10));
    }

    // Built after the base fixture's clock, which it wraps, and before SetUp creates the form,
    // which therefore gets this clock.
    SteppedClock stepped{clock};
    std::vector<QDateTime> firedAt; // wall clock
};

struct ForwardCase {
    const char* name;
    QTime wake;
    QDateTime armed;
    QDateTime stepFrom;
    QDateTime stepTo;
    bool firesAtTheNextCheck;
};

void PrintTo(const ForwardCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmForwardStep : public AlarmClockStep,
                         public ::testing::WithParamInterface<ForwardCase> {};

// A check that finds the wake minute fell between the previous check and now fires at
// once, while the wake time is less than an hour past.
TEST_P(AlarmForwardStep, FiresAtTheNextCheckWhileLessThanAnHourLate) {
    const ForwardCase& c = GetParam();
    arm(c.wake, c.armed);
    runTo(c.stepFrom);
    // Without this, a firing before the step could pass for the one the step is meant to cause.
    ASSERT_TRUE(firedAt.empty());
    stepped.StepTo(c.stepTo);
    stepped.Advance(10000); // the next check, 10 s after the one before the step
    if (c.firesAtTheNextCheck) {
        ASSERT_EQ(firedAt.size(), 1u);
        EXPECT_LE(firedAt[0], c.stepTo.addSecs(10));
    } else {
        EXPECT_TRUE(firedAt.empty());
    }
    EXPECT_TRUE(isArmed());
    // Whether the step fired the alarm, skipped the minute or stopped short of it, the next
    // regular wake time must still work.
    expectFiresNextAt(c.wake, stepped.Now());
}

// Lateness is measured at the check, 10 s after the step. Stepped to 07:58:55, the check at
// 07:59:05 is 59 min 5 s late and fires; stepped to 07:59:50, it falls exactly on 08:00:00, a full
// hour late, and does not. In "BeforeTheFirstCheck" the moment of arming takes the place of the
// previous check. For a 23:59 wake time and a step to 00:20, the missed minute belongs to the day
// before.
INSTANTIATE_TEST_SUITE_P(
    , AlarmForwardStep,
    ::testing::Values(ForwardCase{"OverTheMinute", QTime(7, 0), dayAt(0, 6, 55),
                                  dayAt(0, 6, 59, 30), dayAt(0, 7, 10), true},
                      // The checks come at :00, :10, ... of the timers: 07:59:05 and 08:01:05 here.
                      ForwardCase{"FiftyNineMinutesLate", QTime(7, 0), dayAt(0, 6, 55),
                                  dayAt(0, 6, 59, 30), dayAt(0, 7, 58, 55), true},
                      ForwardCase{"ExactlyAnHourLate", QTime(7, 0), dayAt(0, 6, 55),
                                  dayAt(0, 6, 59, 30), dayAt(0, 7, 59, 50), false},
                      ForwardCase{"SixtyOneMinutesLate", QTime(7, 0), dayAt(0, 6, 55),
                                  dayAt(0, 6, 59, 30), dayAt(0, 8, 0, 55), false},
                      ForwardCase{"NotReachingTheMinute", QTime(7, 0), dayAt(0, 6, 0),
                                  dayAt(0, 6, 30), dayAt(0, 6, 58), false},
                      ForwardCase{"BeforeTheFirstCheck", QTime(7, 0), dayAt(0, 6, 59),
                                  dayAt(0, 6, 59), dayAt(0, 7, 30), true},
                      ForwardCase{"AcrossMidnight", QTime(0, 10), dayAt(0, 23, 50),
                                  dayAt(0, 23, 55), dayAt(1, 0, 40), true},
                      ForwardCase{"AcrossMidnightToAWakeTimeBeforeIt", QTime(23, 59),
                                  dayAt(0, 23, 50), dayAt(0, 23, 58, 30), dayAt(1, 0, 20), true},
                      ForwardCase{"OverADay", QTime(7, 0), dayAt(0, 7, 30), dayAt(0, 8, 0),
                                  dayAt(1, 7, 15), true}),
    [](const auto& info) { return std::string(info.param.name); });

struct Step {
    // Read on the wall clock as the previous step left it, so it must not lie before that step's
    // target.
    QDateTime runTo; // time passes until the wall clock shows this
    QDateTime stepTo;
};

struct BackwardCase {
    const char* name;
    QTime wake;
    QDateTime armed;
    std::vector<Step> steps; // the last one steps back over the minute the alarm fired for
};

void PrintTo(const BackwardCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmBackwardStep : public AlarmClockStep,
                          public ::testing::WithParamInterface<BackwardCase> {};

// Once the clock is set back, the wall time passes the same wake minute again, or is still inside
// it, and the alarm must stay quiet until the next day.
TEST_P(AlarmBackwardStep, NeverFiresTheSameWakeMinuteTwice) {
    const BackwardCase& c = GetParam();
    arm(c.wake, c.armed);
    for (const Step& step : c.steps) {
        runTo(step.runTo);
        stepped.StepTo(step.stepTo);
    }
    ASSERT_EQ(firedAt.size(), 1u) << "fired once before stepping back";
    // Two hours carry every case past the replayed minute; the furthest step back, to 06:50, runs
    // on to 08:50.
    runTo(stepped.Now().addSecs(2 * 3600));
    EXPECT_EQ(firedAt.size(), 1u);
    EXPECT_TRUE(isArmed());
    expectFiresNextAt(c.wake, stepped.Now());
}

// In "AfterALateFiring" the step to 07:20 makes the alarm fire at 07:20:10, and the step back to
// 06:50 then brings 07:00 round again: the late firing already stands for that minute. In
// "AcrossMidnight" the clock returns to the previous date, so the repeated 00:00 is the same
// minute of the same day, not a new day's alarm.
INSTANTIATE_TEST_SUITE_P(, AlarmBackwardStep,
                         ::testing::Values(BackwardCase{"OverTheMinute",
                                                        QTime(7, 0),
                                                        dayAt(0, 6, 59),
                                                        {{dayAt(0, 7, 0, 30), dayAt(0, 6, 58)}}},
                                           BackwardCase{"InsideTheMinute",
                                                        QTime(7, 0),
                                                        dayAt(0, 6, 59),
                                                        {{dayAt(0, 7, 0, 45), dayAt(0, 7, 0, 5)}}},
                                           BackwardCase{"AfterALateFiring",
                                                        QTime(7, 0),
                                                        dayAt(0, 6, 55),
                                                        {{dayAt(0, 6, 59, 30), dayAt(0, 7, 20)},
                                                         {dayAt(0, 7, 25), dayAt(0, 6, 50)}}},
                                           BackwardCase{"AcrossMidnight",
                                                        QTime(0, 0),
                                                        dayAt(0, 23, 59),
                                                        {{dayAt(1, 0, 0, 30), dayAt(0, 23, 58)}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The local time zone for the life of a fixture (TZ and tzset), set before the clock.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The value is copied at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; changing the variable alone need not affect local
        // times.
        tzset();
    }
    ~ScopedTimeZone() {
        // An unset TZ and an empty one are different settings, so a variable that was not there is
        // removed again rather than set to "".
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would restore the old zone a second time, possibly while another object still relies
    // on its own.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// A struct of its own so that it can be a base class. Bases are built in the order listed, ahead
// of the members, and destroyed in reverse, so the zone is set before the fixture's clock exists
// and outlives it.
struct Berlin {
    ScopedTimeZone zone{"Europe/Berlin"};
};

// In Berlin summer time starts on 2027-03-28 (02:00 becomes 03:00) and ends on
// 2027-10-31 (03:00 becomes 02:00 again).
const QDate kSpring(2027, 3, 28);
const QDate kAutumn(2027, 10, 31);

struct SummerTimeCase {
    const char* name;
    QDate day;
    QTime wake;
    QTime armed;
    QTime firesFrom; // invalid: no firing that day
    QTime firesBy;
    // For example, 02:30 on the autumn day is 00:30 UTC at offset 2 and 01:30 UTC at offset 1;
    // only the offset says which one is meant.
    int offsetHours; // from UTC, of those two: a time of the repeated hour is there twice
};

void PrintTo(const SummerTimeCase& c, std::ostream* os) {
    *os << c.name;
}

// Berlin is set first, so every time the fixture makes is in its zone.
class AlarmSummerTime : private Berlin,
                        public AlarmClockStep,
                        public ::testing::WithParamInterface<SummerTimeCase> {};

// The checks come every 10 s of real time while the local time jumps; the alarm fires
// once that day, and the next day at the wake time as usual.
TEST_P(AlarmSummerTime, FiresOnceAtTheWakeMinuteOrTheJumpOverIt) {
    const SummerTimeCase& c = GetParam();
    arm(c.wake, QDateTime(c.day, c.armed));
    // 06:00 lies after both time changes, so on the autumn day the whole repeated hour has passed
    // and a second firing would be counted.
    runTo(QDateTime(c.day, QTime(6, 0)));
    if (c.firesFrom.isValid()) {
        ASSERT_EQ(firedAt.size(), 1u);
        const int offset = c.offsetHours * 3600;
        // Shown in the same offset as the bounds, so a failure message can be compared with them
        // directly.
        const std::string seen =
            firedAt[0].toOffsetFromUtc(offset).toString(Qt::ISODate).toStdString();
        // Fixed offsets make the bounds exact moments; a local 02:30 in autumn would be ambiguous
        // and could accept the wrong one.
        EXPECT_GE(firedAt[0], QDateTime(c.day, c.firesFrom, Qt::OffsetFromUTC, offset)) << seen;
        EXPECT_LE(firedAt[0], QDateTime(c.day, c.firesBy, Qt::OffsetFromUTC, offset)) << seen;
    } else {
        EXPECT_TRUE(firedAt.empty());
    }
    EXPECT_TRUE(isArmed());
    expectFiresNextAt(c.wake, stepped.Now());
}

// Armed at 01:50, the checks go from 01:59:50 straight to 03:00:00, which is where a skipped wake
// minute fires. "FirstSkippedMinute" sets 02:00, a full hour before 03:00 by the clock's reading
// although only 10 s have passed, and it must fire all the same. The minute before the jump is
// still at offset 1, those after it at offset 2.
INSTANTIATE_TEST_SUITE_P(
    , AlarmSummerTime,
    ::testing::Values(SummerTimeCase{"SkippedHourFiresAtTheJump", kSpring, QTime(2, 30),
                                     QTime(1, 50), QTime(3, 0), QTime(3, 0, 10), 2},
                      SummerTimeCase{"FirstSkippedMinute", kSpring, QTime(2, 0), QTime(1, 50),
                                     QTime(3, 0), QTime(3, 0, 10), 2},
                      SummerTimeCase{"LastSkippedMinute", kSpring, QTime(2, 59), QTime(1, 50),
                                     QTime(3, 0), QTime(3, 0, 10), 2},
                      SummerTimeCase{"MinuteBeforeTheJump", kSpring, QTime(1, 59), QTime(1, 50),
                                     QTime(1, 59), QTime(1, 59, 10), 1},
                      SummerTimeCase{"MinuteAfterTheJump", kSpring, QTime(3, 0), QTime(1, 50),
                                     QTime(3, 0), QTime(3, 0, 10), 2},
                      // Armed after the jump, as after any wake minute: tomorrow.
                      SummerTimeCase{"ArmedAfterTheJump", kSpring, QTime(2, 30), QTime(3, 5),
                                     QTime(), QTime(), 0},
                      // The first 02:30 fires; the repeated hour's 02:30 is the same wake minute.
                      SummerTimeCase{"RepeatedHourFiresOnce", kAutumn, QTime(2, 30), QTime(1, 50),
                                     QTime(2, 30), QTime(2, 30, 10), 2},
                      SummerTimeCase{"FirstRepeatedMinuteFiresOnce", kAutumn, QTime(2, 0),
                                     QTime(1, 50), QTime(2, 0), QTime(2, 0, 10), 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
