#include "settings/ini_file.h"

#include "settings/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#ifdef Q_OS_WIN
#include <QSaveFile>
#include <QTemporaryFile>
#else
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

QString Why(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// How many links in a row are followed before the path counts as a loop, as
// the system counts them.
constexpr int kMaxLinks = 40;

// `path` with its links resolved; empty, with errno set, when that fails.
QByteArray RealPath(const QByteArray& path) {
    char* resolved = ::realpath(path.constData(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    QByteArray real(resolved);
    std::free(resolved);
    return real;
}

// Whether the resolved path `real` lies inside one of `folders`. The root
// folder counts as none: a home of "/" would let a link lead anywhere.
bool Inside(const QByteArray& real, const QStringList& folders) {
    for (const QString& folder : folders) {
        const QByteArray base = RealPath(QFile::encodeName(folder));
        if (!base.isEmpty() && base != "/" && real.startsWith(base + '/')) {
            return true;
        }
    }
    return false;
}

// A link whose file `target` lies outside the folders links may lead to.
Examined LeadsOutside(const QString& path, const QByteArray& target) {
    return {PathState::Refused, path,
            QStringLiteral("it is a link to %1, outside the home folder and the program's folder")
                .arg(QFile::decodeName(target))};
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

// Writes `bytes` over `target` itself, `old` as it was examined: for a file
// the user may write in a folder that takes no new file, where a new file
// cannot replace it. Not in one step, so a crash midway can leave the file
// part new, part old; the settings are kept all the same.
EditOutcome Overwrite(const QByteArray& target, std::string_view bytes, const struct stat& old) {
    const Descriptor fd(
        ::open(target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        const int error = errno;
        return {IsRefusal(error) ? EditResult::NotWritable : EditResult::Failed, Why(error)};
    }
    struct stat now {};
    if (::fstat(fd.Fd(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old.st_dev ||
        now.st_ino != old.st_ino) {
        return {EditResult::Failed, QStringLiteral("it was replaced while being written")};
    }
    if (!CommitAllowed()) {
        return {EditResult::Failed, QStringLiteral("the write was abandoned")};
    }
    if (!WriteAll(fd.Fd(), bytes) || ::ftruncate(fd.Fd(), static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(fd.Fd()) != 0) {
        return {EditResult::Failed, Why(errno)};
    }
    return {EditResult::Written, {}};
}

// Replaces `target` with `bytes`; `old` describes the file being replaced, or
// is null when there is none yet.
EditOutcome Replace(const QByteArray& target, std::string_view bytes, const struct stat* old) {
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
            const int error = errno;
            if (old != nullptr && IsRefusal(error)) {
                // The folder takes no new file; the file itself may still be
                // the user's to write.
                return Overwrite(target, bytes, *old);
            }
            return {IsRefusal(error) ? EditResult::NotWritable : EditResult::Failed, Why(error)};
        }
    }
    if (fd < 0) {
        return {EditResult::Failed, Why(EEXIST)};
    }
    const Descriptor owned(fd);
    // Marks the file as in use, so that another copy's clean-up leaves it.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (old != nullptr) {
        KeepModeAndOwner(fd, *old);
    }
    QString failure;
    if (!WriteAll(fd, bytes)) {
        failure = Why(errno);
    } else if (!CommitAllowed()) {
        failure = QStringLiteral("the write was abandoned");
    } else if (::fsync(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        failure = Why(errno);
    }
    if (!failure.isEmpty()) {
        ::unlink(temporary.constData());
        return {EditResult::Failed, failure};
    }
    SyncFolder(FolderOf(target));
    return {EditResult::Written, {}};
}

#endif

// The file's new bytes as `edit` makes them from the present ones; nothing,
// with the reason in `result`, when there is nothing to write: the edit
// leaves the file as it is, or the new file is larger than a read takes,
// which would then refuse it.
std::optional<std::string> EditedBytes(const Edit& edit, const std::string& bytes, bool exists,
                                       EditOutcome& outcome) {
    std::optional<std::string> updated = edit(bytes, exists);
    if (!updated) {
        outcome = {EditResult::Unchanged, {}};
    } else if (static_cast<qint64>(updated->size()) > kMaxFileBytes) {
        outcome = {EditResult::Failed,
                   QStringLiteral("it would grow larger than a settings file is read")};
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

Examined Examine(const QString& path, const QStringList& linkFolders) {
    QByteArray current = QFile::encodeName(path);
    struct stat entry {};
    if (::lstat(current.constData(), &entry) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            return {PathState::Missing, path, {}};
        }
        return {PathState::Unusable, path, Why(error)};
    }
    for (int links = 0; S_ISLNK(entry.st_mode); ++links) {
        if (links == kMaxLinks) {
            return {PathState::Unusable, path, Why(ELOOP)};
        }
        // A link someone else made could send this user's close anywhere.
        if (entry.st_uid != ::geteuid()) {
            return {PathState::Refused, path, QStringLiteral("it is a link another user made")};
        }
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(current.constData(), buffer, sizeof buffer);
        if (length < 0 || length == static_cast<ssize_t>(sizeof buffer)) {
            return {PathState::Unusable, path, Why(length < 0 ? errno : ENAMETOOLONG)};
        }
        QByteArray next(buffer, length);
        if (!next.startsWith('/')) {
            next = FolderOf(current) + '/' + next;
        }
        current = next;
        if (::lstat(current.constData(), &entry) == 0) {
            continue;
        }
        const int error = errno;
        if (error != ENOENT) {
            return {PathState::Unusable, path, Why(error)};
        }
        // A link to a file not made yet: the first write makes it there.
        const QByteArray folder = RealPath(FolderOf(current));
        const QByteArray name = current.mid(current.lastIndexOf('/') + 1);
        struct stat folderEntry {};
        if (folder.isEmpty() || ::stat(folder.constData(), &folderEntry) != 0 ||
            !S_ISDIR(folderEntry.st_mode) || name.isEmpty() || name == "." || name == "..") {
            return {PathState::Unusable, path,
                    QStringLiteral("it is a link into a folder that is not there")};
        }
        const QByteArray target = (folder == "/" ? QByteArray() : folder) + '/' + name;
        if (!Inside(target, linkFolders)) {
            return LeadsOutside(path, target);
        }
        return {PathState::Missing, QFile::decodeName(target), {}};
    }
    if (S_ISDIR(entry.st_mode)) {
        return {PathState::Unusable, path, Why(EISDIR)};
    }
    if (!S_ISREG(entry.st_mode)) {
        return {PathState::Unusable, path, QStringLiteral("it is not a regular file")};
    }
    if (current == QFile::encodeName(path)) {
        return {PathState::File, path, {}};
    }
    const QByteArray target = RealPath(current);
    if (target.isEmpty()) {
        return {PathState::Unusable, path, Why(errno)};
    }
    if (entry.st_uid != ::geteuid()) {
        return {PathState::Refused, path,
                QStringLiteral("it is a link to %1, another user's file")
                    .arg(QFile::decodeName(target))};
    }
    if (!Inside(target, linkFolders)) {
        return LeadsOutside(path, target);
    }
    return {PathState::File, QFile::decodeName(target), {}};
}

namespace {

// What an access check that returned `result` says.
Access Checked(int result) {
    if (result == 0) {
        return Access::Writable;
    }
    return IsRefusal(errno) ? Access::Refused : Access::Broken;
}

} // namespace

Access FolderAccess(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat entry {};
    if (::stat(native.constData(), &entry) != 0 || !S_ISDIR(entry.st_mode)) {
        return Access::Broken;
    }
    if (InUnwritableFolder(folder + QStringLiteral("/x"))) {
        return Access::Refused;
    }
    // As the process's own user, set-id or not: that is who writes.
    return Checked(::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS));
}

Access FileAccess(const QString& file) {
    if (InUnwritableFolder(file)) {
        return Access::Refused;
    }
    return Checked(::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), W_OK, AT_EACCESS));
}

QString MakeFolders(const QString& folder) {
    const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype end = native.indexOf('/', 1);; end = native.indexOf('/', end + 1)) {
        const QByteArray part = end < 0 ? native : native.left(end);
        // Looked at first: a folder that is there may lie in one this user
        // cannot write.
        struct stat entry {};
        int error = 0;
        if (::stat(part.constData(), &entry) == 0) {
            error = S_ISDIR(entry.st_mode) ? 0 : ENOTDIR;
        } else if (errno != ENOENT) {
            error = errno;
        } else if (::mkdir(part.constData(), 0700) != 0) {
            error = errno;
        }
        if (error != 0) {
            return QFile::decodeName(part) + QStringLiteral(": ") + Why(error);
        }
        if (end < 0) {
            return {};
        }
    }
}

EditOutcome EditFile(const QString& path, const Edit& edit, QDeadlineTimer lockDeadline,
                     const QStringList& linkFolders) {
    const FileLock lock(path + QStringLiteral(".lock"), lockDeadline);

    // Where the bytes go: the path itself, or the file a link there leads to.
    const Examined place = Examine(path, linkFolders);
    switch (place.state) {
    case PathState::Refused:
        return {EditResult::NotWritable, place.reason};
    case PathState::Unusable:
        return {EditResult::Failed, place.reason};
    case PathState::File:
    case PathState::Missing:
        break;
    }
    const QByteArray target = QFile::encodeName(place.target);
    if (InUnwritableFolder(place.target)) {
        return {EditResult::NotWritable, Why(EACCES)};
    }

    // Opened for writing to learn whether this user may change the file, and
    // read through the same descriptor. A link put there since the look
    // above is not followed.
    const Descriptor fd(
        ::open(target.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    const int openError = errno;
    const bool exists = fd.IsOpen();
    if (!exists && openError != ENOENT) {
        return {IsRefusal(openError) ? EditResult::NotWritable : EditResult::Failed,
                Why(openError)};
    }
    Loaded current;
    struct stat old {};
    if (exists) {
        current = ReadOpened(fd.Fd());
        // A file that cannot be read whole is left alone rather than replaced
        // by one that lost its other contents.
        if (current.state == LoadState::Partial) {
            return {EditResult::Failed,
                    QStringLiteral("it is larger than a settings file is read")};
        }
        if (current.state != LoadState::Loaded || ::fstat(fd.Fd(), &old) != 0) {
            return {EditResult::Failed, QStringLiteral("it cannot be read")};
        }
    }
    EditOutcome outcome;
    const std::optional<std::string> updated = EditedBytes(edit, current.bytes, exists, outcome);
    if (!updated) {
        return outcome;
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

Examined Examine(const QString& path, const QStringList&) {
    const QFileInfo info(path);
    if (!info.exists()) {
        if (info.isSymLink()) {
            return {PathState::Unusable, path, QStringLiteral("it is a link that leads nowhere")};
        }
        return {PathState::Missing, path, {}};
    }
    if (!info.isFile()) {
        return {PathState::Unusable, path, QStringLiteral("it is not a regular file")};
    }
    return {PathState::File, path, {}};
}

Access FolderAccess(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        return Access::Broken;
    }
    if (InUnwritableFolder(folder + QStringLiteral("/x"))) {
        return Access::Refused;
    }
    // The permissions a folder shows say little under its access lists:
    // only a file made there tells.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("varnoku-probe-XXXXXX")));
    return probe.open() ? Access::Writable : Access::Refused;
}

Access FileAccess(const QString& file) {
    if (InUnwritableFolder(file)) {
        return Access::Refused;
    }
    QFile opened(file);
    return opened.open(QIODevice::ReadWrite) ? Access::Writable : Access::Refused;
}

QString MakeFolders(const QString& folder) {
    return QDir().mkpath(folder) ? QString()
                                 : folder + QStringLiteral(": the folder cannot be made");
}

EditOutcome EditFile(const QString& path, const Edit& edit, QDeadlineTimer lockDeadline,
                     const QStringList& linkFolders) {
    const FileLock lock(path + QStringLiteral(".lock"), lockDeadline);
    if (InUnwritableFolder(path)) {
        return {EditResult::NotWritable, QStringLiteral("access denied")};
    }
    const Examined place = Examine(path, linkFolders);
    if (place.state != PathState::File && place.state != PathState::Missing) {
        return {EditResult::Failed, place.reason};
    }
    const bool exists = place.state == PathState::File;
    const Loaded current = exists ? LoadFile(path) : Loaded{};
    if (exists && current.state != LoadState::Loaded) {
        return {EditResult::Failed, QStringLiteral("it cannot be read whole")};
    }
    EditOutcome outcome;
    const std::optional<std::string> updated = EditedBytes(edit, current.bytes, exists, outcome);
    if (!updated) {
        return outcome;
    }
    QSaveFile file(path);
    // Writing straight into the old file could leave it half written.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        // A protected folder, or a read-only file.
        return {EditResult::NotWritable, file.errorString()};
    }
    const auto size = static_cast<qint64>(updated->size());
    if (file.write(updated->data(), size) != size || !CommitAllowed()) {
        file.cancelWriting();
        return {EditResult::Failed, file.errorString()};
    }
    return file.commit() ? EditOutcome{EditResult::Written, {}}
                         : EditOutcome{EditResult::Failed, file.errorString()};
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
