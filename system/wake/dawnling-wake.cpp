// dawnling-wake: wakes the machine from suspend for the alarm, and can do nothing else.
//
// It takes one moment (seconds since the epoch) as its argument or as one line on
// standard input, refuses anything that is not a plain number of a moment within the next
// eight days, arms a CLOCK_REALTIME_ALARM timer for it (the kernel programs the real-time
// clock's wake alarm from it when the machine suspends), gives up every capability, says
// "armed <moment>" on standard output, and holds the timer until its standard input ends:
// the program's end of the pipe closing (its quit or crash) ends the wake with it.
//
// Installed with CAP_WAKE_ALARM as its one file capability. The kernel asks for that
// capability at every timerfd_settime of an alarm timer, so after arming this process
// could not move its timer: a new wake moment is a new run, and closing the pipe cancels.
//
// Replies (one line on standard output) and exit statuses:
//   armed <moment>        the timer is set; exits 0 when standard input ends
//   armed <moment> without a wake clock
//                         the same, but the kernel has no real-time clock that can wake
//                         the machine (a virtual machine, a container): it holds an
//                         ordinary timer, which wakes nothing
//   refused <why>         exit 2: the moment is not a number, past or too far ahead
//   unavailable <why>     exit 3: no CAP_WAKE_ALARM; exit 4: the kernel has no alarm
//                         timers
//
// Only the C library: no environment is read, no file opened, nothing executed.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr long long kFurthestAhead = 8LL * 24 * 60 * 60;
constexpr int kRefused = 2;
constexpr int kNoCapability = 3;
constexpr int kNoWakeClock = 4;
constexpr size_t kLongestLine = 32;

void reply(const char* text) {
    // One write for the whole line, so a reader never sees half of it.
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%s\n", text);
    if (length <= 0)
        return;
    // A reader that has gone can do nothing with the reply.
    if (::write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0)
        return;
}

[[noreturn]] void refuse(const char* why) {
    char text[96];
    std::snprintf(text, sizeof text, "refused %s", why);
    reply(text);
    std::_Exit(kRefused);
}

// Sets the capability sets to `keep` alone (0 for none).
bool keepCapabilities(unsigned long long keep) {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
        const auto word = static_cast<__u32>(keep >> (32 * i));
        data[i].effective = word;
        data[i].permitted = word;
        data[i].inheritable = 0;
    }
    if (::syscall(SYS_capset, &header, data) != 0)
        return false;
    // Nothing reaches a program started later: no ambient set, and no execve that
    // could gain any privilege.
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

// Run as root (a test, an administrator), the bounding set also loses everything but
// `keep`; an ordinary user's run may not change it and needs not.
void narrowBoundingSet(int keep) {
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        if (cap != keep)
            ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
}

// The moment's text: the argument, or the first line of standard input.
void readMoment(int argc, char** argv, char* text, size_t size) {
    if (argc > 2)
        refuse("more than one moment");
    if (argc == 2) {
        if (std::strlen(argv[1]) >= size)
            refuse("not a moment");
        std::strcpy(text, argv[1]);
        return;
    }
    size_t length = 0;
    for (;;) {
        char c;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            refuse(length == 0 ? "no moment given" : "not a moment");
        if (c == '\n')
            break;
        if (length + 1 >= size)
            refuse("not a moment");
        text[length++] = c;
    }
    text[length] = '\0';
}

// Seconds since the epoch: digits only, no sign, blank or other text.
long long parseMoment(const char* text) {
    if (*text == '\0')
        refuse("not a moment");
    long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            refuse("not a moment");
        if (value > (LLONG_MAX - 9) / 10)
            refuse("too far ahead");
        value = value * 10 + (*p - '0');
    }
    return value;
}

bool hasWakeClock() {
    sigevent event{};
    event.sigev_notify = SIGEV_NONE;
    timer_t probe;
    if (::timer_create(CLOCK_REALTIME_ALARM, &event, &probe) != 0)
        return errno != EOPNOTSUPP && errno != ENOTSUP;
    ::timer_delete(probe);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Nothing of the caller's environment is read; the three standard streams are all
    // this process keeps.
    ::clearenv();
    ::close_range(3, ~0U, 0);
    std::signal(SIGPIPE, SIG_IGN);

    // Everything but the one capability goes before any input is read.
    narrowBoundingSet(CAP_WAKE_ALARM);
    keepCapabilities(1ULL << CAP_WAKE_ALARM);

    char text[kLongestLine];
    readMoment(argc, argv, text, sizeof text);
    const long long moment = parseMoment(text);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (moment <= now.tv_sec)
        refuse("past");
    if (moment - now.tv_sec > kFurthestAhead)
        refuse("too far ahead");

    const int timer = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (timer < 0) {
        const bool noCapability = errno == EPERM;
        reply(noCapability ? "unavailable no CAP_WAKE_ALARM" : "unavailable no alarm timers");
        return noCapability ? kNoCapability : kNoWakeClock;
    }
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(moment);
    if (::timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
        reply("unavailable the wake timer cannot be set");
        return errno == EPERM ? kNoCapability : kNoWakeClock;
    }
    // A timerfd alarm is accepted without a wake-capable real-time clock, where it wakes
    // nothing; a POSIX alarm timer is refused then, which tells.
    const bool wakeClock = hasWakeClock();
    // Armed: from here on it needs no capability at all.
    if (!keepCapabilities(0)) {
        reply("unavailable capabilities cannot be dropped");
        return kNoCapability;
    }

    char armed[64];
    std::snprintf(armed, sizeof armed, "armed %lld%s", moment,
                  wakeClock ? "" : " without a wake clock");
    reply(armed);
    // Holds the timer until the program's end of the pipe closes; whatever else arrives
    // is read and ignored.
    char ignored[256];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, ignored, sizeof ignored);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    return 0;
}
