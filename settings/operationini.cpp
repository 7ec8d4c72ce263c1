#include "settings/operationini.h"

#include "platform/program.h"
#include "platform/qtext.h"
#include "platform/text/cp932.h"
#include "settings/ini_document.h"
#include "settings/ini_file.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Operationini {
namespace {

const QString kFileName = QStringLiteral("varnoku.ini");

// How long a close waits, in all, for another copy writing the file.
constexpr int kLockWaitMs = 800;

#ifdef VARNOKU_PER_USER_SETTINGS
constexpr bool kPerUserBuild = true;
#else
constexpr bool kPerUserBuild = false;
#endif

// Set only by tests, through ScopedPerUserSettings.
std::optional<bool>& PerUserOverride() {
    static std::optional<bool> perUser;
    return perUser;
}

bool PerUser() {
    return PerUserOverride().value_or(kPerUserBuild);
}

QString ProgramIniPath() {
    return QDir(platform::ProgramPath()).filePath(kFileName);
}

// The user's own copy, or why there is none.
struct UserIni {
    QString path;
    QString none;
};

UserIni UserIniPath() {
#ifdef Q_OS_WIN
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return {{}, QStringLiteral("the system names no folder for the user's settings")};
    }
#else
    // Only an absolute path counts, for the configuration folder and the home
    // alike: a relative one would depend on the working folder.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray home = qgetenv("HOME");
    QString base;
    if (configHome.startsWith('/')) {
        base = QFile::decodeName(configHome);
    } else if (home.startsWith('/')) {
        base = QFile::decodeName(home) + QStringLiteral("/.config");
    } else {
        return {{},
                home.isEmpty() ? QStringLiteral("HOME is not set")
                               : QStringLiteral("HOME is not an absolute path")};
    }
#endif
    return {QDir(base).filePath(QStringLiteral("varnoku/") + kFileName), {}};
}

// Where a link to the settings file may lead: the user's home, the program's
// folder.
QStringList LinkFolders() {
    QStringList folders{platform::ProgramPath()};
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/')) {
        folders.append(QFile::decodeName(home));
    }
    return folders;
}

void Say(const QString& path, const QString& why) {
    if (path.isEmpty()) {
        std::fprintf(stderr, "varnoku: settings not written: %s\n", why.toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "varnoku: settings not written to %s: %s\n",
                     QFile::encodeName(path).constData(), why.toLocal8Bit().constData());
    }
}

void Report(const QString& path, const settings::EditOutcome& outcome) {
    if (outcome.result == settings::EditResult::NotWritable ||
        outcome.result == settings::EditResult::Failed) {
        Say(path, outcome.reason);
    }
}

// Whether the settings are kept beside the program: not by an installed
// program, and otherwise wherever this user may write them there. A file
// there the program cannot use (a FIFO, a folder) keeps them there too, and
// unwritten: the user's copy is for a folder that refuses this user only.
bool BesideTheProgram(const settings::Examined& beside) {
    if (PerUser()) {
        return false;
    }
    const QString folder = QFileInfo(beside.target).absolutePath();
    switch (beside.state) {
    case settings::PathState::File:
        return settings::FolderAccess(folder) != settings::Access::Refused &&
               settings::FileAccess(beside.target) != settings::Access::Refused;
    case settings::PathState::Missing:
        return settings::FolderAccess(folder) != settings::Access::Refused;
    case settings::PathState::Unusable:
        return settings::FolderAccess(platform::ProgramPath()) != settings::Access::Refused;
    case settings::PathState::Refused:
        break;
    }
    return false;
}

// What can be read of the file an examined path leads to: its whole lines
// within the size read, or with `whole` only the whole file.
std::optional<std::string> Contents(const settings::Examined& place, bool whole = false) {
    if (place.state != settings::PathState::File) {
        return std::nullopt;
    }
    settings::Loaded file = settings::LoadFile(place.target);
    if (file.state != settings::LoadState::Loaded &&
        (whole || file.state != settings::LoadState::Partial)) {
        return std::nullopt;
    }
    return std::move(file.bytes);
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
    const QStringList linkFolders = LinkFolders();
    const settings::Examined beside = settings::Examine(ProgramIniPath(), linkFolders);
    std::optional<std::string> bytes;
    if (!BesideTheProgram(beside)) {
        // The user's copy where there is one this user can read; otherwise
        // the file beside the program gives the values.
        const UserIni user = UserIniPath();
        if (!user.path.isEmpty()) {
            bytes = Contents(settings::Examine(user.path, linkFolders));
        }
    }
    if (!bytes) {
        bytes = Contents(beside);
    }
    if (!bytes) {
        return DefaultValue;
    }
    const std::optional<std::string> value =
        settings::FindValue(*bytes, Encode(Section), Encode(KeyName));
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

    const QStringList linkFolders = LinkFolders();
    const QString program = ProgramIniPath();
    const settings::Examined beside = settings::Examine(program, linkFolders);
    if (BesideTheProgram(beside)) {
        const settings::EditOutcome outcome =
            settings::EditFile(program, store, lockDeadline, linkFolders);
        if (outcome.result != settings::EditResult::NotWritable) {
            Report(program, outcome);
            return;
        }
    } else if (!PerUser() && beside.state == settings::PathState::Refused) {
        // A link there that is not followed is left alone, and said so.
        Say(program, beside.reason);
    }

    const UserIni user = UserIniPath();
    if (user.path.isEmpty()) {
        Say({}, QStringLiteral("there is no folder for the user's own copy: ") + user.none);
        return;
    }
    const settings::Examined copy = settings::Examine(user.path, linkFolders);
    if (copy.state == settings::PathState::Refused || copy.state == settings::PathState::Unusable) {
        Say(user.path, copy.reason);
        return;
    }
    if (copy.state == settings::PathState::File) {
        Report(user.path, settings::EditFile(user.path, store, lockDeadline, linkFolders));
        return;
    }
    // The user's copy starts as a copy of the file beside the program, so the
    // values not written now read as they did before.
    const std::string seed = Contents(beside, true).value_or(std::string());
    const auto storeOnCopy = [&](const std::string& bytes,
                                 bool exists) -> std::optional<std::string> {
        if (exists) {
            return Store(bytes, Entries);
        }
        // Values the same as beside the program are the user's own from now
        // on all the same.
        std::optional<std::string> stored = Store(seed, Entries);
        if (!stored && !seed.empty()) {
            return seed;
        }
        return stored;
    };
    const QString unmade = settings::MakeFolders(QFileInfo(copy.target).absolutePath());
    if (!unmade.isEmpty()) {
        Say(user.path, unmade);
        return;
    }
    Report(user.path, settings::EditFile(user.path, storeOnCopy, lockDeadline, linkFolders));
}

ScopedPerUserSettings::ScopedPerUserSettings(bool perUser)
    : previous_(std::exchange(PerUserOverride(), perUser)) {}

ScopedPerUserSettings::~ScopedPerUserSettings() {
    PerUserOverride() = previous_;
}

} // namespace Operationini
