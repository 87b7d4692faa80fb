#include "platform/SoundService.h"

#include "platform/Player.h"
#include "platform/PulseConnection.h"
#include "platform/PulseLoop.h"
#include "platform/PulsePlayer.h"
#include "platform/PulseVolume.h"
#include "platform/WaveOut.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

SoundService* current = nullptr;

// What a local loop returns when the service woke it, as against the application
// ending every loop.
constexpr int kWoken = 0x5744;

} // namespace

SoundService::SoundService() {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { handBack(); });
    }
    // The loop starts on the worker, with libpulse opened there: not on the window's way.
    loop_ = std::make_unique<pulse::Loop>();
    connection_ = std::make_unique<pulse::Connection>(*loop_);
    waveOut_ = MakePulseWaveOut(connection_.get());
    // From the loop's thread.
    player_ = MakePulsePlayer(connection_.get(), [this] { PlayerChanged(); });
    thread_ = std::thread([this] { serve(); });
    current = this;
}

SoundService::~SoundService() {
    current = nullptr;
    FinishQueued(kExitWait);
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    // The job in progress ends within its own deadline; those still queued are dropped.
    thread_.join();
    // What still plays ends here, before the connection and the loop it plays on.
    player_.reset();
    waveOut_.reset();
    connection_.reset();
    loop_.reset();
    notifier_.reset();
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

SoundService* SoundService::Current() {
    return current;
}

bool SoundService::FinishQueued(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return ran_.wait_for(lock, bound, [this] { return jobs_.empty() && !running_; });
}

void SoundService::Post(Work work, QObject* receiver, std::function<void()> done) {
    Job job;
    job.work = std::move(work);
    job.done = std::move(done);
    job.receiver = receiver;
    // A QPointer is null both when no receiver was given and when it has gone; this flag tells the
    // two apart.
    job.hasReceiver = receiver != nullptr;
    // The doubles in place now are the ones this job talks to, whenever it runs.
    job.waveOut = &CurrentWaveOut();
    job.player = &CurrentPlayer();
    ++unanswered_;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    if (settling_)
        Flush();
}

bool SoundService::Await(Work work) {
    QEventLoop events;
    auto finished = std::make_shared<bool>(false);
    Post(std::move(work), &events, [finished, &events] {
        *finished = true;
        events.exit(kWoken);
    });
    // With settling on, Post() has already run the callback, so exec() is not entered; an exit()
    // given before it would be lost.
    while (!*finished)
        if (events.exec() != kWoken)
            return *finished;
    return true;
}

quint64 SoundService::AskSound() {
    ++askedSound_;
    soundNews();
    return askedSound_;
}

bool SoundService::WaitForSoundNews(quint64 seen) {
    // News that came between the caller's snapshot and this call counts at once: seen 4 with
    // soundNews_ at 5 returns without waiting.
    if (soundNews_ != seen)
        return true;
    QEventLoop events;
    // News is also looked for now and then, whatever wakes the loop.
    QTimer::singleShot(1000, &events, [&events] { events.exit(kWoken); });
    waiters_.push_back(&events);
    const int woken = events.exec();
    std::erase(waiters_, &events);
    return woken == kWoken;
}

void SoundService::Listen(QObject* receiver, std::function<void()> news) {
    Unlisten(receiver);
    listeners_.push_back({receiver, std::move(news), ++listenerIds_});
}

void SoundService::Unlisten(QObject* receiver) {
    std::erase_if(listeners_, [receiver](const Listener& l) { return l.receiver == receiver; });
}

void SoundService::PlayerChanged() {
    playerNews_.store(true);
    wake();
}

void SoundService::soundNews() {
    ++soundNews_;
    for (QEventLoop* waiter : waiters_)
        waiter->exit(kWoken);
}

bool SoundService::Flush(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        handBack();
        if (unanswered_ == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(mutex_);
        ran_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !finished_.empty(); });
    }
}

void SoundService::wake() {
    if (wakeFd_ < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

void SoundService::handBack() {
    if (wakeFd_ >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = read(wakeFd_, &count, sizeof count);
    }
    if (playerNews_.exchange(false)) {
        soundNews();
        // A listener may end listening, or begin another, while it is told.
        std::erase_if(listeners_, [](const Listener& l) { return !l.receiver; });
        const std::vector<Listener> listeners = listeners_;
        for (const Listener& listener : listeners) {
            const bool listening =
                std::any_of(listeners_.begin(), listeners_.end(),
                            [&](const Listener& l) { return l.id == listener.id; });
            if (listening && listener.receiver)
                listener.news();
        }
    }
    for (;;) {
        Finished job;
        {
            std::lock_guard lock(mutex_);
            if (finished_.empty())
                return;
            job = std::move(finished_.front());
            finished_.pop_front();
        }
        --unanswered_;
        if (job.done && (!job.hasReceiver || job.receiver))
            job.done();
    }
}

void SoundService::serve() {
    // Told apart from the window's thread in the system's tools (top -H, /proc).
    pthread_setname_np(pthread_self(), "dawnling-sound");
    loop_->Run();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (ending_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
        }
        job.work(Seams{*job.waveOut, *job.player});
        job.work = nullptr;
        {
            std::lock_guard lock(mutex_);
            finished_.push_back({std::move(job.done), std::move(job.receiver), job.hasReceiver});
            running_ = false;
        }
        ran_.notify_all();
        wake();
    }
}

} // namespace platform
