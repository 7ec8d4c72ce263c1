#pragma once

// Whole-file reads and edits of the settings file: bounded, never blocking on
// something that is not a regular file, replaced atomically under a lock.

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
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

// What a settings path leads to, links followed only where this user may
// follow them.
enum class PathState {
    File,    // a regular file, at `target`
    Missing, // nothing yet: the first write creates `target`
    Refused, // not this user's to write: a link someone else made, or one
             // leading to another user's file or outside `linkFolders`
    Unusable // not a regular file, a link loop, a link into a folder that is not
             // there, or a path the system refuses to look at
};

struct Examined {
    PathState state = PathState::Missing;
    QString target; // the path, or where its links lead
    QString reason; // why it is refused or unusable
};

// Looks at `path` without opening it. A symbolic link is followed only when
// every link on the way is this user's and it ends in this user's regular
// file, or in a missing file (a folder the link leads into is there), inside
// one of `linkFolders` (the user's home, the program's folder).
Examined Examine(const QString& path, const QStringList& linkFolders);

enum class Access {
    Writable, // this user may create and replace files there
    Refused,  // this user may not: the folder is another user's, or read-only
    Broken    // not a folder at all, or not there
};

// Whether this user may write into `folder`, or the file `file` there.
Access FolderAccess(const QString& folder);
Access FileAccess(const QString& file);

// Creates `folder` and what is missing above it, private to this user as new
// configuration folders are. Empty when it is there; otherwise the folder
// that could not be made and why.
QString MakeFolders(const QString& folder);

// The new contents of a file, given its current whole contents (empty for a
// file that does not exist yet); nullopt when there is nothing to write.
using Edit = std::function<std::optional<std::string>(const std::string& current, bool exists)>;

enum class EditResult {
    Written,     // the file now holds what `edit` returned
    Unchanged,   // `edit` had nothing to write
    NotWritable, // this user may not write there: the folder refuses new files, the file
                 // refuses writing, or it is a link this user may not follow
    Failed       // not a file the program rewrites (not regular, too large, a link
                 // loop), or the disk failed; the old file is untouched
};

struct EditOutcome {
    EditResult result = EditResult::Failed;
    QString reason; // why nothing was written, for NotWritable and Failed
};

// Edits the file at `path`, following links as Examine does with
// `linkFolders`; a link to a missing file gets it created where it leads.
// Another copy of the program editing the same file is waited for until
// `lockDeadline`, never longer; a lock file that is not a regular file, or
// that no running copy holds, costs no wait. The file is replaced through a
// temporary file in the same folder that is flushed and renamed over it, so
// it is always either the old file or the new one, whole; the new file keeps
// the old one's permissions and, where allowed, its owner. Temporary files
// left behind by a copy that was killed while writing are removed.
EditOutcome EditFile(const QString& path, const Edit& edit, QDeadlineTimer lockDeadline,
                     const QStringList& linkFolders);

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
