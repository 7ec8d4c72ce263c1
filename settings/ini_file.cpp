#include "settings/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <utility>

namespace settings {
namespace {

std::function<bool()>& BeforeCommit() {
    static std::function<bool()> hook;
    return hook;
}

} // namespace

Loaded LoadFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return {LoadState::Missing, {}};
    }
    // A directory, a pipe or a device would block or never end; a dangling
    // link is not something to overwrite either.
    if (!info.isFile()) {
        return {LoadState::Unusable, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {LoadState::Unusable, {}};
    }
    // The size is checked on what is actually read, not on what the file
    // claims: it may grow while being read.
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return {LoadState::Unusable, {}};
    }
    if (bytes.size() > kMaxFileBytes) {
        // A line cut off at the limit would read as a shorter value than the
        // file holds, so the prefix ends at its last line break.
        bytes.truncate(kMaxFileBytes);
        const qsizetype lastBreak = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        bytes.truncate(lastBreak + 1);
        return {LoadState::Partial, bytes.toStdString()};
    }
    return {LoadState::Loaded, bytes.toStdString()};
}

bool SaveFile(const QString& path, std::string_view bytes) {
    QSaveFile file(path);
    // Writing straight into the old file could leave it half written.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        file.cancelWriting();
        return false;
    }
    if (BeforeCommit() && !BeforeCommit()()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

ScopedBeforeCommit::ScopedBeforeCommit(std::function<bool()> beforeCommit)
    : previous_(std::exchange(BeforeCommit(), std::move(beforeCommit))) {}

ScopedBeforeCommit::~ScopedBeforeCommit() {
    BeforeCommit() = std::move(previous_);
}

} // namespace settings
