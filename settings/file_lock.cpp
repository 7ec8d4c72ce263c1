#include "settings/file_lock.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <thread>

#ifdef Q_OS_WIN
#include <QLockFile>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace settings {

#ifdef Q_OS_WIN

struct FileLock::State {
    explicit State(const QString& path) : lock(path) {}
    QLockFile lock;
    bool held = false;
};

FileLock::FileLock(const QString& path, QDeadlineTimer deadline)
    : state_(std::make_unique<State>(path)) {
    // QLockFile notes the holder's process and takes over at once a lock whose
    // holder has ended; anything else at the path costs at most the wait.
    const qint64 waitMs = std::max<qint64>(0, deadline.remainingTime());
    state_->held = state_->lock.tryLock(static_cast<int>(std::min<qint64>(waitMs, 60000)));
}

FileLock::~FileLock() = default; // QLockFile lets go and removes its file

bool FileLock::Held() const {
    return state_->held;
}

#else

namespace {

// How often a lock held by another copy is tried again.
constexpr std::chrono::milliseconds kRetry{10};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// The lock is an flock() on the lock file: the system lets go of it when its
// holder ends, however it ends, so a file left behind by a killed copy holds
// nobody up and no process id needs to be written or checked.
struct FileLock::State {
    int fd = -1;
    QByteArray path;
    struct stat taken {};
};

FileLock::FileLock(const QString& path, QDeadlineTimer deadline)
    : state_(std::make_unique<State>()) {
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        // Whatever sits at the path must not hold up the close: a link is not
        // followed, a FIFO is not waited on, a terminal is not taken.
        const int fd =
            ::open(name.constData(),
                   O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            return;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A holder removes the file as it lets go, so the lock counts only
            // while the file taken is still the one at the path.
            struct stat current {};
            if (::lstat(name.constData(), &current) == 0 && SameFile(opened, current)) {
                state_->fd = fd;
                state_->path = name;
                state_->taken = opened;
                return;
            }
            ::close(fd);
        } else {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK) {
                return; // no locks on this file system
            }
        }
        if (deadline.hasExpired()) {
            return;
        }
        std::this_thread::sleep_for(
            std::min(kRetry, std::chrono::milliseconds(deadline.remainingTime())));
    }
}

FileLock::~FileLock() {
    if (state_->fd < 0) {
        return;
    }
    // Removed while still held, so a copy that opened it meanwhile sees, once
    // it gets the lock, that it is no longer the file at the path.
    struct stat current {};
    if (::lstat(state_->path.constData(), &current) == 0 && SameFile(state_->taken, current)) {
        ::unlink(state_->path.constData());
    }
    ::close(state_->fd);
}

bool FileLock::Held() const {
    return state_->fd >= 0;
}

#endif

} // namespace settings
