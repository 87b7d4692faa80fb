#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "support/Recorders.h"
#include "support/SavedLevels.h"
#include "support/SoundRecorder.h"
#include "system/Sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using testing_support::ManualClock;

constexpr const char* kLoopFlags = "9";     // SND_ASYNC | SND_LOOP
constexpr const char* kOnceFlags = "20000"; // SND_FILENAME

class Alarm : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        boxes.Clear();
        boxes.during = [this](int n) {
            log << QStringLiteral("box %1 '%2'").arg(n).arg(boxes.Texts().back());
            if (whileBoxOpen)
                whileBoxOpen(n);
        };
    }

    void setWakeTime(int hour, int minute) {
        form->SpinEdit1->SetValue(hour);
        form->SpinEdit2->SetValue(minute);
    }
    void armAt(const QTime& time) {
        clock.SetTime(time);
        form->CheckBox3->SetChecked(true);
    }
    // Moves the clock until the first box opens or the time is up; returns when it fired.
    std::optional<QDateTime> runUntilFired(qint64 maxMs) {
        std::optional<QDateTime> firedAt;
        auto before = boxes.Texts().size();
        for (qint64 t = 0; t < maxMs && !firedAt; t += 1000) {
            clock.Advance(1000);
            if (boxes.Texts().size() != before)
                firedAt = clock.Now();
        }
        return firedAt;
    }
    bool isArmed() const { return form->CheckBox3->Checked() && form->Timer1->Enabled(); }

    testing_support::ScopedManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(6, 0))};
    QStringList log;
    testing_support::SoundRecorder sound{&log};
    testing_support::MessageBoxRecorder boxes;
    std::function<void(int)> whileBoxOpen;
    std::unique_ptr<TForm1> form;
};

TEST_F(Alarm, ArmingStartsTheCheckAndSetsMenuCaption) {
    EXPECT_EQ(form->N3->Caption(), "Включить");
    armAt(QTime(6, 0));
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->N3->Caption(), "Выключить");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << "no check at the moment of arming";
}

struct FireCase {
    const char* name;
    QTime wake;
    QTime armed;
    int expectDay; // days after arming
    QTime earliest;
    QTime latest;
};

void PrintTo(const FireCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmFires : public Alarm, public ::testing::WithParamInterface<FireCase> {};

TEST_P(AlarmFires, AtTheFirstCheckInsideTheWakeMinute) {
    const FireCase& c = GetParam();
    clock.Set(QDateTime(QDate(2026, 12, 15), c.armed));
    setWakeTime(c.wake.hour(), c.wake.minute());
    form->CheckBox3->SetChecked(true);
    const auto firedAt = runUntilFired(2LL * 24 * 3600 * 1000);
    ASSERT_TRUE(firedAt.has_value());
    EXPECT_EQ(QDate(2026, 12, 15).daysTo(firedAt->date()), c.expectDay);
    EXPECT_GE(firedAt->time(), c.earliest);
    EXPECT_LE(firedAt->time(), c.latest);
    EXPECT_EQ(boxes.Texts().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    , AlarmFires,
    ::testing::Values(FireCase{"Armed30sBefore", QTime(7, 0), QTime(6, 59, 30), 0, QTime(7, 0),
                               QTime(7, 0, 10)},
                      FireCase{"ArmedInsideTheMinute", QTime(7, 0), QTime(7, 0, 20), 0,
                               QTime(7, 0, 30), QTime(7, 0, 30)},
                      FireCase{"ArmedAt55sWaitsForTheNextDay", QTime(7, 0), QTime(7, 0, 55), 1,
                               QTime(7, 0), QTime(7, 0, 10)},
                      FireCase{"MidnightAcrossTheDay", QTime(0, 0), QTime(23, 59, 55), 1,
                               QTime(0, 0), QTime(0, 0, 10)},
                      FireCase{"EarlierInTheDayFiresTomorrow", QTime(6, 30), QTime(22, 0), 1,
                               QTime(6, 30), QTime(6, 30, 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Alarm, FiredStateKeepsBoxTickedTimerOffAndFiresNoMore) {
    setWakeTime(7, 0);
    armAt(QTime(6, 59, 50));
    clock.Advance(10000);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(form->CheckBox3->Checked());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->N3->Caption(), "Выключить");
    clock.Advance(3LL * 24 * 3600 * 1000);
    EXPECT_EQ(boxes.Texts().size(), 1) << "not again, also not the next day";
}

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
    clock.Advance(3999);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    clock.Advance(1); // 07:30:10, the unchanged interval's tick
    EXPECT_EQ(boxes.Texts().size(), 1);
}

struct FiringCase {
    const char* name;
    bool playSound;
    bool loop;
    int slider;
    QStringList expected;
};

void PrintTo(const FiringCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmFiring : public Alarm, public ::testing::WithParamInterface<FiringCase> {};

TEST_P(AlarmFiring, SetsVolumeThenPlaysThenShowsTheMessage) {
    const FiringCase& c = GetParam();
    form->CheckBox2->SetChecked(c.playSound);
    form->CheckBox4->SetChecked(c.loop);
    form->Edit1->SetText("/s/ring.wav");
    form->TrackBar1->SetPosition(c.slider);
    setWakeTime(6, 0);
    armAt(QTime(5, 59, 59));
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

TEST_P(AlarmDisarming, StopsAndRestoresByTheTwoBoxesAlone) {
    const DisarmCase& c = GetParam();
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

} // namespace
