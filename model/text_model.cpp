#include "model/text_model.h"

#include "platform/text/cp932.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace model {
namespace {

constexpr bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

constexpr bool EndsLine(char16_t unit, Breaks breaks) {
    if (breaks == Breaks::Document) {
        return IsLineBreak(unit);
    }
    return IsLineBreak(unit) || unit == u'\r' || unit == u'\uFDD0' || unit == u'\uFDD1';
}

// Where the first unit at or after `from` that ends a line is, or
// text.size(): eight units at a time where the processor can compare them so.
std::size_t FindLineEnd(std::u16string_view text, std::size_t from, Breaks breaks) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(0x000A);
    const __m128i separator = _mm_set1_epi16(0x2029);
    const __m128i cr = _mm_set1_epi16(0x000D);
    // U+FDD0 and U+FDD1 alike, their lowest bit set.
    const __m128i lowBit = _mm_set1_epi16(1);
    const __m128i frameMark = _mm_set1_epi16(static_cast<short>(0xFDD1));
    const bool given = breaks == Breaks::Given;
    for (; from + 8 <= text.size(); from += 8) {
        __m128i units;
        std::memcpy(&units, text.data() + from, sizeof units);
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi16(units, lf), _mm_cmpeq_epi16(units, separator));
        if (given) {
            ends = _mm_or_si128(ends, _mm_cmpeq_epi16(units, cr));
            ends = _mm_or_si128(ends, _mm_cmpeq_epi16(_mm_or_si128(units, lowBit), frameMark));
        }
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
        if (mask != 0) {
            return from + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
        }
    }
#endif
    for (; from < text.size(); ++from) {
        if (EndsLine(text[from], breaks)) {
            return from;
        }
    }
    return text.size();
}

// A run closes once it holds this many lines, or this many units: what is
// asked of a line within it reads at most that much of the source.
constexpr std::uint32_t kRunLines = 16;
constexpr std::uint32_t kRunUnits = 1024;

} // namespace

TextModel::TextModel(const LineSource& source) : source_(&source), nodes_(1) {
    // 10 M units in 143 K lines take about 250 KB.
    static_assert(sizeof(Node) <= 28);
    root_ = NewNode({1, 0, 0, 0, 0});
}

TextModel::Sums& TextModel::Sums::operator+=(const Sums& other) {
    lines += other.lines;
    units += other.units;
    bytes += other.bytes;
    unheld += other.unheld;
    dependent += other.dependent;
    return *this;
}

TextModel::Counts TextModel::Measure(std::u16string_view line) {
    Counts counts;
    counts.lines = 1;
    counts.units = static_cast<std::uint32_t>(line.size());
    counts.bytes = static_cast<std::uint32_t>(platform::Cp932ByteLength(line));
    // Both kinds in one pass over the line.
    for (std::size_t at = platform::FindUnheldOrConverterDependent(line); at < line.size();
         at = platform::FindUnheldOrConverterDependent(line, at)) {
        if (platform::IsConverterDependent(line[at])) {
            ++counts.dependent;
            ++at;
            continue;
        }
        ++counts.unheld;
        at += IsHighSurrogate(line[at]) && at + 1 < line.size() && IsLowSurrogate(line[at + 1]) ? 2
                                                                                                : 1;
    }
    return counts;
}

std::uint32_t TextModel::Priority(std::uint32_t node) noexcept {
    // A 32-bit mix of the index (Chris Wellons' lowbias32): the order in
    // which nodes are handed out says nothing of their priorities, and the
    // same edits build the same tree every run.
    std::uint32_t x = node + 0x9E3779B9U;
    x ^= x >> 16;
    x *= 0x21F0AAADU;
    x ^= x >> 15;
    x *= 0x735A2D97U;
    x ^= x >> 15;
    return x;
}

TextModel::Sums TextModel::SumsOf(const Counts& counts) {
    return {counts.lines, counts.units, counts.bytes, counts.unheld, counts.dependent};
}

