#pragma once

#include "toolkit/Event.h"

#include <QObject>
#include <QString>

#include <sys/types.h>
#include <vector>

class QSocketNotifier;

// One running copy of the program per user session. The copy that starts first holds a
// lock in the session's own folder for its whole run and listens on a local socket there;
// a later start of the session hands over to it through the socket (the running copy
// brings its window forward) and ends. A copy that ended in any way, SIGKILL included,
// holds no lock any more, and the socket it left behind is replaced.

// The folder of the session's own files: $XDG_RUNTIME_DIR (or the services' folder); else
// a folder for this host in the user's cache folder ($XDG_CACHE_HOME, default ~/.cache),
// which no other user can make first; else a folder of the user's own in the temporary
// folder. Only a folder that is the user's alone (owned by the user, not a link, closed to
// others) and short enough to hold the socket's name counts; empty when none does.
QString SessionFolder();

class SingleInstance {
public:
    enum class Start {
        First,      // this copy runs; Listen once Qt runs
        HandedOver, // a running copy of the session took the start over
        NoAnswer,   // a running copy holds the session but did not answer in time
    };

    // An empty folder guards nothing: every start is First.
    explicit SingleInstance(QString folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Before Qt starts: a start that hands over needs no display. Two copies started at
    // the same moment both end up with the one that got the lock. Waits up to
    // `patienceMs` for a running copy that is still starting to answer.
    Start Claim(int patienceMs = 10000);

    QString SocketPath() const;
    // Lets go of the session: for a copy that cannot answer later starts after all.
    void Release();

private:
    bool lock();

    QString folder_;
    int lockFd_ = -1;
};

// Answers the later starts of the session (for the copy whose Claim was First, once Qt
// runs): each one's OnActivate runs through the dispatch point, then the later start is
// told it may end. A later start brings the token its launcher gave it, if any
// (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID), for the running copy to bring its window
// forward with. Only starts of the same user are answered. It keeps listening whatever
// its callers do: a flood of connections holds at most kMaxWaiting of them open (the
// oldest is let go for a new one), and running out of file descriptors only delays the
// next answer.
class HandOverServer : public QObject {
public:
    static constexpr int kMaxWaiting = 32;

    explicit HandOverServer(const QString& socketPath, QObject* parent = nullptr);
    ~HandOverServer() override;
    bool Listening() const;
    // While OnActivate runs: the token the later start brought; empty when it had none.
    QString ActivationToken() const;

    toolkit::TNotifyEvent OnActivate;

private:
    struct Caller;

    void acceptWaiting();
    void refuseOne();
    void read(Caller* caller);
    void drop(Caller* caller);

    QString path_;
    int listener_ = -1;
    ino_t inode_ = 0; // of the socket file bound, so only that one is removed at the end
    int spare_ = -1;  // given up to make room when the process is out of file descriptors
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Caller*> waiting_; // oldest first; children of the server
    QString activationToken_;
};
