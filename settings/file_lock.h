#pragma once

// A lock file that copies of the program take around an edit of a file they
// share.

#include <QDeadlineTimer>
#include <QString>
#include <memory>

namespace settings {

class FileLock {
public:
    // Takes the lock file at `path`, creating it as needed, and waits for
    // another holder until `deadline` at the latest. Never waits for a lock
    // that no running program holds (one left behind by a killed copy, or any
    // other file there), nor for anything at `path` that is not a regular
    // file: those are simply not taken, and Held() says so.
    FileLock(const QString& path, QDeadlineTimer deadline);
    // Lets go, removing the lock file if it is still the one taken.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace settings
