#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QEventLoop;
class QSocketNotifier;

namespace platform {

class Player;
class WaveOut;

namespace pulse {
class Connection;
class Loop;
} // namespace pulse

// The program's one owner of the sound server: its main loop, the output and the player
// on it, and one queue of jobs served in the order they were asked by one worker thread.
// Every call to the server is such a job, so the window's thread never waits for the
// server; what a job finds comes back to the window's thread through queued calls.
// Made in main() after the application object, and ended before it.
class SoundService {
public:
    SoundService();
    ~SoundService();
    SoundService(const SoundService&) = delete;
    SoundService& operator=(const SoundService&) = delete;

    // The service now running; nullptr before it is made and after it ends.
    static SoundService* Current();

    // How long the program's end waits for the jobs still queued (a disarm's restore
    // asked on the way out), so that a server that stalls cannot hold it for long. A
    // job then in progress ends within its own call's deadline.
    static constexpr std::chrono::milliseconds kExitWait{2000};
    // Waits, without handling events, until every job asked so far has run, for at most
    // `bound`; true when they have. The end of the service does this with kExitWait.
    bool FinishQueued(std::chrono::milliseconds bound);

    // What a job works with: the output and the player in use when it was asked (the
    // program's own, or a test's doubles from the services).
    struct Seams {
        WaveOut& waveOut;
        Player& player;
    };
    using Work = std::function<void(const Seams&)>;

    // Queues work and returns at once. done runs afterwards on the window's thread,
    // unless receiver (a QObject there) has gone by then; without a receiver, only while
    // the service lives.
    void Post(Work work, QObject* receiver = nullptr, std::function<void()> done = {});
    // Queues work and waits for it in a local event loop, so the window's events go on
    // meanwhile. False when the application ended the wait first: the work may still
    // run, so it must hold nothing of the caller's by reference.
    bool Await(Work work);

    // The sound last asked for: every play and every stop makes a new one. A sound
    // played once is waited for while it is still the last one asked.
    quint64 AskedSound() const { return askedSound_; }
    quint64 AskSound();
    // News of the sound: the player's state changed, or another sound was asked. Wait
    // waits in a local event loop for news after `seen` (a SoundNews() taken before the
    // state was last asked), or a second at most; false when the application ended it.
    quint64 SoundNews() const { return soundNews_; }
    bool WaitForSoundNews(quint64 seen);
    // What the server tells of the sound, handed to the window's thread: `news` runs there
    // whenever the player's sound changed or moved to another output; while receiver
    // lives, until Unlisten.
    void Listen(QObject* receiver, std::function<void()> news);
    void Unlisten(QObject* receiver);
    // From any thread: the player's sound changed. The service's own player says so
    // itself; a test's player calls this.
    void PlayerChanged();

    // The service's own output and player, for the platform's tests.
    WaveOut& OwnWaveOut() { return *waveOut_; }
    Player& OwnPlayer() { return *player_; }

    // For tests. Flush waits until every job asked so far has run and what it found has
    // been handed back (also what those hand-backs asked), for at most `bound`; true
    // when the queue is idle. With settling on, every job asked from the window's thread
    // is flushed at once, as if run in place, though on the worker.
    bool Flush(std::chrono::milliseconds bound = std::chrono::seconds(20));
    void SetSettling(bool on) { settling_ = on; }
    // Whether the calling thread is the worker's.
    bool OnWorker() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Job {
        Work work;
        std::function<void()> done;
        QPointer<QObject> receiver;
        bool hasReceiver = false;
        WaveOut* waveOut = nullptr;
        Player* player = nullptr;
    };

    struct Finished {
        std::function<void()> done;
        QPointer<QObject> receiver;
        bool hasReceiver = false;
    };

    struct Listener {
        QPointer<QObject> receiver;
        std::function<void()> news;
        quint64 id = 0;
    };

    void serve();
    void wake();
    void handBack();
    void soundNews();

    // What is handed back to the window's thread: finished jobs in a list of their own,
    // and a wake-up through an event file that the window's event loop watches.
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::deque<Finished> finished_;
    std::atomic<bool> playerNews_{false};

    std::unique_ptr<pulse::Loop> loop_;
    std::unique_ptr<pulse::Connection> connection_;
    std::unique_ptr<WaveOut> waveOut_;
    std::unique_ptr<Player> player_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ran_;
    std::deque<Job> jobs_;
    bool running_ = false; // the worker is serving a job
    bool ending_ = false;
    std::thread thread_;

    // Window's thread only.
    int unanswered_ = 0; // jobs asked whose hand-back has not run yet
    bool settling_ = false;
    quint64 askedSound_ = 0;
    quint64 soundNews_ = 0;
    std::vector<QEventLoop*> waiters_;
    std::vector<Listener> listeners_;
    quint64 listenerIds_ = 0;
};

} // namespace platform
