#pragma once

// Whole-file reads and writes of the settings file, bounded and atomic.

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
    Missing, // nothing at the path
    Unusable // not a regular file, or unreadable
};

struct Loaded {
    LoadState state = LoadState::Missing;
    std::string bytes;
};

// Reads the file at `path`, never more than kMaxFileBytes + 1 bytes of it and
// never blocking on something that is not a regular file. Of a larger file,
// what can be read: the lines that end within its first kMaxFileBytes.
Loaded LoadFile(const QString& path);

// Replaces the file at `path` with `bytes` through a temporary file in the same
// directory that is flushed and then renamed over it, so the file is always
// either the old one or the new one. False, and the old file untouched, when
// any step fails.
bool SaveFile(const QString& path, std::string_view bytes);

// Tests: while this lives, `beforeCommit` runs after the new bytes are written
// to the temporary file and before it replaces the old one; when it returns
// false the save is abandoned, as if the disk had failed at that point.
class ScopedBeforeCommit {
public:
    explicit ScopedBeforeCommit(std::function<bool()> beforeCommit);
    ~ScopedBeforeCommit();
    ScopedBeforeCommit(const ScopedBeforeCommit&) = delete;
    ScopedBeforeCommit& operator=(const ScopedBeforeCommit&) = delete;

private:
    std::function<bool()> previous_;
};

} // namespace settings