TextModel::Sums TextModel::SumsOf(std::uint32_t tree) const {
    const Node& n = nodes_[tree];
    return {n.lines, n.units, std::int64_t{n.units} + n.extraBytes, n.unheld, n.dependent};
}

std::uint32_t TextModel::NewNode(const Counts& counts) {
    std::uint32_t index = 0;
    if (free_.empty()) {
        index = static_cast<std::uint32_t>(nodes_.size());
        nodes_.emplace_back();
    } else {
        index = free_.back();
        free_.pop_back();
        nodes_[index] = Node{};
    }
    Update(index, counts);
    return index;
}

TextModel::Counts TextModel::Own(std::uint32_t node) const {
    const Node& n = nodes_[node];
    const Node& left = nodes_[n.left];
    const Node& right = nodes_[n.right];
    Counts own;
    own.lines = n.lines - left.lines - right.lines;
    own.units = n.units - left.units - right.units;
    own.bytes =
        own.units + static_cast<std::uint32_t>(n.extraBytes - left.extraBytes - right.extraBytes);
    own.unheld = n.unheld - left.unheld - right.unheld;
    own.dependent = n.dependent - left.dependent - right.dependent;
    return own;
}

void TextModel::Update(std::uint32_t node, const Counts& own) {
    Node& n = nodes_[node];
    const Node& left = nodes_[n.left];
    const Node& right = nodes_[n.right];
    n.lines = left.lines + own.lines + right.lines;
    n.units = left.units + own.units + right.units;
    n.extraBytes =
        left.extraBytes + static_cast<std::int32_t>(own.bytes - own.units) + right.extraBytes;
    n.unheld = left.unheld + own.unheld + right.unheld;
    n.dependent = left.dependent + own.dependent + right.dependent;
}

void TextModel::FreeTree(std::uint32_t tree) {
    // Without recursion: a removed run of lines may be long.
    std::vector<std::uint32_t> pending;
    if (tree != 0) {
        pending.push_back(tree);
    }
    while (!pending.empty()) {
        const std::uint32_t node = pending.back();
        pending.pop_back();
        for (const std::uint32_t child : {nodes_[node].left, nodes_[node].right}) {
            if (child != 0) {
                pending.push_back(child);
            }
        }
        free_.push_back(node);
    }
}

class TextModel::Builder {
public:
    // Room for `lines` more lines at once, growing as push_back would.
    Builder(TextModel& model, std::size_t lines) : model_(model) {
        std::vector<Node>& nodes = model_.nodes_;
        const std::size_t runs = lines / kRunLines + 1;
        const std::size_t wanted = nodes.size() + runs - std::min(runs, model_.free_.size());
        if (wanted > nodes.capacity()) {
            nodes.reserve(std::max(wanted, 2 * nodes.capacity()));
        }
    }

    // The next line, into the run being gathered.
    void Add(const Counts& line) {
        if (run_.lines == kRunLines || run_.units >= kRunUnits) {
            AddRun(run_);
            run_ = {};
        }
        run_.lines += line.lines;
        run_.units += line.units;
        run_.bytes += line.bytes;
        run_.unheld += line.unheld;
        run_.dependent += line.dependent;
    }

    // The next run as it is. It takes as its left subtree the end of the
    // right spine (the tree's path from the root down its right children)
    // that it outranks. A node leaves the spine with its subtree complete,
    // so its sums are made then.
    void AddRun(const Counts& run) {
        const std::uint32_t node = model_.NewNode(run);
        std::uint32_t below = 0;
        while (!spine_.empty() && Priority(spine_.back()) < Priority(node)) {
            below = spine_.back();
            spine_.pop_back();
            Close(below);
        }
        model_.nodes_[node].left = below;
        if (!spine_.empty()) {
            model_.nodes_[spine_.back()].right = node;
        }
        spine_.push_back(node);
    }

