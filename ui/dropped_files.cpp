/*
 * Reads the dropped files in the order given and joins their decoded texts with nothing between
 * them. The first file that fails refuses the whole drop: it is not a regular file, cannot be
 * opened, is larger than maxBytes, reads short, does not decode, or holds a NUL. The refusal names
 * that file for the user.
 */
#include "ui/dropped_files.h"

#include "ui/text_file.h"

#include <QFile>
#include <QFileInfo>

namespace ui {
namespace {

DroppedText Refused(const QString& refusal) {
    return {std::nullopt, refusal};
}

} // namespace

// An empty list gives an empty text, not a refusal.
DroppedText ReadDroppedFiles(const QList<QUrl>& files, qint64 maxBytes) {
    QString text;
    for (const QUrl& url : files) {
        const QString path = url.toLocalFile();
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        // The size is asked before anything is read, so a file too large is
        // never read at all.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            return Refused(QStringLiteral("「%1」を読み込めません。").arg(name));
        }
        if (file.size() > maxBytes) {
            return Refused(QStringLiteral("「%1」は大きすぎるため、貼り付けられません"
                                          "（%2 バイトまで）。")
                               .arg(name)
                               .arg(maxBytes));
        }
        const QByteArray bytes = file.readAll();
        // A file that reads fewer bytes than its size, such as one cut short while being read, is
        // refused.
        if (file.error() != QFileDevice::NoError || bytes.size() != file.size()) {
            return Refused(QStringLiteral("「%1」を読み込めません。").arg(name));
        }
        DecodedText decoded = DecodeTextFile(bytes);
        if (!decoded.ok || decoded.text.contains(QChar(u'\0'))) {
            return Refused(
                QStringLiteral("「%1」はテキストファイルではないため、貼り付けられません。")
                    .arg(name));
        }
        // A file that does not end in a line break runs straight into the next file's first line.
        text += decoded.text;
    }
    return {std::move(text), QString()};
}

} // namespace ui
