#include "settings/operationini.h"

#include "platform/cp932.h"
#include "platform/program.h"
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
    return platform::Cp932Encode(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString Decode(std::string_view bytes) {
    const std::u16string text = platform::Cp932Decode(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int LockWaitMs = 10000;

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
    lock.tryLock(LockWaitMs);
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
        static_cast<qint64>(updated->size()) > settings::MaxFileBytes) {
        return;
    }
    settings::SaveFile(path, *updated);
}

} // namespace Operationini