    std::uint32_t Finish() {
        if (run_.lines != 0) {
            AddRun(run_);
            run_ = {};
        }
        for (auto it = spine_.rbegin(); it != spine_.rend(); ++it) {
            Close(*it);
        }
        return spine_.empty() ? 0 : spine_.front();
    }

private:
    // A node holds its own run's counts until its subtree is complete: the
    // children's sums are then added to them.
    void Close(std::uint32_t node) {
        Node& n = model_.nodes_[node];
        for (const std::uint32_t child : {n.left, n.right}) {
            const Node& c = model_.nodes_[child];
            n.lines += c.lines;
            n.units += c.units;
            n.extraBytes += c.extraBytes;
            n.unheld += c.unheld;
            n.dependent += c.dependent;
        }
    }

    TextModel& model_;
    Counts run_;
    std::vector<std::uint32_t> spine_;
};

void TextModel::Compact() {
    // A text that shrank a long way gives its room back.
    if (free_.size() <= 4096 || free_.size() <= 3 * (nodes_.size() - free_.size())) {
        return;
    }
    std::vector<Counts> runs;
    std::vector<std::uint32_t> path;
    for (std::uint32_t node = root_; node != 0 || !path.empty();) {
        if (node != 0) {
            path.push_back(node);
            node = nodes_[node].left;
        } else {
            node = path.back();
            path.pop_back();
            runs.push_back(Own(node));
            node = nodes_[node].right;
        }
    }
    nodes_.assign(1, Node{});
    nodes_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
    Builder tree(*this, 0);
    for (const Counts& run : runs) {
        tree.AddRun(run);
    }
    root_ = tree.Finish();
}

void TextModel::Split(std::uint32_t tree, std::int64_t line, bool byEnd, std::uint32_t& first,
                      std::uint32_t& rest) {
    if (tree == 0) {
        first = rest = 0;
        return;
    }
    // Taken before a child changes: the sums then no longer say it.
    const Counts own = Own(tree);
    const std::int64_t start = nodes_[nodes_[tree].left].lines;
    if (byEnd ? start + own.lines <= line : start < line) {
        std::uint32_t rightFirst = 0;
        Split(nodes_[tree].right, line - start - own.lines, byEnd, rightFirst, rest);
        nodes_[tree].right = rightFirst;
        first = tree;
    } else {
        std::uint32_t leftRest = 0;
        Split(nodes_[tree].left, line, byEnd, first, leftRest);
        nodes_[tree].left = leftRest;
        rest = tree;
    }
    Update(tree, own);
}

std::uint32_t TextModel::Merge(std::uint32_t first, std::uint32_t rest) {
    if (first == 0 || rest == 0) {
        return first != 0 ? first : rest;
    }
    if (Priority(first) >= Priority(rest)) {
        const Counts own = Own(first);
        nodes_[first].right = Merge(nodes_[first].right, rest);
        Update(first, own);
        return first;
    }
    const Counts own = Own(rest);
    nodes_[rest].left = Merge(first, nodes_[rest].left);
    Update(rest, own);
    return rest;
}

namespace {

// A text held in one piece.
class OnePiece : public TextPieces {
public:
    explicit OnePiece(std::u16string_view text) : text_(text) {}
    bool Next(std::u16string_view& piece) override {
        if (done_) {
            return false;
        }
        piece = text_;
        done_ = true;
        return true;
    }

private:
    std::u16string_view text_;
    bool done_ = false;
};

} // namespace

void TextModel::Replace(std::size_t position, std::size_t removed, std::u16string_view text,
                        Breaks breaks) {
    OnePiece pieces(text);
    Replace(position, removed, pieces, breaks);
}

