#pragma once

// The text the benchmarks measure: mixed Japanese prose the way a manuscript
// holds it, built deterministically.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace bench {

// Mixed Japanese prose: kanji, hiragana, katakana, ASCII words and figures,
// full-width and CJK punctuation.
inline constexpr std::u16string_view kSentences[] = {
    u"吾輩は猫である。名前はまだ無い。",
    u"どこで生れたかとんと見当がつかぬ。",
    u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
    u"彼女はiPhoneとMacBook Proを鞄に入れ、午前9時15分の電車に乗った。",
    u"「それは本当ですか？」と、田中さんは小さな声で尋ねた。",
    u"プロジェクトの締め切りは2024年3月31日（日）だが、進捗は約60%にとどまっている。",
    u"東京都千代田区の会議室で、第３回の打ち合わせが開かれた。",
    u"メールアドレスは info@example.jp です。詳しくは https://example.jp/faq をご覧ください。",
    u"雨が降り出したので、私たちはコンビニエンスストアでビニール傘を買った。",
    u"この文章は、文字数制限のある原稿を書く人のための道具で数えられている。",
    u"桜の花びらが風に舞い、川面に淡い模様を描いていた……。",
    u"ソフトウェア開発では、テスト・レビュー・リファクタリングが欠かせない！",
};

// `units` UTF-16 units: sentences in a pseudo-random order, sometimes with a
// number in front, lines of a few sentences ending in CR LF and an empty line
// between paragraphs (a line break in about 87 units).
inline std::u16string Manuscript(std::size_t units) {
    std::u16string text;
    text.reserve(units + 256);
    std::uint32_t state = 932;
    auto next = [&state] {
        state = state * 1664525U + 1013904223U;
        return state >> 8;
    };
    int sentencesOnLine = 0;
    while (text.size() < units) {
        if (next() % 7 == 0) {
            for (char ch : std::to_string(next() % 1000)) {
                text += static_cast<char16_t>(ch);
            }
            text += u"番目の話。";
        }
        text += kSentences[next() % std::size(kSentences)];
        if (++sentencesOnLine >= 2 + static_cast<int>(next() % 4)) {
            text += next() % 3 == 0 ? u"\r\n\r\n" : u"\r\n";
            sentencesOnLine = 0;
        }
    }
    text.resize(units);
    // Never end between the CR and the LF of a line break.
    if (!text.empty() && text.back() == u'\r') {
        text.back() = u'。';
    }
    return text;
}

} // namespace bench
