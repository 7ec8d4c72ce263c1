#include "ui/text_file.h"

#include "platform/qtext.h"
#include "platform/text/cp932.h"

#include <QStringDecoder>
#include <string_view>

namespace ui {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

std::string_view Bom(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return kUtf8Bom;
    case TextEncoding::Utf16Le:
        return kUtf16LeBom;
    case TextEncoding::Utf16Be:
        return kUtf16BeBom;
    case TextEncoding::Cp932:
        break;
    }
    return {};
}

bool StartsWith(std::string_view bytes, std::string_view start) {
    return !start.empty() && bytes.substr(0, start.size()) == start;
}

std::optional<QString> Utf8(std::string_view bytes) {
    // Stateless: the whole file is one piece. Qt keeps the BOM it would skip
    // only when told to; ours is already cut off.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> Cp932(std::string_view bytes) {
    std::u16string text = platform::Cp932Decode(bytes);
    // Code page 932 holds no U+FFFD: each one stands for bytes with no
    // character.
    if (text.find(u'\uFFFD') != std::u16string::npos) {
        return std::nullopt;
    }
    return platform::ToQString(text);
}

std::optional<QString> Utf16(std::string_view bytes, bool littleEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned first = in[i];
        const unsigned second = in[i + 1];
        *out++ =
            static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second);
    }
    return text;
}

std::optional<QString> Decode(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return Utf8(bytes);
    case TextEncoding::Cp932:
        return Cp932(bytes);
    case TextEncoding::Utf16Le:
        return Utf16(bytes, true);
    case TextEncoding::Utf16Be:
        return Utf16(bytes, false);
    }
    return std::nullopt;
}

} // namespace

QString EncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("utf-8");
    case TextEncoding::Cp932:
        return QStringLiteral("cp932");
    case TextEncoding::Utf16Le:
        return QStringLiteral("utf-16le");
    case TextEncoding::Utf16Be:
        return QStringLiteral("utf-16be");
    }
    return {};
}

std::optional<TextEncoding> EncodingNamed(const QString& name) {
    const QString key = name.toLower();
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Cp932, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        if (key == EncodingName(encoding)) {
            return encoding;
        }
    }
    if (key == QStringLiteral("utf8")) {
        return TextEncoding::Utf8;
    }
    if (key == QStringLiteral("shift_jis") || key == QStringLiteral("sjis") ||
        key == QStringLiteral("windows-31j")) {
        return TextEncoding::Cp932;
    }
    return std::nullopt;
}

DecodedText DecodeTextFile(QByteArrayView view, std::optional<TextEncoding> forced) {
    std::string_view bytes(view.data(), static_cast<std::size_t>(view.size()));
    DecodedText decoded;
    if (forced) {
        decoded.encoding = *forced;
        if (StartsWith(bytes, Bom(*forced))) {
            decoded.byteOrderMark = true;
            bytes.remove_prefix(Bom(*forced).size());
        }
        std::optional<QString> text = Decode(bytes, *forced);
        if (!text) {
            decoded.error = QStringLiteral("not valid %1").arg(EncodingName(*forced));
            return decoded;
        }
        decoded.ok = true;
        decoded.text = WithCrLf(*text);
        return decoded;
    }
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        if (StartsWith(bytes, Bom(encoding))) {
            return DecodeTextFile(view, encoding);
        }
    }
    if (std::optional<QString> text = Utf8(bytes)) {
        decoded.ok = true;
        decoded.text = WithCrLf(*text);
        return decoded;
    }
    decoded.encoding = TextEncoding::Cp932;
    if (std::optional<QString> text = Cp932(bytes)) {
        decoded.ok = true;
        decoded.text = WithCrLf(*text);
        return decoded;
    }
    decoded.error = QStringLiteral("neither UTF-8 nor code page 932 text");
    return decoded;
}

QString WithCrLf(const QString& text) {
    const qsizetype size = text.size();
    const QChar* in = text.constData();
    qsizetype added = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == u'\n' && (i == 0 || in[i - 1] != u'\r')) {
            ++added; // a lone LF gains its CR
        } else if (in[i] == u'\r' && (i + 1 == size || in[i + 1] != u'\n')) {
            ++added; // a lone CR gains its LF
        }
    }
    if (added == 0) {
        return text;
    }
    QString result(size + added, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = in[i];
        if (c == u'\n') {
            if (i == 0 || in[i - 1] != u'\r') {
                *out++ = u'\r';
            }
            *out++ = c;
        } else if (c == u'\r') {
            *out++ = c;
            if (i + 1 == size || in[i + 1] != u'\n') {
                *out++ = u'\n';
            }
        } else {
            *out++ = c;
        }
    }
    return result;
}

} // namespace ui