void TextModel::Replace(std::size_t position, std::size_t removed, TextPieces& text,
                        Breaks breaks) {
    assert(position + removed <= Positions());
    // The runs the edit lands in are made anew: those from the one holding
    // its start to the one holding its end, as the sums say. Within them,
    // the lines before the edit's start are as they were, so the source
    // still tells where its first line is; its last line in the text as it
    // was can no longer be read, and is not needed.
    const auto spanPast = [](std::size_t at) {
        return [at](const Sums& sums) {
            return at < static_cast<std::size_t>(sums.units) + sums.lines;
        };
    };
    const std::size_t first = LineAt(position).first;
    const Found lastRun = Locate(spanPast(position + removed));
    const std::size_t regionEnd = lastRun.before.lines + lastRun.own.lines;
    const std::size_t linesBefore = Lines();

    std::uint32_t before = 0;
    std::uint32_t rest = 0;
    std::uint32_t old = 0;
    std::uint32_t after = 0;
    Split(root_, static_cast<std::int64_t>(first), true, before, rest);
    const std::size_t runStart = nodes_[before].lines;
    Split(rest, static_cast<std::int64_t>(regionEnd - runStart), true, old, after);
    FreeTree(old);

    Builder added(*this, 0);
    for (std::size_t line = runStart; line < first; ++line) {
        added.Add(Measure(source_->Line(line)));
    }
    // The new lines: the first and the last hold what the edit kept of the
    // lines around it, so they are read from the source; those between are
    // the inserted text's own.
    added.Add(Measure(source_->Line(first)));
    std::size_t lines = 1;
    // A line the pieces split is gathered whole before it is measured (a
    // surrogate pair split between pieces counts as one character).
    std::u16string gathered;
    bool crEnded = false; // the last piece ended in a CR, a break of its own
    std::u16string_view piece;
    while (text.Next(piece)) {
        std::size_t at = 0;
        if (crEnded && !piece.empty()) {
            crEnded = false;
            at = piece[0] == u'\n' ? 1 : 0; // the CR LF's LF
        }
        // Where the line being read starts in this piece: nowhere before the
        // first break, whose line is read from the source.
        std::size_t run = lines > 1 ? at : piece.size();
        for (at = FindLineEnd(piece, at, breaks); at < piece.size();
             at = FindLineEnd(piece, at + 1, breaks)) {
            if (run <= at) {
                if (gathered.empty()) {
                    added.Add(Measure(piece.substr(run, at - run)));
                } else {
                    gathered.append(piece.substr(run, at - run));
                    added.Add(Measure(gathered));
                    gathered.clear();
                }
            }
            ++lines;
            if (breaks == Breaks::Given && piece[at] == u'\r') {
                if (at + 1 == piece.size()) {
                    crEnded = true;
                } else if (piece[at + 1] == u'\n') {
                    ++at;
                }
            }
            run = at + 1;
        }
        if (run < piece.size()) {
            gathered.append(piece.substr(run));
        }
    }
    if (lines > 1) {
        added.Add(Measure(source_->Line(first + lines - 1)));
    }
    // Every line the edit added or removed is within the runs. (A source
    // that does not hold what the edit says leaves the counts wrong, never
    // reads a line it does not have.)
    const std::size_t linesNow = source_->Lines();
    const std::size_t runEnd = regionEnd + linesNow < linesBefore
                                   ? 0
                                   : std::min(linesNow, regionEnd + linesNow - linesBefore);
    for (std::size_t line = first + lines; line < runEnd; ++line) {
        added.Add(Measure(source_->Line(line)));
    }
    root_ = Merge(Merge(before, added.Finish()), after);
    Compact();
}

std::size_t TextModel::Lines() const noexcept {
    return nodes_[root_].lines;
}

std::size_t TextModel::Positions() const noexcept {
    return static_cast<std::size_t>(nodes_[root_].units) + Lines() - 1;
}

template <class Past> TextModel::Found TextModel::Locate(Past past) const {
    Sums sums;
    std::uint32_t node = root_;
    for (;;) {
        const Node& n = nodes_[node];
        Sums left = sums;
        left += SumsOf(n.left);
        if (n.left != 0 && past(left)) {
            node = n.left;
            continue;
        }
        const Counts own = Own(node);
        Sums through = left;
        through += SumsOf(own);
        if (n.right == 0 || past(through)) {
            return {node, left, own};
        }
        sums = through;
        node = n.right;
    }
}

