#include "settings/ini_file.h"

#include "settings/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace settings {
namespace {

std::function<bool()>& BeforeCommit() {
    static std::function<bool()> hook;
    return hook;
}

QString& UnwritableFolder() {
    static QString folder;
    return folder;
}

bool InUnwritableFolder(const QString& path) {
    return !UnwritableFolder().isEmpty() &&
           QFileInfo(path).absolutePath() == QDir(UnwritableFolder()).absolutePath();
}

bool CommitAllowed() {
    return !BeforeCommit() || BeforeCommit()();
}

// `bytes` holds at most kMaxFileBytes + 1 bytes read from the start of a file.
Loaded Bounded(std::string bytes) {
    if (static_cast<qint64>(bytes.size()) <= kMaxFileBytes) {
        return {LoadState::Loaded, std::move(bytes)};
    }
    // A line cut off at the limit would read as a shorter value than the file
    // holds, so the prefix ends at its last line break.
    bytes.resize(static_cast<std::size_t>(kMaxFileBytes));
    const std::size_t lastBreak = bytes.find_last_of("\r\n");
    bytes.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
    return {LoadState::Partial, std::move(bytes)};
}

#ifndef Q_OS_WIN

// Between the name of the file being replaced and a random suffix; no other
// program makes names like these, so left-behind ones can be recognised.
constexpr char kTemporaryInfix[] = ".varnoku-tmp-";
constexpr int kTemporarySuffixLength = 6;

// Closes a descriptor at the end of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

// What a user without the right to write gets, as opposed to a fault.
bool IsRefusal(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

void Say(const QString& path, const char* why) {
    std::fprintf(stderr, "varnoku: settings not written to %s: %s\n",
                 QFile::encodeName(path).constData(), why);
}

// The file behind `fd`, if it is a regular one.
Loaded ReadOpened(int fd) {
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return {LoadState::Unusable, {}};
    }
    // The size is checked on what is actually read, not on what the file
    // claims: it may grow while being read.
    const auto limit = static_cast<std::size_t>(kMaxFileBytes) + 1;
    std::string bytes;
    bytes.resize(std::min(limit, static_cast<std::size_t>(std::max<off_t>(opened.st_size, 0)) + 1));
    std::size_t filled = 0;
    while (filled < limit) {
        if (filled == bytes.size()) {
            bytes.resize(std::min(limit, bytes.size() * 2));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {LoadState::Unusable, {}};
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return Bounded(std::move(bytes));
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return ".";
    }
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// Removes the temporary files of earlier edits of `target` that a killed copy
// left behind. One that another copy is still writing is locked by it and
// stays.
void RemoveLeftTemporaries(const QByteArray& target) {
    const QByteArray folder = FolderOf(target);
    const QByteArray prefix = target.mid(target.lastIndexOf('/') + 1) + kTemporaryInfix;
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(std::string_view(prefix.constData(), prefix.size())) ||
            name.size() != static_cast<std::size_t>(prefix.size()) + kTemporarySuffixLength) {
            continue;
        }
        const Descriptor fd(::openat(::dirfd(dir), entry->d_name,
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat left {};
        if (fd.IsOpen() && ::fstat(fd.Fd(), &left) == 0 && S_ISREG(left.st_mode) &&
            ::flock(fd.Fd(), LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

QByteArray RandomSuffix() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix;
    for (int i = 0; i < kTemporarySuffixLength; ++i) {
        suffix.append(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet) - 1)]);
    }
    return suffix;
}

// The new file takes the old one's permissions and, where the system allows
// it, its owner and group; a file the user made stays as a new file would be.
void KeepModeAndOwner(int fd, const struct stat& old) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Another owner is not ours to give: the file stays the user's.
        }
    }
    // After the change of owner, which clears the set-id bits.
    ::fchmod(fd, old.st_mode & 07777);
}

void SyncFolder(const QByteArray& folder) {
    const Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen()) {
        ::fsync(fd.Fd());
    }
}

// Replaces `target` with `bytes`; `old` describes the file being replaced, or
// is null when there is none yet.
EditResult Replace(const QByteArray& target, std::string_view bytes, const struct stat* old) {
    RemoveLeftTemporaries(target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + kTemporaryInfix + RandomSuffix();
        // Private until it has the old file's permissions; a new file gets
        // the usual ones for a new file.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    old != nullptr ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            return IsRefusal(errno) ? EditResult::NotWritable : EditResult::Failed;
        }
    }
    if (fd < 0) {
        return EditResult::Failed;
    }
    const Descriptor owned(fd);
    // Marks the file as in use, so that another copy's clean-up leaves it.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (old != nullptr) {
        KeepModeAndOwner(fd, *old);
    }
    if (!WriteAll(fd, bytes) || !CommitAllowed() || ::fsync(fd) != 0 ||
        ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return EditResult::Failed;
    }
    SyncFolder(FolderOf(target));
    return EditResult::Written;
}

#endif

