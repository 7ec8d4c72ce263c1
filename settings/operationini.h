#pragma once

// The settings file "varnoku.ini" beside the program: values read or written
// through the file itself, nothing kept in memory.
//
// Where the user running the program may not write beside it (a program
// folder only an administrator can change, or a file there that is not
// theirs), and always for a program built to be installed for everyone
// (VARNOKU_PER_USER_SETTINGS, which even root's close does not make write
// beside it), the settings go to the user's own copy instead:
// varnoku/varnoku.ini in the user's configuration folder ($XDG_CONFIG_HOME
// when it is an absolute path, else $HOME/.config, none without either; the
// local application data folder on Windows). Once that copy exists, and can
// be read, it is the one read and written; until then the file beside the
// program is read, so a file an administrator put there gives every user
// their first settings. A program whose folder this user may write keeps its
// own file and never looks at the user's copy.
//
// A symbolic link at either place is followed only where every link on the
// way is the user's and it ends in the user's own file, or a file not made
// yet, inside the user's home or the program's folder.

#include <QList>
#include <QString>
#include <optional>

namespace Operationini {

// The value stored under KeyName in Section, or DefaultValue when the file,
// the section or the key is missing. A key with an empty value reads as empty.
// At most the first 254 bytes (code page 932) of a value come back.
QString ReadIni(const QString& Section, const QString& KeyName, const QString& DefaultValue);

// Stores Value under KeyName in Section, creating what is missing and keeping
// everything else in the file as it was. A failed write leaves the old file,
// and one line on standard error gives the path and the reason.
void WriteIni(const QString& Section, const QString& KeyName, const QString& Value);

struct IniEntry {
    QString Section;
    QString KeyName;
    QString Value;
};

// Stores every entry, in order, as WriteIni would one after the other, but in
// a single replacement of the file: it holds either all of them or none. An
// entry the file cannot hold (a line break in a value, an unusable name) is
// left out. Waits at most about a second for another copy writing at the same time.
void WriteIniEntries(const QList<IniEntry>& Entries);

// Tests: while this lives, the settings are kept as a program built for
// everyone keeps them (`perUser`), or as one run from its own folder does,
// whatever this build is.
class ScopedPerUserSettings {
public:
    explicit ScopedPerUserSettings(bool perUser);
    ~ScopedPerUserSettings();
    ScopedPerUserSettings(const ScopedPerUserSettings&) = delete;
    ScopedPerUserSettings& operator=(const ScopedPerUserSettings&) = delete;

private:
    std::optional<bool> previous_;
};

} // namespace Operationini