std::pair<std::size_t, std::size_t> TextModel::LineAt(std::size_t position) const {
    // Each line spans its units and its break.
    const Found run = Locate([position](const Sums& sums) {
        return position < static_cast<std::size_t>(sums.units) + sums.lines;
    });
    std::size_t line = run.before.lines;
    std::size_t start = static_cast<std::size_t>(run.before.units) + run.before.lines;
    for (const std::size_t end = line + run.own.lines; line + 1 < end; ++line) {
        const std::size_t units = source_->Line(line).size();
        if (position <= start + units) {
            break;
        }
        start += units + 1;
    }
    return {line, start};
}

std::size_t TextModel::LineOf(std::size_t position) const {
    return LineAt(position).first;
}

TextModel::Sums TextModel::Before(std::size_t line) const {
    if (line >= Lines()) {
        return SumsOf(root_);
    }
    const Found run = Locate([line](const Sums& sums) { return line < sums.lines; });
    Sums sums = run.before;
    for (std::size_t at = run.before.lines; at < line; ++at) {
        sums += SumsOf(Measure(source_->Line(at)));
    }
    return sums;
}

std::size_t TextModel::LineStart(std::size_t line) const {
    const Found run = Locate([line](const Sums& sums) { return line < sums.lines; });
    std::size_t start = static_cast<std::size_t>(run.before.units) + run.before.lines;
    for (std::size_t at = run.before.lines; at < line; ++at) {
        start += source_->Line(at).size() + 1;
    }
    return start;
}

count::Counts TextModel::Length() const noexcept {
    const Node& all = nodes_[root_];
    const std::int64_t breaks = count::kLineBreakCount * (all.lines - std::int64_t{1});
    return {all.units + breaks, all.units + std::int64_t{all.extraBytes} + breaks};
}

count::Counts TextModel::Length(std::size_t from, std::size_t to) const {
    assert(from <= to && to <= Positions());
    if (from == to) {
        return {};
    }
    const std::size_t firstLine = LineOf(from);
    const std::size_t lastLine = LineOf(to);
    const std::size_t firstStart = LineStart(firstLine);
    const std::size_t lastStart = LineStart(lastLine);
    const auto breaks = static_cast<std::int64_t>(lastLine - firstLine);
    count::Counts counts;
    counts.characters =
        static_cast<std::int64_t>(to - from) + (count::kLineBreakCount - 1) * breaks;
    // The bytes of the partial lines at either end are read; the whole lines
    // between come from the sums.
    const std::u16string_view head = source_->Line(firstLine);
    if (firstLine == lastLine) {
        counts.bytes = platform::Cp932ByteLength(head.substr(from - firstStart, to - from));
        return counts;
    }
    counts.bytes = platform::Cp932ByteLength(head.substr(from - firstStart));
    counts.bytes += Before(lastLine).bytes - Before(firstLine + 1).bytes;
    counts.bytes += platform::Cp932ByteLength(source_->Line(lastLine).substr(0, to - lastStart));
    counts.bytes += count::kLineBreakCount * breaks;
    return counts;
}

