#include "settings/operationini.h"

#include "platform/program.h"
#include "platform/qtext.h"
#include "platform/text/cp932.h"
#include "settings/ini_document.h"
#include "settings/ini_file.h"

#include <QDir>
#include <QLockFile>
#include <string>
#include <string_view>

namespace Operationini {
namespace {

QString IniPath() {
    return QDir(platform::ProgramPath()).filePath(QStringLiteral("varnoku.ini"));
}

std::string Encode(const QString& text) {
    return platform::Cp932Encode(platform::View(text));
}

QString Decode(std::string_view bytes) {
    return platform::ToQString(platform::Cp932Decode(bytes));
}

constexpr int kLockWaitMs = 10000;

} // namespace

QString ReadIni(const QString& Section, const QString& KeyName, const QString& DefaultValue) {
    const settings::Loaded file = settings::LoadFile(IniPath());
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
    const QString path = IniPath();
    // Two copies shutting down together would otherwise each rewrite the file
    // from what they read before the other's rename, undoing its other keys.
    // The rename alone keeps the file whole, so a lock that cannot be had
    // (an unwritable directory, a copy that hangs) does not stop the write.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(kLockWaitMs);
    settings::Loaded file = settings::LoadFile(path);
    // A file that cannot be read whole is left alone rather than replaced by
    // one that lost its other contents.
    if (file.state == settings::LoadState::Unusable || file.state == settings::LoadState::Partial) {
        return;
    }
    const std::optional<std::string> updated =
        settings::StoreValue(file.bytes, Encode(Section), Encode(KeyName), Encode(Value));
    // Nor is a file written that reading would then refuse.
    if (!updated || *updated == file.bytes ||
        static_cast<qint64>(updated->size()) > settings::kMaxFileBytes) {
        return;
    }
    settings::SaveFile(path, *updated);
}

} // namespace Operationini
