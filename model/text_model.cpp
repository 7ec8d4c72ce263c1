#include "model/text_model.h"

#include "platform/text/cp932.h"

#include <algorithm>
#include <cassert>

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

} // namespace

TextModel::TextModel(const LineSource& source) : source_(&source), nodes_(1) {
    // A line costs a node: 10 M units in 143 K lines take under 3.5 MB.
    static_assert(sizeof(Node) <= 24);
    root_ = NewNode({});
}

TextModel::LineCounts TextModel::Measure(std::u16string_view line) {
    LineCounts counts;
    counts.units = static_cast<std::uint32_t>(line.size());
    counts.bytes = static_cast<std::uint32_t>(platform::Cp932ByteLength(line));
    for (std::size_t at = platform::Cp932FindUnheld(line); at < line.size();
         at = platform::Cp932FindUnheld(line, at)) {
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

std::uint32_t TextModel::NewNode(const LineCounts& counts) {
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

TextModel::LineCounts TextModel::Own(std::uint32_t node) const {
    const Node& n = nodes_[node];
    const Node& left = nodes_[n.left];
    const Node& right = nodes_[n.right];
    LineCounts own;
    own.units = n.units - left.units - right.units;
    own.bytes =
        own.units + static_cast<std::uint32_t>(n.extraBytes - left.extraBytes - right.extraBytes);
    own.unheld = n.unheld - left.unheld - right.unheld;
    return own;
}

void TextModel::Update(std::uint32_t node, const LineCounts& own) {
    Node& n = nodes_[node];
    const Node& left = nodes_[n.left];
    const Node& right = nodes_[n.right];
    n.lines = left.lines + 1 + right.lines;
    n.units = left.units + own.units + right.units;
    n.extraBytes =
        left.extraBytes + static_cast<std::int32_t>(own.bytes - own.units) + right.extraBytes;
    n.unheld = left.unheld + own.unheld + right.unheld;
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
        const std::size_t wanted = nodes.size() + lines - std::min(lines, model_.free_.size());
        if (wanted > nodes.capacity()) {
            nodes.reserve(std::max(wanted, 2 * nodes.capacity()));
        }
    }

    // The next line: it takes as its left subtree the end of the right spine
    // (the tree's path from the root down its right children) that it
    // outranks. A node leaves the spine with its subtree complete, so its
    // sums are made then.
    void Add(const LineCounts& counts) {
        const std::uint32_t node = model_.NewNode(counts);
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
        for (auto it = spine_.rbegin(); it != spine_.rend(); ++it) {
            Close(*it);
        }
        return spine_.empty() ? 0 : spine_.front();
    }

private:
    // A node holds its own line's counts until its subtree is complete: the
    // children's sums are then added to them.
    void Close(std::uint32_t node) {
        Node& n = model_.nodes_[node];
        for (const std::uint32_t child : {n.left, n.right}) {
            const Node& c = model_.nodes_[child];
            n.lines += c.lines;
            n.units += c.units;
            n.extraBytes += c.extraBytes;
            n.unheld += c.unheld;
        }
    }

    TextModel& model_;
    std::vector<std::uint32_t> spine_;
};

void TextModel::Compact() {
    // A text that shrank a long way gives its room back.
    if (free_.size() <= 4096 || free_.size() <= 3 * (nodes_.size() - free_.size())) {
        return;
    }
    std::vector<LineCounts> lines;
    lines.reserve(Lines());
    std::vector<std::uint32_t> path;
    for (std::uint32_t node = root_; node != 0 || !path.empty();) {
        if (node != 0) {
            path.push_back(node);
            node = nodes_[node].left;
        } else {
            node = path.back();
            path.pop_back();
            lines.push_back(Own(node));
            node = nodes_[node].right;
        }
    }
    nodes_.assign(1, Node{});
    nodes_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
    Builder tree(*this, lines.size());
    for (const LineCounts& counts : lines) {
        tree.Add(counts);
    }
    root_ = tree.Finish();
}

void TextModel::Split(std::uint32_t tree, std::size_t lines, std::uint32_t& first,
                      std::uint32_t& rest) {
    if (tree == 0) {
        first = rest = 0;
        return;
    }
    const std::size_t leftLines = nodes_[nodes_[tree].left].lines;
    // Taken before a child changes: the sums then no longer say it.
    const LineCounts own = Own(tree);
    if (lines <= leftLines) {
        std::uint32_t leftRest = 0;
        Split(nodes_[tree].left, lines, first, leftRest);
        nodes_[tree].left = leftRest;
        rest = tree;
    } else {
        std::uint32_t rightFirst = 0;
        Split(nodes_[tree].right, lines - leftLines - 1, rightFirst, rest);
        nodes_[tree].right = rightFirst;
        first = tree;
    }
    Update(tree, own);
}

std::uint32_t TextModel::Merge(std::uint32_t first, std::uint32_t rest) {
    if (first == 0 || rest == 0) {
        return first != 0 ? first : rest;
    }
    if (Priority(first) >= Priority(rest)) {
        const LineCounts own = Own(first);
        nodes_[first].right = Merge(nodes_[first].right, rest);
        Update(first, own);
        return first;
    }
    const LineCounts own = Own(rest);
    nodes_[rest].left = Merge(first, nodes_[rest].left);
    Update(rest, own);
    return rest;
}

void TextModel::Replace(std::size_t position, std::size_t removed, std::u16string_view text,
                        Breaks breaks) {
    assert(position + removed <= Positions());
    const std::size_t first = LineOf(position);
    const std::size_t last = LineOf(position + removed);

    std::uint32_t before = 0;
    std::uint32_t rest = 0;
    std::uint32_t old = 0;
    std::uint32_t after = 0;
    Split(root_, first, before, rest);
    Split(rest, last - first + 1, old, after);
    FreeTree(old);

    // The new lines: the first and the last hold what the edit kept of the
    // lines around it, so they are read from the source; those between are
    // the inserted text's own.
    std::size_t lines = 1;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (EndsLine(text[at], breaks)) {
            ++lines;
            if (breaks == Breaks::Given && text[at] == u'\r' && at + 1 < text.size() &&
                text[at + 1] == u'\n') {
                ++at;
            }
        }
    }
    Builder added(*this, lines);
    added.Add(Measure(source_->Line(first)));
    if (lines > 1) {
        std::size_t run = text.size();
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (EndsLine(text[at], breaks)) {
                if (run < at) {
                    added.Add(Measure(text.substr(run, at - run)));
                } else if (run == at) {
                    added.Add({});
                }
                if (breaks == Breaks::Given && text[at] == u'\r' && at + 1 < text.size() &&
                    text[at + 1] == u'\n') {
                    ++at;
                }
                run = at + 1;
            }
        }
        added.Add(Measure(source_->Line(first + lines - 1)));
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

std::size_t TextModel::LineOf(std::size_t position) const {
    // Each line spans its units and its break.
    std::size_t line = 0;
    std::uint32_t node = root_;
    while (node != 0) {
        const Node& n = nodes_[node];
        const Node& left = nodes_[n.left];
        const auto leftSpan = static_cast<std::size_t>(left.units) + left.lines;
        if (position < leftSpan) {
            node = n.left;
            continue;
        }
        position -= leftSpan;
        line += left.lines;
        const std::size_t own = n.units - left.units - nodes_[n.right].units;
        if (position <= own || n.right == 0) {
            return line;
        }
        position -= own + 1;
        ++line;
        node = n.right;
    }
    return line;
}

TextModel::Sums TextModel::Before(std::size_t line) const {
    Sums sums;
    std::uint32_t node = root_;
    while (node != 0) {
        const Node& n = nodes_[node];
        const Node& left = nodes_[n.left];
        if (line <= left.lines) {
            node = n.left;
            continue;
        }
        // This node and its left subtree: all of it but the right subtree.
        const Node& right = nodes_[n.right];
        line -= left.lines + std::size_t{1};
        sums.lines += n.lines - right.lines;
        sums.units += n.units - right.units;
        sums.bytes += std::int64_t{n.units} + n.extraBytes - right.units - right.extraBytes;
        sums.unheld += n.unheld - right.unheld;
        node = n.right;
    }
    return sums;
}

TextModel::LineCounts TextModel::At(std::size_t line) const {
    std::uint32_t node = root_;
    for (;;) {
        const Node& n = nodes_[node];
        const std::size_t leftLines = nodes_[n.left].lines;
        if (line < leftLines) {
            node = n.left;
        } else if (line == leftLines) {
            return Own(node);
        } else {
            line -= leftLines + 1;
            node = n.right;
        }
    }
}

std::size_t TextModel::LineStart(std::size_t line) const {
    const Sums before = Before(line);
    return static_cast<std::size_t>(before.units) + before.lines;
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
    std::int64_t room = limit;
    std::size_t line = 0;
    std::size_t start = 0;
    std::uint32_t node = root_;
    for (;;) {
        const Node& n = nodes_[node];
        const Node& left = nodes_[n.left];
        const std::int64_t leftCount = std::int64_t{left.units} + (bytes ? left.extraBytes : 0) +
                                       count::kLineBreakCount * std::int64_t{left.lines};
        if (room < leftCount) {
            node = n.left;
            continue;
        }
        room -= leftCount;
        line += left.lines;
        start += static_cast<std::size_t>(left.units) + left.lines;
        const LineCounts counts = Own(node);
        const std::int64_t own = (bytes ? counts.bytes : counts.units) + count::kLineBreakCount;
        if (room < own) {
            break;
        }
        room -= own;
        ++line;
        start += counts.units + std::size_t{1};
        node = n.right;
        assert(node != 0);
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
    assert(position <= Positions());
    std::size_t line = LineOf(position);
    std::size_t start = LineStart(line);
    if (At(line).unheld != 0) {
        const std::u16string_view text = source_->Line(line);
        const std::size_t found = platform::Cp932FindUnheld(text, position - start);
        if (found < text.size()) {
            return start + found;
        }
    }
    // The first line after it with anything unheld: where the running count
    // of such characters passes its count up to and with that line.
    std::int64_t seen = Before(line + 1).unheld;
    if (seen == nodes_[root_].unheld) {
        return std::nullopt;
    }
    line = 0;
    start = 0;
    std::uint32_t node = root_;
    for (;;) {
        const Node& n = nodes_[node];
        const Node& left = nodes_[n.left];
        if (seen < left.unheld) {
            node = n.left;
            continue;
        }
        seen -= left.unheld;
        line += left.lines;
        start += static_cast<std::size_t>(left.units) + left.lines;
        const LineCounts own = Own(node);
        if (seen < own.unheld) {
            break;
        }
        seen -= own.unheld;
        ++line;
        start += own.units + std::size_t{1};
        node = n.right;
    }
    return start + platform::Cp932FindUnheld(source_->Line(line));
}

std::int64_t TextModel::Unheld() const noexcept {
    return nodes_[root_].unheld;
}

} // namespace model
