#include "model/text_model.h"
#include "text_reference.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The counting model against the text it counts, worked out the long way
// after every edit, and against figures worked out by hand.

namespace {

using count::Counts;
using count::Unit;

// A source that counts how often the model reads a line.
class CountingText : public reference::Text {
public:
    std::u16string_view Line(std::size_t line) const override {
        ++reads;
        return reference::Text::Line(line);
    }
    mutable std::size_t reads = 0;
};

struct Edit {
    std::size_t position;
    std::size_t removed;
    std::u16string text;
};

// A text and its model, edited together.
class Document {
public:
    Document() : model_(text_) {}
    explicit Document(const std::vector<Edit>& edits) : Document() {
        for (const Edit& edit : edits) {
            Apply(edit);
        }
    }
    void Apply(const Edit& edit) {
        text_.Replace(edit.position, edit.removed, edit.text);
        model_.Replace(edit.position, edit.removed, edit.text);
    }
    const CountingText& text() const { return text_; }
    CountingText& text() { return text_; }
    const model::TextModel& model() const { return model_; }

private:
    CountingText text_;
    model::TextModel model_;
};

// Every answer of the model agrees with the text: at every position, for
// ranges and for limits all over the text (every one in a short text, an
// even spread in a long one).
void ExpectAgrees(const Document& doc) {
    const reference::Text& text = doc.text();
    const model::TextModel& model = doc.model();
    const std::size_t size = text.Plain().size();
    ASSERT_EQ(model.Positions(), size);
    ASSERT_EQ(model.Lines(), text.LineOf(size) + 1);
    ASSERT_EQ(model.Length(), text.Length(0, size));
    std::int64_t unheld = 0;
    for (auto at = text.NextUnheld(0); at;) {
        ++unheld;
        const bool pair = reference::IsHigh(text.Plain()[*at]) && *at + 1 < size &&
                          reference::IsLow(text.Plain()[*at + 1]);
        at = text.NextUnheld(*at + (pair ? 2 : 1));
    }
    ASSERT_EQ(model.Unheld(), unheld);
    std::int64_t dependent = 0;
    for (auto at = text.NextConverterDependent(0); at; at = text.NextConverterDependent(*at + 1)) {
        ++dependent;
    }
    ASSERT_EQ(model.ConverterDependent(), dependent);
    // No character of either kind stands between a line and the line the
    // model names.
    for (std::size_t line = 0; line <= model.Lines(); ++line) {
        SCOPED_TRACE(testing::Message() << "line " << line);
        const std::size_t named = model.NextLineMaybeMarked(line);
        ASSERT_GE(named, std::min(line, model.Lines()));
        ASSERT_LE(named, model.Lines());
        if (line == model.Lines()) {
            continue;
        }
        const std::size_t start = model.LineStart(line);
        const auto unheldAt = text.NextUnheld(start);
        const auto dependentAt = text.NextConverterDependent(start);
        const std::size_t first =
            std::min(unheldAt.value_or(size + 1), dependentAt.value_or(size + 1));
        if (first <= size) {
            ASSERT_GE(text.LineOf(first), named);
        }
    }
    const std::size_t step = size <= 40 ? 1 : size / 40;
    for (std::size_t p = 0; p <= size; ++p) {
        SCOPED_TRACE(testing::Message() << "position " << p);
        const std::size_t line = text.LineOf(p);
        ASSERT_EQ(model.LineOf(p), line);
        const std::size_t start = p == 0 ? 0 : text.Plain().rfind(u'\n', p - 1) + 1;
        ASSERT_EQ(model.LineStart(line), start);
        ASSERT_EQ(model.NextUnheld(p), text.NextUnheld(p));
        ASSERT_EQ(model.NextConverterDependent(p), text.NextConverterDependent(p));
        for (std::size_t to = p; to <= size; to += step) {
            ASSERT_EQ(model.Length(p, to), text.Length(p, to)) << "to " << to;
        }
        ASSERT_EQ(model.Length(p, size), text.Length(p, size));
    }
    for (const Unit unit : {Unit::Characters, Unit::Bytes}) {
        const std::int64_t total = model.Length().In(unit);
        const std::int64_t limitStep = total <= 60 ? 1 : total / 60;
        for (std::int64_t limit = -2; limit <= total + 2; limit += limitStep) {
            ASSERT_EQ(model.LimitStart(limit, unit), text.LimitStart(limit, unit))
                << "limit " << limit << (unit == Unit::Bytes ? " bytes" : " characters");
        }
    }
}

std::u16string Repeated(std::u16string_view text, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

std::u16string ManyLines(std::size_t lines) {
    std::u16string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += i % 7 == 3 ? u"aé😀\u2029" : u"あいう\n";
    }
    return text;
}

// Edits, and what the text counts after them: lines, characters, bytes and
// characters code page 932 cannot hold.
struct EditCase {
    const char* name;
    std::vector<Edit> edits;
    std::size_t lines;
    Counts length;
    std::int64_t unheld;
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

class TextModelEdits : public testing::TestWithParam<EditCase> {};

TEST_P(TextModelEdits, AgreeWithTheText) {
    const EditCase& c = GetParam();
    Document doc;
    ExpectAgrees(doc);
    for (const Edit& edit : c.edits) {
        doc.Apply(edit);
        ExpectAgrees(doc);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_EQ(doc.model().Lines(), c.lines);
    EXPECT_EQ(doc.model().Length(), c.length);
    EXPECT_EQ(doc.model().Unheld(), c.unheld);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextModelEdits,
    testing::Values(
        EditCase{"typed", {{0, 0, u"a"}, {1, 0, u"b"}, {2, 0, u"\n"}, {3, 0, u"あ"}}, 2, {5, 6}, 0},
        EditCase{"lines pasted into a line",
                 {{0, 0, u"abcdef"}, {3, 0, u"x\ny\u2029z"}},
                 3,
                 {13, 13},
                 0},
        EditCase{"a deleted break joins lines", {{0, 0, u"ab\ncd"}, {2, 1, u""}}, 1, {4, 4}, 0},
        EditCase{"a range over three lines replaced by two lines",
                 {{0, 0, u"line1\nline2\nline3"}, {3, 9, u"A\u2029B"}},
                 2,
                 {12, 12},
                 0},
        EditCase{"a low surrogate typed after a high one",
                 {{0, 0, u"\xD83D"}, {1, 0, u"\xDE00"}},
                 1,
                 {2, 1},
                 1},
        EditCase{"a character typed inside a pair", {{0, 0, u"😀"}, {1, 0, u"a"}}, 1, {3, 3}, 2},
        EditCase{"a break typed inside a pair", {{0, 0, u"😀"}, {1, 0, u"\n"}}, 2, {4, 4}, 2},
        EditCase{"a deleted break joins a high and a low surrogate",
                 {{0, 0, u"x\xD83D\n\xDE00y"}, {2, 1, u""}},
                 1,
                 {4, 3},
                 1},
        EditCase{
            "a pair deleted by halves", {{0, 0, u"a😀b"}, {2, 1, u""}, {1, 1, u""}}, 1, {2, 2}, 0},
        EditCase{"CR stays a character", {{0, 0, u"a\r\nb"}}, 2, {5, 5}, 0},
        EditCase{"unheld characters at line ends",
                 {{0, 0, u"aé\nbé\n😀"}, {2, 0, u"\xDC00"}},
                 3,
                 {11, 10},
                 4},
        EditCase{"converter-dependent characters joined, split and removed",
                 {{0, 0, u"a\u301C\n\u2212b\n\n\u00A2"},
                  {2, 1, u""},
                  {0, 0, u"\u2014\u2029x"},
                  {5, 1, u"\n"},
                  {0, 1, u""}},
                 5,
                 {13, 15},
                 0},
        EditCase{"everything removed", {{0, 0, u"ab\ncd\nef"}, {0, 8, u""}}, 1, {0, 0}, 0},
        EditCase{
            "a break replaced by a break", {{0, 0, u"ab\ncd"}, {2, 1, u"\u2029"}}, 2, {6, 6}, 0},
        EditCase{"a range over many lines removed",
                 {{0, 0, ManyLines(300)}, {250, 500, u"x"}, {0, 0, u"\n\n"}},
                 182,
                 {927, 1361},
                 52}));

// Where the limit falls, in texts worked out by hand. Line breaks are given
// as LF.
struct LimitCase {
    std::u16string text;
    std::int64_t limit;
    Unit unit;
    std::optional<std::size_t> start;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << "limit " << c.limit << (c.unit == Unit::Bytes ? " bytes" : " characters") << " in "
         << c.text.size() << " units";
}

class TextModelLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(TextModelLimit, FallsWhereTheCountPassesIt) {
    const LimitCase& c = GetParam();
    const Document doc({{0, 0, c.text}});
    EXPECT_EQ(doc.model().LimitStart(c.limit, c.unit), c.start);
}

constexpr auto kChars = Unit::Characters;
constexpr auto kBytes = Unit::Bytes;
constexpr std::optional<std::size_t> kNone;

INSTANTIATE_TEST_SUITE_P(
    Cases, TextModelLimit,
    testing::Values(
        // Within the limit, and the empty text, which has nothing to mark.
        LimitCase{u"abc", 3, kChars, kNone}, LimitCase{u"", 0, kChars, kNone},
        LimitCase{u"", -1, kBytes, kNone},
        // A limit below 0 leaves no room: from the start.
        LimitCase{u"a", -1, kChars, 0}, LimitCase{u"\n", -5, kBytes, 0},
        LimitCase{u"a", 0, kChars, 0},
        // Two bytes a character.
        LimitCase{u"あいう", 3, kBytes, 1}, LimitCase{u"あいう", 4, kBytes, 2},
        LimitCase{u"あいう", 3, kChars, kNone},
        // A line break (CR LF) is never split: a limit on its CR or before it
        // puts the whole break past the limit.
        LimitCase{u"ab\ncd", 2, kChars, 2}, LimitCase{u"ab\ncd", 3, kChars, 2},
        LimitCase{u"ab\ncd", 4, kChars, 3}, LimitCase{u"ab\ncd", 3, kBytes, 2},
        LimitCase{u"あ\n\nい", 4, kBytes, 2}, LimitCase{u"あ\n\nい", 5, kBytes, 2},
        LimitCase{u"あ\n\nい", 6, kBytes, 3}, LimitCase{u"ab\n", 2, kChars, 2},
        // A pair is never split; in bytes it is one '?'.
        LimitCase{u"a😀b", 1, kChars, 1}, LimitCase{u"a😀b", 2, kChars, 1},
        LimitCase{u"a😀b", 3, kChars, 3}, LimitCase{u"a😀b", 1, kBytes, 1},
        LimitCase{u"a😀b", 2, kBytes, 3},
        // A lone surrogate is a character of its own.
        LimitCase{u"a\xD83D\nb", 1, kChars, 1}, LimitCase{u"a\xD83D\nb", 2, kBytes, 2},
        // On a later line of many.
        LimitCase{u"あ\nい\nう\nえ", 12, kBytes, 6}, LimitCase{u"あ\nい\nう\nえ", 6, kChars, 4}));

// The next character code page 932 cannot hold.
struct UnheldCase {
    std::u16string text;
    std::size_t from;
    std::optional<std::size_t> found;
};

void PrintTo(const UnheldCase& c, std::ostream* out) {
    *out << "from " << c.from << " in " << c.text.size() << " units";
}

class TextModelUnheld : public testing::TestWithParam<UnheldCase> {};

TEST_P(TextModelUnheld, FindsTheNextOne) {
    const UnheldCase& c = GetParam();
    const Document doc({{0, 0, c.text}});
    EXPECT_EQ(doc.model().NextUnheld(c.from), c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextModelUnheld,
                         testing::Values(UnheldCase{u"", 0, kNone},
                                         UnheldCase{u"あいう\nabc", 0, kNone},
                                         UnheldCase{u"abé\ncd", 0, 2}, UnheldCase{u"abé\ncd", 2, 2},
                                         UnheldCase{u"abé\ncd", 3, kNone},
                                         UnheldCase{u"a\nb😀", 0, 3}, UnheldCase{u"a\nb😀", 4, 4},
                                         UnheldCase{u"é\n\n\nx\xDC00", 1, 5},
                                         UnheldCase{u"x\xD800\ny", 0, 1},
                                         // Past many lines without any.
                                         UnheldCase{Repeated(u"あいう\n", 50) + u"é", 1, 200}));

// The next character whose bytes depend on the converter; their Windows
// twins and the characters code page 932 cannot hold are not such.
class TextModelConverterDependent : public testing::TestWithParam<UnheldCase> {};

TEST_P(TextModelConverterDependent, FindsTheNextOne) {
    const UnheldCase& c = GetParam();
    const Document doc({{0, 0, c.text}});
    EXPECT_EQ(doc.model().NextConverterDependent(c.from), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextModelConverterDependent,
    testing::Values(UnheldCase{u"", 0, kNone},
                    UnheldCase{u"\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2\n\u00A5\u203E", 0,
                               kNone},
                    UnheldCase{u"é😀\xD800\n\u2029", 0, kNone}, UnheldCase{u"ab\u301C\ncd", 0, 2},
                    UnheldCase{u"ab\u301C\ncd", 2, 2}, UnheldCase{u"ab\u301C\ncd", 3, kNone},
                    UnheldCase{u"é\n\u2212", 0, 2}, UnheldCase{u"\u2016\u2014\n\u00A2", 1, 1},
                    UnheldCase{u"\u00A3\n\n\nx\u00AC", 1, 5},
                    // Past many lines without any, some with unheld characters.
                    UnheldCase{Repeated(u"é～\n", 50) + u"\u2212", 1, 150}));

// The length of a range, counted as a text of its own.
struct RangeCase {
    std::u16string text;
    std::size_t from;
    std::size_t to;
    Counts length;
};

void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << "[" << c.from << ", " << c.to << ") of " << c.text.size() << " units";
}

class TextModelRange : public testing::TestWithParam<RangeCase> {};

TEST_P(TextModelRange, CountsTheRange) {
    const RangeCase& c = GetParam();
    const Document doc({{0, 0, c.text}});
    EXPECT_EQ(doc.model().Length(c.from, c.to), c.length);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextModelRange,
                         testing::Values(RangeCase{u"あ\nい", 0, 3, {4, 6}},
                                         RangeCase{u"あ\nい", 1, 2, {2, 2}},
                                         RangeCase{u"あ\nい", 1, 1, {0, 0}},
                                         // Half a pair is a lone surrogate: one '?' either way.
                                         RangeCase{u"😀", 0, 1, {1, 1}},
                                         RangeCase{u"😀", 1, 2, {1, 1}},
                                         RangeCase{u"😀", 0, 2, {2, 1}},
                                         // Whole lines between the ends.
                                         RangeCase{u"aあ\nいい\n\nう", 1, 8, {10, 14}}));

// A text given to insert, its line breaks as a text box takes them, counts
// as the same text with every break made one document line break.
struct GivenCase {
    const char* name;
    std::u16string given;
    std::u16string document; // what the box then holds
};

void PrintTo(const GivenCase& c, std::ostream* out) {
    *out << c.name;
}

class TextModelGiven : public testing::TestWithParam<GivenCase> {};

TEST_P(TextModelGiven, CountsAsTheDocumentHoldsIt) {
    const GivenCase& c = GetParam();
    reference::Text text;
    text.Replace(0, 0, u"[" + c.document + u"]");
    model::TextModel given(text);
    given.Replace(0, 0, u"[" + c.given + u"]", model::Breaks::Given);
    model::TextModel held(text);
    held.Replace(0, 0, text.Plain());
    const std::size_t size = text.Plain().size();
    ASSERT_EQ(given.Positions(), size);
    EXPECT_EQ(given.Lines(), text.LineOf(size) + 1);
    EXPECT_EQ(given.Length(), text.Length(0, size));
    EXPECT_EQ(given.Unheld(), held.Unheld());
    for (std::size_t p = 0; p <= size; ++p) {
        EXPECT_EQ(given.NextUnheld(p), text.NextUnheld(p)) << "position " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextModelGiven,
                         testing::Values(GivenCase{"CR LF is one break", u"x\r\ny\r\nz",
                                                   u"x\ny\nz"},
                                         GivenCase{"CR alone breaks", u"a\rb\r", u"a\nb\n"},
                                         GivenCase{"LF CR is two", u"a\n\rb", u"a\n\nb"},
                                         GivenCase{"CR CR LF is two", u"\r\r\n", u"\n\n"},
                                         GivenCase{"paragraph separator and frame marks",
                                                   u"a\u2029b\uFDD0c\uFDD1d", u"a\nb\nc\nd"},
                                         GivenCase{"unheld at line ends", u"é\r\n😀\r", u"é\n😀\n"}));

// A text handed over in pieces counts as the same text in one piece,
// wherever the pieces end: within a line, a surrogate pair or a CR LF, at a
// line break, or nowhere (an empty piece). More lines than a run holds, so
// the sums of runs made within the text are compared too.
struct PiecesCase {
    const char* name;
    std::u16string inserted;
    model::Breaks breaks;
};

void PrintTo(const PiecesCase& c, std::ostream* out) {
    *out << c.name;
}

class TextModelPieces : public testing::TestWithParam<PiecesCase> {};

TEST_P(TextModelPieces, CountAsTheTextInOne) {
    const PiecesCase& c = GetParam();
    const std::u16string_view inserted = c.inserted;
    reference::Text text;
    text.Replace(0, 0, u"ab\ncd");
    model::TextModel whole(text);
    whole.Replace(0, 0, text.Plain());
    // What the document holds once it has the text.
    std::u16string held;
    for (std::size_t at = 0; at < inserted.size(); ++at) {
        const char16_t unit = inserted[at];
        const bool crLf = c.breaks == model::Breaks::Given && unit == u'\r' &&
                          at + 1 < inserted.size() && inserted[at + 1] == u'\n';
        const bool breaks =
            model::IsLineBreak(unit) || (c.breaks == model::Breaks::Given &&
                                         (unit == u'\r' || unit == u'\uFDD0' || unit == u'\uFDD1'));
        held += breaks ? u'\n' : unit;
        at += crLf ? 1 : 0;
    }
    text.Replace(1, 0, held);
    whole.Replace(1, 0, inserted, c.breaks);
    const std::size_t size = text.Plain().size();
    ASSERT_EQ(whole.Positions(), size);
    ASSERT_EQ(whole.Length(), text.Length(0, size));
    for (std::size_t first = 0; first <= inserted.size(); ++first) {
        for (std::size_t second = first; second <= inserted.size(); ++second) {
            SCOPED_TRACE(testing::Message() << "cut at " << first << " and " << second);
            reference::Text source;
            source.Replace(0, 0, u"ab\ncd");
            model::TextModel model(source);
            model.Replace(0, 0, u"ab\ncd");
            source.Replace(1, 0, held);
            reference::Pieces pieces(inserted, {first, first, second});
            model.Replace(1, 0, pieces, c.breaks);
            ASSERT_EQ(model.Positions(), size);
            ASSERT_EQ(model.Lines(), whole.Lines());
            ASSERT_EQ(model.Length(), whole.Length());
            ASSERT_EQ(model.Unheld(), whole.Unheld());
            ASSERT_EQ(model.ConverterDependent(), whole.ConverterDependent());
            for (std::size_t line = 0; line < whole.Lines(); ++line) {
                const std::size_t start = whole.LineStart(line);
                ASSERT_EQ(model.LineStart(line), start);
                ASSERT_EQ(model.Length(0, start), whole.Length(0, start));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextModelPieces,
    testing::Values(PiecesCase{"document lines", Repeated(u"x😀\u2029é\n", 12) + u"〜y",
                               model::Breaks::Document},
                    PiecesCase{"given lines", Repeated(u"あ\r\n😀\r", 10) + u"\n\uFDD0z\r",
                               model::Breaks::Given}));

// A long text cut down to a few lines gives back the room its lines took,
// and goes on counting as before.
TEST(TextModelShrink, CountsAfterMostLinesAreRemoved) {
    Document doc({{0, 0, ManyLines(6000)}});
    const std::size_t keep = doc.model().LineStart(5995);
    doc.Apply({3, keep - 3, u"x\u2029"});
    ExpectAgrees(doc);
    doc.Apply({2, 0, ManyLines(20)});
    ExpectAgrees(doc);
    doc.Apply({0, doc.model().Positions(), u""});
    ExpectAgrees(doc);
}

// An edit reads the lines around it, a few dozen at most, and so does a
// question: never a part of the text that grows with it.
TEST(TextModelCost, EditsAndQuestionsReadOnlyTheLinesAroundThem) {
    constexpr std::size_t kAround = 48;
    for (const std::size_t lines : {std::size_t{2000}, std::size_t{20000}}) {
        SCOPED_TRACE(lines);
        Document doc({{0, 0, ManyLines(lines)}});
        const std::size_t middle = doc.model().LineStart(lines / 2) + 1;
        const Edit edits[] = {
            {middle, 0, u"x"},              // typed
            {middle, 1, u""},               // deleted
            {middle, 0, u"1\n2\n3\u20294"}, // lines pasted
            {middle, 7, u""},               // lines deleted
            {middle, 0, u"\n"},             // a line broken in two
        };
        for (const Edit& edit : edits) {
            doc.text().reads = 0;
            doc.Apply(edit);
            EXPECT_GE(doc.text().reads, 1U) << edit.text.size() << " units inserted";
            EXPECT_LE(doc.text().reads, kAround) << edit.text.size() << " units inserted";
        }
        doc.text().reads = 0;
        EXPECT_EQ(doc.model().Length(), doc.text().Length(0, doc.model().Positions()));
        EXPECT_EQ(doc.text().reads, 0U);
        EXPECT_EQ(doc.model().LineOf(middle), lines / 2);
        EXPECT_EQ(doc.model().LimitStart(5000, Unit::Bytes),
                  doc.text().LimitStart(5000, Unit::Bytes));
        EXPECT_EQ(doc.model().NextUnheld(middle), doc.text().NextUnheld(middle));
        // None in the line the search starts in nor after it.
        EXPECT_EQ(doc.model().NextConverterDependent(middle), kNone);
        EXPECT_LE(doc.text().reads, 4 * kAround);
        // Whether lines may hold either kind is known from the runs alone,
        // and lines far from any are passed over.
        std::u16string plain;
        for (std::size_t i = 0; i + 1 < lines; ++i) {
            plain += u"あいう\n";
        }
        Document marked({{0, 0, plain + u"😀"}});
        marked.text().reads = 0;
        EXPECT_GE(marked.model().NextLineMaybeMarked(0) + kAround, lines);
        EXPECT_EQ(marked.model().NextLineMaybeMarked(lines - 1), lines - 1);
        EXPECT_EQ(marked.text().reads, 0U);
    }
}

} // namespace
