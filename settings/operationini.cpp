#include "settings/operationini.h"

#include "platform/program.h"
#include "platform/qtext.h"
#include "platform/text/cp932.h"
#include "settings/ini_document.h"
#include "settings/ini_file.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>
#include <string>
#include <string_view>

namespace Operationini {
namespace {

const QString kFileName = QStringLiteral("varnoku.ini");

// How long a close waits, in all, for another copy writing the file.
constexpr int kLockWaitMs = 800;

QString ProgramIniPath() {
    return QDir(platform::ProgramPath()).filePath(kFileName);
}

// The user's own copy; empty when the system names no folder for it.
QString UserIniPath() {
#ifdef Q_OS_WIN
    const auto location = QStandardPaths::GenericDataLocation; // AppData\Local
#else
    const auto location = QStandardPaths::GenericConfigLocation;
#endif
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty()) {
        return {};
    }
    return QDir(base).filePath(QStringLiteral("varnoku/") + kFileName);
}

std::string Encode(const QString& text) {
    return platform::Cp932Encode(platform::View(text));
}

QString Decode(std::string_view bytes) {
    return platform::ToQString(platform::Cp932Decode(bytes));
}

// `bytes` with every entry stored that can be; nullopt when nothing changes.
std::optional<std::string> Store(const std::string& bytes, const QList<IniEntry>& entries) {
    std::string updated = bytes;
    for (const IniEntry& entry : entries) {
        std::optional<std::string> stored = settings::StoreValue(
            updated, Encode(entry.Section), Encode(entry.KeyName), Encode(entry.Value));
        if (stored) {
            updated = std::move(*stored);
        }
    }
    if (updated == bytes) {
        return std::nullopt;
    }
    return updated;
}

} // namespace

QString ReadIni(const QString& Section, const QString& KeyName, const QString& DefaultValue) {
    const QString user = UserIniPath();
    const settings::Loaded file = settings::LoadFile(
        !user.isEmpty() && settings::EntryExists(user) ? user : ProgramIniPath());
    if (file.state != settings::LoadState::Loaded && file.state != settings::LoadState::Partial) {
        return DefaultValue;
    }
    const std::optional<std::string> value =
        settings::FindValue(file.bytes, Encode(Section), Encode(KeyName));
    if (!value) {
        return DefaultValue;
    }
    return Decode(settings::CutValue(*value));
}

void WriteIni(const QString& Section, const QString& KeyName, const QString& Value) {
    WriteIniEntries({{Section, KeyName, Value}});
}

void WriteIniEntries(const QList<IniEntry>& Entries) {
    // Two copies shutting down together would otherwise each rewrite the file
    // from what they read before the other's rename, undoing its other keys.
    // The rename alone keeps the file whole, so a lock that cannot be had in
    // time does not stop the write.
    const QDeadlineTimer lockDeadline(kLockWaitMs);
    const auto store = [&Entries](const std::string& bytes, bool) { return Store(bytes, Entries); };

    const QString user = UserIniPath();
    if (!user.isEmpty() && settings::EntryExists(user)) {
        settings::EditFile(user, store, lockDeadline);
        return;
    }
    const QString program = ProgramIniPath();
    if (settings::EditFile(program, store, lockDeadline) != settings::EditResult::NotWritable ||
        user.isEmpty()) {
        return;
    }
    // The user's copy starts as a copy of the file beside the program, so the
    // values not written now read as they did before.
    const settings::Loaded shared = settings::LoadFile(program);
    const std::string seed =
        shared.state == settings::LoadState::Loaded ? shared.bytes : std::string();
    const auto storeOnCopy = [&](const std::string& bytes, bool exists) {
        return Store(exists ? bytes : seed, Entries);
    };
    QDir().mkpath(QFileInfo(user).absolutePath());
    settings::EditFile(user, storeOnCopy, lockDeadline);
}

} // namespace Operationini
