/*
 * Gives a test its own program folder, configuration home and home, each a temporary folder, and
 * points XDG_CONFIG_HOME and HOME at the latter two while the object lives. The constructor saves
 * the old values before overwriting them, and the destructor puts them back. A test builds one
 * object, checks IsValid, then uses the path getters and the free file helpers.
 */
#pragma once

// A program folder, a home and a user configuration folder of their own for a
// test, so neither the real program's settings nor the user's own are
// touched.

#include "platform/program.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class SettingsFolders {
public:
    // programDir_ is declared before program_, so its path exists by the time program_ is built
    // from it.
    SettingsFolders()
        : previousConfigHome_(Saved("XDG_CONFIG_HOME")), previousHome_(Saved("HOME")),
          program_(programDir_.path()) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome_.path()));
        qputenv("HOME", QFile::encodeName(home_.path()));
    }

    // Runs before the members are destroyed, so the variables are restored while the temporary
    // folders still exist.
    ~SettingsFolders() {
        Restore("XDG_CONFIG_HOME", previousConfigHome_);
        Restore("HOME", previousHome_);
    }

    // A copy would restore the saved variables a second time when it was destroyed.
    SettingsFolders(const SettingsFolders&) = delete;
    SettingsFolders& operator=(const SettingsFolders&) = delete;

    bool IsValid() const {
        return programDir_.isValid() && configHome_.isValid() && home_.isValid();
    }

    QString ProgramDir() const { return programDir_.path(); }
    QString ProgramIni() const { return programDir_.filePath(QStringLiteral("varnoku.ini")); }
    QString ConfigHome() const { return configHome_.path(); }
    QString Home() const { return home_.path(); }
    QString UserDir() const { return configHome_.filePath(QStringLiteral("varnoku")); }
    QString UserIni() const { return QDir(UserDir()).filePath(QStringLiteral("varnoku.ini")); }

private:
    // Keeps an unset variable apart from one set to empty, so Restore can unset an absent variable
    // instead of leaving it empty.
    static std::optional<QByteArray> Saved(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }

    static void Restore(const char* name, const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    std::optional<QByteArray> previousConfigHome_;
    std::optional<QByteArray> previousHome_;
    QTemporaryDir programDir_;
    QTemporaryDir configHome_;
    QTemporaryDir home_;
    platform::ScopedProgramPathOverride program_;
};

// The bytes of the file at `path`, or "<missing>".
inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll();
}

// False when the file cannot be opened or fewer bytes than given were written; Truncate drops any
// older, longer content.
inline bool SetFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Everything in the folder, hidden entries and broken links included.
inline QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}
