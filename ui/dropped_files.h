#pragma once

// Text files dropped on the text box: read and decoded as the command line
// decodes a file (a byte-order mark decides, else valid UTF-8, else code
// page 932; line breaks made CR LF).

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <optional>

namespace ui {

// The largest file a drop takes, in bytes.
inline constexpr qint64 kMaxDroppedBytes = 100'000'000;

struct DroppedText {
    // The texts of the files one after another, in the order dropped; none
    // when a file was refused, which refuses the whole drop.
    std::optional<QString> text;
    // Why, for the user, when refused.
    QString refusal;
};

// Reads the files dropped. A file that cannot be read, is larger than
// `maxBytes`, does not decode, or holds a NUL character (a binary file that
// happens to decode) refuses the drop.
DroppedText ReadDroppedFiles(const QList<QUrl>& files, qint64 maxBytes = kMaxDroppedBytes);

} // namespace ui
