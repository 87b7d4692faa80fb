/*
 * Checks which wake minute comes next for the alarm, and that the window keeps a helper process
 * running for it. AlarmCheck is asked directly with fixed times, while the window is driven
 * through its controls under a manual clock. The helper is a shell script in a temporary folder
 * that appends its start and end to a record file. The tests wait in real time, within a bound,
 * until that file holds the expected lines, since the processes do not follow the manual clock.
 */
#include "alarm/AlarmCheck.h"
#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "support/Recorders.h"
#include "support/ScopedServices.h"
#include "support/SoundRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The next wake minute that has not fired, by the check's memory.
struct NextWakeCase {
    const char* name;
    QDateTime now;
    QTime wake;
    QDateTime firedAt; // a check that fired, or none
    QDateTime expected;
};

const QDate kDay(2026, 12, 15);

class NextWake : public ::testing::TestWithParam<NextWakeCase> {};

// A wake minute that has begun still counts until it fires: at 07:00:30 the answer is today's
// 07:00, but after a firing at 07:00:05 it is tomorrow's. For a wake at 00:00 asked at 23:59:30,
// the next minute already lies on the following date.
TEST_P(NextWake, IsTheNextUnfiredWakeMinute) {
    const NextWakeCase& c = GetParam();
    AlarmCheck check;
    check.Arm(c.now.addSecs(-3600));
    // An empty `firedAt` means that no check has fired. Otherwise Due is called for its effect as
    // well as its result: it makes the check remember that this minute is spent.
    if (c.firedAt.isValid()) {
        ASSERT_TRUE(check.Due(c.firedAt, c.wake.hour(), c.wake.minute()));
    }
    EXPECT_EQ(check.NextWake(c.now, c.wake.hour(), c.wake.minute()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextWake,
    ::testing::Values(NextWakeCase{"LaterToday",
                                   QDateTime(kDay, QTime(6, 0)),
                                   QTime(7, 0),
                                   {},
                                   QDateTime(kDay, QTime(7, 0))},
                      NextWakeCase{"PastToday",
                                   QDateTime(kDay, QTime(8, 0)),
                                   QTime(7, 0),
                                   {},
                                   QDateTime(kDay.addDays(1), QTime(7, 0))},
                      NextWakeCase{"InsideTheMinuteNotFired",
                                   QDateTime(kDay, QTime(7, 0, 30)),
                                   QTime(7, 0),
                                   {},
                                   QDateTime(kDay, QTime(7, 0))},
                      NextWakeCase{"InsideTheMinuteFired", QDateTime(kDay, QTime(7, 0, 30)),
                                   QTime(7, 0), QDateTime(kDay, QTime(7, 0, 5)),
                                   QDateTime(kDay.addDays(1), QTime(7, 0))},
                      NextWakeCase{"Midnight",
                                   QDateTime(kDay, QTime(23, 59, 30)),
                                   QTime(0, 0),
                                   {},
                                   QDateTime(kDay.addDays(1), QTime(0, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's side of the wake: the helper it runs (a stand-in that records the moment
// it was given and its end), a minute ahead of the wake minute, moved and cancelled.
class WakeUp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The loop holds the helper until its standard input ends, and only then is the end line
        // written. That line therefore shows a helper that was let go and finished by itself, not
        // one that was killed.
        writeHelper(QStringLiteral("echo \"armed $moment\"\n"
                                   "while read -r _; do :; done\n"
                                   "echo \"end $moment\" >>'%1'\n")
                        .arg(recordPath()));
        form = std::make_unique<TForm1>();
    }
    // The stand-in helper: it records the moment it reads, then does what `rest` says.
    // Builtins only: the helper gets no environment, so no PATH.
    void writeHelper(const QString& rest) {
        const QString script = folder.filePath(QStringLiteral("dawnling-wake"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The moment arrives as one line on standard input. `rest` is appended after this text has
        // had its own %1 filled, so a caller must fill the path in `rest` first. Appending with >>
        // lets two runs write without erasing each other's lines.
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "read -r moment\n"
                                  "echo \"start $moment\" >>'%1'\n")
                       .arg(recordPath())
                       .toUtf8() +
                   rest.toUtf8());
        // Closing writes out the buffered text, and Linux refuses to execute a file still open for
        // writing. The owner's execute bit is needed as well.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        services->wakeHelper = script;
    }
    // The form goes before any member is destroyed, so its helper ends while the folder is still
    // there. A test that has already reset it leaves nothing to do here.
    void TearDown() override { form.reset(); }

    QString recordPath() const { return folder.filePath(QStringLiteral("record")); }
    // A missing file reads as an empty record: no helper has started yet.
    QStringList record() const {
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Waits (bounded) until the stand-in has recorded `lines`, in any order: two runs
    // of it write at once.
    QStringList waitForRecord(QStringList lines) {
        // Both sides are sorted, so the result must be compared with a sorted list.
        lines.sort();
        QStringList seen;
        QElapsedTimer waited;
        waited.start();
        do {
            // Events are handled between the reads, so the window's pending work can go on while
            // the test waits.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
            seen = record();
            seen.sort();
        } while (seen != lines && waited.elapsed() < 10000);
        // After 10 s without a match this still returns what was last seen, so the caller's check
        // fails showing the real lines.
        return seen;
    }
    static QStringList sorted(QStringList lines) {
        lines.sort();
        return lines;
    }
    // Local time on kDay, or `days` later, as seconds since the epoch in text: the form in which
    // the helper receives its moment.
    static QString at(const QTime& time, int days = 0) {
        return QString::number(QDateTime(kDay.addDays(days), time).toSecsSinceEpoch());
    }

    QTemporaryDir folder;
    testing_support::ScopedServices services;
    testing_support::ScopedManualClock clock{QDateTime(kDay, QTime(6, 0))};
    QStringList soundCalls;
    testing_support::SoundRecorder sound{&soundCalls}; // the wake, not the sound, is tested
    testing_support::MessageBoxRecorder boxes;
    std::unique_ptr<TForm1> form;
};

// Arming for 07:00 starts a helper for 06:59. Moving the minute to 30 while armed starts one for
// 07:29 and ends the first, and the disarm ends the second. The record only grows, so each
// expected list repeats the lines before it.
TEST_F(WakeUp, ArmedTheHelperWakesAMinuteAheadMovesWithTheTimeAndEndsOnDisarm) {
    form->SpinEdit1->SetValue(7);
    form->SpinEdit2->SetValue(0);
    EXPECT_TRUE(record().isEmpty()) << "no wake while disarmed";
    form->CheckBox3->SetChecked(true);
    const QString first = at(QTime(6, 59));
    EXPECT_EQ(waitForRecord({"start " + first}), QStringList({"start " + first}));

    form->SpinEdit2->SetValue(30);
    const QString moved = at(QTime(7, 29));
    const QStringList afterMove{"start " + first, "start " + moved, "end " + first};
    EXPECT_EQ(waitForRecord(afterMove), sorted(afterMove));

    form->CheckBox3->SetChecked(false);
    const QStringList afterDisarm = afterMove + QStringList{"end " + moved};
    EXPECT_EQ(waitForRecord(afterDisarm), sorted(afterDisarm));
}

// At 06:59:30 the usual moment, 06:59:00, has passed, so the helper gets 07:00 itself. Once the
// alarm has fired, that helper ends and a new one starts for 06:59 on the next day.
TEST_F(WakeUp, InsideTheLastMinuteTheWakeIsTheMinuteItselfAndAfterFiringTheNextDay) {
    form->SpinEdit1->SetValue(7);
    form->SpinEdit2->SetValue(0);
    clock.SetTime(QTime(6, 59, 30));
    form->CheckBox3->SetChecked(true);
    const QString minute = at(QTime(7, 0));
    EXPECT_EQ(waitForRecord({"start " + minute}), QStringList({"start " + minute}));

    clock.AdvanceSeconds(40); // the check at 07:00:10 fires
    ASSERT_EQ(boxes.Texts().size(), 1);
    const QString tomorrow = at(QTime(6, 59), 1);
    const QStringList next{"start " + minute, "start " + tomorrow, "end " + minute};
    EXPECT_EQ(waitForRecord(next), sorted(next));
}

TEST_F(WakeUp, QuittingEndsTheHelper) {
    form->SpinEdit1->SetValue(7);
    form->SpinEdit2->SetValue(0);
    form->CheckBox3->SetChecked(true);
    const QString first = at(QTime(6, 59));
    // The start has to be on record before the form goes, so that the end line belongs to a helper
    // that was really running.
    ASSERT_EQ(waitForRecord({"start " + first}), QStringList({"start " + first}));
    form.reset();
    const QStringList ended{"start " + first, "end " + first};
    EXPECT_EQ(waitForRecord(ended), sorted(ended));
}

// A helper without its capability says so: one journal line, no further runs, and the
// alarm is armed and fires as ever.
QStringList* journal = nullptr;
// Qt takes a plain function as its message handler, so the list is reached through the global
// `journal`. Messages of other categories are dropped, and so is everything while the pointer is
// null.
void keepJournal(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (journal && QLatin1String(context.category) == QLatin1String("dawnling.alarm"))
        *journal << text;
}

TEST_F(WakeUp, AHelperThatCannotWakeIsSaidOnceAndNothingElseChanges) {
    // Replaces the script from SetUp at the same path, before arming runs it. This one gives its
    // reason and exits at once, so it never writes an end line.
    writeHelper(QStringLiteral("echo 'unavailable no CAP_WAKE_ALARM'\nexit 3\n"));
    QStringList lines;
    journal = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(keepJournal);
    form->SpinEdit1->SetValue(7);
    form->SpinEdit2->SetValue(0);
    form->CheckBox3->SetChecked(true);
    const QString first = at(QTime(6, 59));
    EXPECT_EQ(waitForRecord({"start " + first}), QStringList({"start " + first}));
    QElapsedTimer waited;
    waited.start();
    // The start line is written before the helper answers, so the refusal may reach the window
    // later and needs its own bounded wait. Changing the time before then could start a second
    // helper.
    while (!lines.join(QLatin1Char('\n')).contains(QLatin1String("will not wake")) &&
           waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    form->SpinEdit2->SetValue(30); // a new wake time is not tried again
    clock.Advance(5430 * 1000);    // 07:30:30: the alarm fires as ever
    // Handles what is still pending while the handler is in place, so a repeated message would be
    // caught too.
    QCoreApplication::processEvents();
    // The handler and the pointer are both undone before `lines` goes out of scope. Up to here the
    // test uses only EXPECT, because an ASSERT would return early and leave the handler writing to
    // a dead list.
    qInstallMessageHandler(previous);
    journal = nullptr;

    EXPECT_EQ(lines.filter(QStringLiteral("will not wake")),
              QStringList({"the machine will not wake from suspend for the alarm: its helper " +
                           services->wakeHelper + " lacks the capability cap_wake_alarm"}));
    // One start line, although the wake time changed: the refusal stopped further runs.
    EXPECT_EQ(record(), QStringList({"start " + first}));
    EXPECT_EQ(boxes.Texts().size(), 1);
}

} // namespace
