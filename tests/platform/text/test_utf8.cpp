// The quick UTF-8 decoder against Qt's own: any text, cut into pieces
// anywhere, decodes to what Qt's decoder alone makes of the same pieces, the
// quick part and what is left to Qt's decoder together.

#include "platform/text/utf8.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What Qt's decoder alone makes of the bytes cut at `cuts` (it keeps its
// state across pieces; where a piece cuts into something ill-formed, what it
// makes of it can depend on where).
QString QtDecoded(const QByteArray& bytes, const std::vector<qsizetype>& cuts = {}) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text;
    qsizetype from = 0;
    std::vector<qsizetype> ends = cuts;
    ends.push_back(bytes.size());
    for (const qsizetype end : ends) {
        text += decoder.decode(bytes.mid(from, end - from));
        from = end;
    }
    return text;
}

// The bytes cut at `cuts`, as the program decodes pieces: the quick decoder
// first, Qt's decoder (kept across pieces) for what it leaves.
QString Decoded(const QByteArray& bytes, const std::vector<qsizetype>& cuts, bool& quick) {
    platform::Utf8Pieces pieces;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text;
    qsizetype from = 0;
    std::vector<qsizetype> ends = cuts;
    ends.push_back(bytes.size());
    for (const qsizetype end : ends) {
        const QByteArray piece = bytes.mid(from, end - from);
        from = end;
        std::u16string out(static_cast<std::size_t>(piece.size()) + 3, u'\0');
        const platform::Utf8Pieces::Decoded decoded = pieces.Decode(
            std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())),
            out.data());
        text += QStringView(out.data(), static_cast<qsizetype>(decoded.units));
        text += decoder.decode(
            QByteArrayView(decoded.carried.data(), static_cast<qsizetype>(decoded.carried.size())));
        text += decoder.decode(
            QByteArrayView(decoded.rest.data(), static_cast<qsizetype>(decoded.rest.size())));
    }
    quick = pieces.Quick();
    return text;
}

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    bool quick; // all of it decoded quickly
};

void PrintTo(const Utf8Case& c, std::ostream* out) {
    *out << c.name;
}

class Utf8Decoding : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decoding, AsQtDecodesIt) {
    const Utf8Case& c = GetParam();
    bool quick = false;
    EXPECT_EQ(Decoded(c.bytes, {}, quick), QtDecoded(c.bytes));
    EXPECT_EQ(quick, c.quick);
    const auto n = c.bytes.size();
    for (qsizetype first = 0; first <= n; ++first) {
        for (qsizetype second = first; second <= n; ++second) {
            for (const std::vector<qsizetype>& cuts :
                 {std::vector<qsizetype>{first, second},
                  std::vector<qsizetype>{first, first + (second - first) / 2, second}}) {
                ASSERT_EQ(Decoded(c.bytes, cuts, quick), QtDecoded(c.bytes, cuts))
                    << "cut at " << first << " and " << second << " (" << cuts.size() << ")";
                if (c.quick) {
                    ASSERT_EQ(Decoded(c.bytes, cuts, quick), QtDecoded(c.bytes));
                }
            }
        }
    }
}

QByteArray Utf8(const char16_t* text) {
    return QString::fromUtf16(text).toUtf8();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decoding,
    testing::Values(
        Utf8Case{"Japanese prose", Utf8(u"吾輩は猫である。名前はまだ無い。\n　どこで生れたか"),
                 true},
        Utf8Case{"every length of sequence",
                 Utf8(u"a\u00E9\u0800\u3042\uFFFD\U00010000\U0010FFFD\u07FF\uD7FF\uE000z"), true},
        Utf8Case{"a byte-order mark first and within", Utf8(u"\uFEFFab\uFEFFc"), true},
        Utf8Case{"ASCII longer than a word", QByteArray("0123456789abcdefghij\r\n"), true},
        Utf8Case{"noncharacters", Utf8(u"a\uFDD0b\uFDD1c\uFFFE\uFFFF\U0001FFFEd"), false},
        Utf8Case{"invalid bytes",
                 QByteArray("a\x80"
                            "b\xC0\xAF"
                            "c\xFF\xFE"
                            "d"),
                 false},
        Utf8Case{"overlong forms",
                 QByteArray("\xE0\x80\xAF"
                            "x\xF0\x80\x80\xAF"
                            "z"),
                 false},
        Utf8Case{"a surrogate's form",
                 QByteArray("x\xED\xA0\x80"
                            "y"),
                 false},
        Utf8Case{"beyond U+10FFFF",
                 QByteArray("a\xF4\x90\x80\x80"
                            "b\xF5\x80"
                            "c"),
                 false},
        Utf8Case{"a sequence cut short within",
                 QByteArray("a\xE3\x81"
                            "b\xF0\x9F\x98"
                            "c"),
                 false},
        Utf8Case{"a sequence cut short at the end", QByteArray("ab\xE3\x81"), true}));

// A long text, as a clipboard hands it over: pieces of many sizes.
TEST(Utf8Decoding, LongTextInPieces) {
    QString text;
    for (int i = 0; i < 2000; ++i) {
        text += QString::fromUtf16(i % 7 == 0 ? u"ｱ\U0001F600é\r\n" : u"日本語のテキスト。");
    }
    const QByteArray bytes = text.toUtf8();
    bool quick = false;
    for (const qsizetype size : {1, 2, 3, 5, 7, 4096, 65537}) {
        std::vector<qsizetype> cuts;
        for (qsizetype at = size; at < bytes.size(); at += size) {
            cuts.push_back(at);
        }
        EXPECT_EQ(Decoded(bytes, cuts, quick), text) << "pieces of " << size;
        EXPECT_TRUE(quick);
    }
}

} // namespace
