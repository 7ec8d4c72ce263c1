#pragma once

// A program folder and a user configuration folder of their own for a test,
// so neither the real program's settings nor the user's own are touched.

#include "platform/program.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class SettingsFolders {
public:
    SettingsFolders()
        : previousConfigHome_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")
                                  ? std::optional(qgetenv("XDG_CONFIG_HOME"))
                                  : std::nullopt),
          program_(programDir_.path()) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome_.path()));
    }

    ~SettingsFolders() {
        if (previousConfigHome_) {
            qputenv("XDG_CONFIG_HOME", *previousConfigHome_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    SettingsFolders(const SettingsFolders&) = delete;
    SettingsFolders& operator=(const SettingsFolders&) = delete;

    bool IsValid() const { return programDir_.isValid() && configHome_.isValid(); }

    QString ProgramDir() const { return programDir_.path(); }
    QString ProgramIni() const { return programDir_.filePath(QStringLiteral("varnoku.ini")); }
    QString ConfigHome() const { return configHome_.path(); }
    QString UserDir() const { return configHome_.filePath(QStringLiteral("varnoku")); }
    QString UserIni() const { return QDir(UserDir()).filePath(QStringLiteral("varnoku.ini")); }

private:
    std::optional<QByteArray> previousConfigHome_;
    QTemporaryDir programDir_;
    QTemporaryDir configHome_;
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
