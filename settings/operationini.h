#pragma once

// The settings file "varnoku.ini" beside the program: one value at a time,
// read or written through the file itself, nothing kept in memory.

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

} // namespace Operationini
