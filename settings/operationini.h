#pragma once

// The settings file "varnoku.ini" beside the program: values read or written
// through the file itself, nothing kept in memory.
//
// Where the user running the program may not write beside it (a program
// folder only an administrator can change, or a file there that is not
// theirs), the settings go to the user's own copy instead: varnoku/varnoku.ini
// in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config; the
// local application data folder on Windows). Once that copy exists it is the
// one read and written; until then the file beside the program is read, so a
// file an administrator put there gives every user their first settings.

#include <QList>
#include <QString>

namespace Operationini {

// The value stored under KeyName in Section, or DefaultValue when the file,
// the section or the key is missing. A key with an empty value reads as empty.
// At most the first 254 bytes (code page 932) of a value come back.
QString ReadIni(const QString& Section, const QString& KeyName, const QString& DefaultValue);

// Stores Value under KeyName in Section, creating what is missing and keeping
// everything else in the file as it was. A failed write leaves the old file
// and is not reported.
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

} // namespace Operationini
