#pragma once

// Whole-file reads and edits of the settings file: bounded, never blocking on
// something that is not a regular file, replaced atomically under a lock.

#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// Only this much of a file is read, and a larger file is never rewritten: a
// settings file this big is not one the program wrote, and rewriting it would
// mean either handling all of it or losing its other contents.
inline constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

enum class LoadState {
    Loaded,  // `bytes` holds the whole file
    Partial, // larger than kMaxFileBytes: `bytes` holds its whole lines within the first
             // kMaxFileBytes
    Missing, // nothing at the path, or a link to nothing
    Unusable // not a regular file, a link loop, or unreadable
};

struct Loaded {
    LoadState state = LoadState::Missing;
    std::string bytes;
};

// Reads the file at `path`, following links, never more than kMaxFileBytes + 1
// bytes of it. The path is opened once, without waiting for a writer or a
// device, and only what turns out to be a regular file is read. Of a larger
// file, what can be read: the lines that end within its first kMaxFileBytes.
Loaded LoadFile(const QString& path);

// Whether anything is at `path`, a link that leads nowhere included.
bool EntryExists(const QString& path);

// The new contents of a file, given its current whole contents (empty for a
// file that does not exist yet); nullopt when there is nothing to write.
using Edit = std::function<std::optional<std::string>(const std::string& current, bool exists)>;

enum class EditResult {
    Written,     // the file now holds what `edit` returned
    Unchanged,   // `edit` had nothing to write
    NotWritable, // this user may not write there: the folder refuses new files, the file
                 // refuses writing, or it is a link this user may not follow
    Failed       // not a file the program rewrites (not regular, too large, a link
                 // that leads nowhere), or the disk failed; the old file is untouched
};

// Edits the file at `path`. Another copy of the program editing the same file
// is waited for until `lockDeadline`, never longer; a lock file that is
// not a regular file, or that no running copy holds, costs no wait. The file
// is replaced through a temporary file in the same folder that is flushed and
// renamed over it, so it is always either the old file or the new one, whole;
// the new file keeps the old one's permissions and, where allowed, its owner.
// Temporary files left behind by a copy that was killed while writing are
// removed. A symbolic link is written through to its target only when both
// the link and the target belong to the user running the program; otherwise
// it is left alone and one line on standard error says so.
EditResult EditFile(const QString& path, const Edit& edit, QDeadlineTimer lockDeadline);

// Tests: while this lives, `beforeCommit` runs after the new bytes are written
// to the temporary file and before it replaces the old one; when it returns
// false the edit is abandoned, as if the disk had failed at that point.
class ScopedBeforeCommit {
public:
    explicit ScopedBeforeCommit(std::function<bool()> beforeCommit);
    ~ScopedBeforeCommit();
    ScopedBeforeCommit(const ScopedBeforeCommit&) = delete;
    ScopedBeforeCommit& operator=(const ScopedBeforeCommit&) = delete;

private:
    std::function<bool()> previous_;
};

// Tests: while this lives, the folder `directory` answers as a folder this
// user may not write: no file in it can be created or opened for writing.
// For systems where the test cannot take the right away for real (a root
// user the permissions do not stop, no read-only mount at hand).
class ScopedUnwritableFolder {
public:
    explicit ScopedUnwritableFolder(const QString& directory);
    ~ScopedUnwritableFolder();
    ScopedUnwritableFolder(const ScopedUnwritableFolder&) = delete;
    ScopedUnwritableFolder& operator=(const ScopedUnwritableFolder&) = delete;

private:
    QString previous_;
};

} // namespace settings