std::optional<std::size_t> TextModel::LimitStart(std::int64_t limit, count::Unit unit) const {
    const count::Counts length = Length();
    if (Positions() == 0 || length.In(unit) <= limit) {
        return std::nullopt;
    }
    if (limit < 0) {
        return 0;
    }
    // The line in which the running count, each line followed by its break,
    // passes the limit; the last line's break is never reached, as the text
    // passes the limit before it.
    const bool bytes = unit == count::Unit::Bytes;
    const auto counted = [bytes](const Sums& sums) {
        return (bytes ? sums.bytes : sums.units) +
               count::kLineBreakCount * static_cast<std::int64_t>(sums.lines);
    };
    const Found run = Locate([&](const Sums& sums) { return limit < counted(sums); });
    std::int64_t room = limit - counted(run.before);
    std::size_t line = run.before.lines;
    std::size_t start = static_cast<std::size_t>(run.before.units) + run.before.lines;
    for (const std::size_t end = line + run.own.lines; line + 1 < end; ++line) {
        const std::u16string_view text = source_->Line(line);
        const std::int64_t own =
            (bytes ? platform::Cp932ByteLength(text) : static_cast<std::int64_t>(text.size())) +
            count::kLineBreakCount;
        if (room < own) {
            break;
        }
        room -= own;
        start += text.size() + 1;
    }
    const std::u16string_view text = source_->Line(line);
    if (bytes) {
        // All of the line within the limit leaves its break past it.
        return start + platform::Cp932PrefixWithin(text, room).units;
    }
    if (room >= static_cast<std::int64_t>(text.size())) {
        return start + text.size(); // the line break
    }
    auto offset = static_cast<std::size_t>(room);
    // A pair the limit falls within is past it as a whole.
    if (offset > 0 && IsHighSurrogate(text[offset - 1]) && IsLowSurrogate(text[offset])) {
        --offset;
    }
    return start + offset;
}

std::optional<std::size_t> TextModel::NextUnheld(std::size_t position) const {
    return Next(position, Sought::Unheld);
}

std::optional<std::size_t> TextModel::NextConverterDependent(std::size_t position) const {
    return Next(position, Sought::Dependent);
}

std::optional<std::size_t> TextModel::Next(std::size_t position, Sought sought) const {
    assert(position <= Positions());
    const bool unheld = sought == Sought::Unheld;
    const auto find = [unheld](std::u16string_view text, std::size_t from) {
        return unheld ? platform::Cp932FindUnheld(text, from)
                      : platform::FindConverterDependent(text, from);
    };
    const auto count = [unheld](const Sums& sums) { return unheld ? sums.unheld : sums.dependent; };
    const std::pair<std::size_t, std::size_t> at = LineAt(position);
    const std::size_t line = at.first;
    const std::size_t start = at.second;
    // A run with none is not searched, however long its lines.
    const Found here = Locate([line](const Sums& sums) { return line < sums.lines; });
    if (count(SumsOf(here.own)) != 0) {
        const std::u16string_view text = source_->Line(line);
        const std::size_t found = find(text, position - start);
        if (found < text.size()) {
            return start + found;
        }
    }
    // The first line after it with one lies in the run where the running
    // count of such characters passes its count up to and with that line.
    const std::int64_t seen = count(Before(line + 1));
    if (seen == count(SumsOf(root_))) {
        return std::nullopt;
    }
    const Found run = Locate([&](const Sums& sums) { return seen < count(sums); });
    std::size_t lineStart = static_cast<std::size_t>(run.before.units) + run.before.lines;
    for (std::size_t next = run.before.lines; next < run.before.lines + run.own.lines; ++next) {
        const std::u16string_view text = source_->Line(next);
        if (next > line) {
            const std::size_t found = find(text, 0);
            if (found < text.size()) {
                return lineStart + found;
            }
        }
        lineStart += text.size() + 1;
    }
    assert(false && "the source holds fewer such characters than counted");
    return std::nullopt;
}

std::size_t TextModel::NextLineMaybeMarked(std::size_t line) const {
    if (line >= Lines()) {
        return Lines();
    }
    const auto marked = [](const Sums& sums) { return sums.unheld + sums.dependent; };
    const Found here = Locate([line](const Sums& sums) { return line < sums.lines; });
    Sums through = here.before;
    through += SumsOf(here.own);
    if (marked(through) != marked(here.before)) {
        return line;
    }
    // The run after which the running count first grows.
    const std::int64_t seen = marked(through);
    if (seen == marked(SumsOf(root_))) {
        return Lines();
    }
    return Locate([seen, &marked](const Sums& sums) { return seen < marked(sums); }).before.lines;
}

std::int64_t TextModel::Unheld() const noexcept {
    return nodes_[root_].unheld;
}

std::int64_t TextModel::ConverterDependent() const noexcept {
    return nodes_[root_].dependent;
}

} // namespace model