// The file's new bytes as `edit` makes them from the present ones; nothing,
// with the reason in `result`, when there is nothing to write: the edit
// leaves the file as it is, or the new file is larger than a read takes,
// which would then refuse it.
std::optional<std::string> EditedBytes(const Edit& edit, const std::string& bytes, bool exists,
                                       EditResult& result) {
    std::optional<std::string> updated = edit(bytes, exists);
    if (!updated) {
        result = EditResult::Unchanged;
    } else if (static_cast<qint64>(updated->size()) > kMaxFileBytes) {
        result = EditResult::Failed;
        updated.reset();
    }
    return updated;
}

} // namespace

#ifndef Q_OS_WIN

Loaded LoadFile(const QString& path) {
    // Opened once and then looked at: checking the path first and opening it
    // after would let a FIFO swapped in between block the start.
    const Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        return {errno == ENOENT ? LoadState::Missing : LoadState::Unusable, {}};
    }
    return ReadOpened(fd.Fd());
}

bool EntryExists(const QString& path) {
    struct stat entry {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
}

EditResult EditFile(const QString& path, const Edit& edit, QDeadlineTimer lockDeadline) {
    const FileLock lock(path + QStringLiteral(".lock"), lockDeadline);

    // Where the bytes go: the path itself, or the file a link there leads to.
    QByteArray target = QFile::encodeName(path);
    struct stat entry {};
    const bool isLink = ::lstat(target.constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
    if (isLink) {
        char* resolved = ::realpath(target.constData(), nullptr);
        if (resolved == nullptr) {
            Say(path, "it is a link that leads to no file");
            return EditResult::Failed;
        }
        target = resolved;
        std::free(resolved);
        struct stat linked {};
        if (::lstat(target.constData(), &linked) != 0 || !S_ISREG(linked.st_mode)) {
            Say(path, "it is a link to something that is not a file");
            return EditResult::Failed;
        }
        // A link someone else made, or one to someone else's file, would have
        // this user's close overwrite a file that is not theirs.
        if (entry.st_uid != ::geteuid() || linked.st_uid != ::geteuid()) {
            Say(path, "it is a link, and the link or the file it leads to is another user's");
            return EditResult::NotWritable;
        }
    }
    if (InUnwritableFolder(QFile::decodeName(target))) {
        return EditResult::NotWritable;
    }

    // Opened for writing to learn whether this user may change the file, and
    // read through the same descriptor.
    const Descriptor fd(
        ::open(target.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    const int openError = errno;
    const bool exists = fd.IsOpen();
    if (!exists && (openError != ENOENT || isLink)) {
        return IsRefusal(openError) ? EditResult::NotWritable : EditResult::Failed;
    }
    Loaded current;
    struct stat old {};
    if (exists) {
        current = ReadOpened(fd.Fd());
        // A file that cannot be read whole is left alone rather than replaced
        // by one that lost its other contents.
        if (current.state != LoadState::Loaded || ::fstat(fd.Fd(), &old) != 0) {
            return EditResult::Failed;
        }
    }
    EditResult result = EditResult::Failed;
    const std::optional<std::string> updated = EditedBytes(edit, current.bytes, exists, result);
    if (!updated) {
        return result;
    }
    return Replace(target, *updated, exists ? &old : nullptr);
}

#else

Loaded LoadFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {LoadState::Missing, {}};
    }
    if (!info.isFile()) {
        return {LoadState::Unusable, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {LoadState::Unusable, {}};
    }
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return {LoadState::Unusable, {}};
    }
    return Bounded(bytes.toStdString());
}

bool EntryExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

EditResult EditFile(const QString& path, const Edit& edit, QDeadlineTimer lockDeadline) {
    const FileLock lock(path + QStringLiteral(".lock"), lockDeadline);
    if (InUnwritableFolder(path)) {
        return EditResult::NotWritable;
    }
    const bool exists = EntryExists(path);
    const Loaded current = exists ? LoadFile(path) : Loaded{};
    if (exists && current.state != LoadState::Loaded) {
        return EditResult::Failed;
    }
    EditResult result = EditResult::Failed;
    const std::optional<std::string> updated = EditedBytes(edit, current.bytes, exists, result);
    if (!updated) {
        return result;
    }
    QSaveFile file(path);
    // Writing straight into the old file could leave it half written.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        // A protected folder, or a read-only file.
        return EditResult::NotWritable;
    }
    const auto size = static_cast<qint64>(updated->size());
    if (file.write(updated->data(), size) != size || !CommitAllowed()) {
        file.cancelWriting();
        return EditResult::Failed;
    }
    return file.commit() ? EditResult::Written : EditResult::Failed;
}

#endif

ScopedBeforeCommit::ScopedBeforeCommit(std::function<bool()> beforeCommit)
    : previous_(std::exchange(BeforeCommit(), std::move(beforeCommit))) {}

ScopedBeforeCommit::~ScopedBeforeCommit() {
    BeforeCommit() = std::move(previous_);
}

ScopedUnwritableFolder::ScopedUnwritableFolder(const QString& directory)
    : previous_(std::exchange(UnwritableFolder(), directory)) {}

ScopedUnwritableFolder::~ScopedUnwritableFolder() {
    UnwritableFolder() = std::move(previous_);
}

} // namespace settings
