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
    // A line costs a node: 10 M units in 143 K lines take under 8 MB.
    static_assert(sizeof(Node) <= 56);
    root_ = NewNode({});
}

TextModel::LineCounts TextModel::Measure(std::u16string_view line) {
    LineCounts counts;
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

std::uint32_t TextModel::NewNode(const LineCounts& counts) {
    // Priorities from a xorshift generator: the same edits build the same
    // tree every run.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    Node node;
    node.own = counts;
    node.priority = seed_;
    std::uint32_t index = 0;
    if (free_.empty()) {
        index = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back(node);
    } else {
        index = free_.back();
        free_.pop_back();
        nodes_[index] = node;
    }
    Update(index);
    return index;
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
            lines.push_back(nodes_[node].own);
            node = nodes_[node].right;
        }
    }
    nodes_.assign(1, Node{});
    nodes_.shrink_to_fit();
    free_.clear();
    free_.shrink_to_fit();
    root_ = Build(lines);
}

void TextModel::Update(std::uint32_t node) {
    Node& n = nodes_[node];
    const Node& left = nodes_[n.left];
    const Node& right = nodes_[n.right];
    n.lines = left.lines + 1 + right.lines;
    n.units = left.units + n.own.units + right.units;
    n.bytes = left.bytes + n.own.bytes + right.bytes;
    n.unheld = left.unheld + n.own.unheld + right.unheld;
    n.dependent = left.dependent + n.own.dependent + right.dependent;
}

void TextModel::Split(std::uint32_t tree, std::size_t lines, std::uint32_t& first,
                      std::uint32_t& rest) {
    if (tree == 0) {
        first = rest = 0;
        return;
    }
    const std::size_t leftLines = nodes_[nodes_[tree].left].lines;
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
    Update(tree);
}

std::uint32_t TextModel::Merge(std::uint32_t first, std::uint32_t rest) {
    if (first == 0 || rest == 0) {
        return first != 0 ? first : rest;
    }
    if (nodes_[first].priority >= nodes_[rest].priority) {
        nodes_[first].right = Merge(nodes_[first].right, rest);
        Update(first);
        return first;
    }
    nodes_[rest].left = Merge(first, nodes_[rest].left);
    Update(rest);
    return rest;
}

std::uint32_t TextModel::Build(const std::vector<LineCounts>& lines) {
    // The right spine of the tree built so far, from the root down: a new
    // line, last in order, takes as its left subtree what it outranks.
    std::vector<std::uint32_t> spine;
    // Room for a long paste at once, growing as push_back would.
    if (nodes_.size() + lines.size() > nodes_.capacity()) {
        nodes_.reserve(std::max(nodes_.size() + lines.size(), 2 * nodes_.capacity()));
    }
    for (const LineCounts& counts : lines) {
        const std::uint32_t node = NewNode(counts);
        std::uint32_t below = 0;
        while (!spine.empty() && nodes_[spine.back()].priority < nodes_[node].priority) {
            below = spine.back();
            spine.pop_back();
        }
        nodes_[node].left = below;
        if (!spine.empty()) {
            nodes_[spine.back()].right = node;
        }
        spine.push_back(node);
    }
    // Sums bottom up: children before their parents, which a post-order
    // gives; the reverse of a pre-order with the children swapped is one.
    if (spine.empty()) {
        return 0;
    }
    std::vector<std::uint32_t> pending{spine.front()};
    std::vector<std::uint32_t> post;
    post.reserve(lines.size());
    while (!pending.empty()) {
        const std::uint32_t node = pending.back();
        pending.pop_back();
        post.push_back(node);
        for (const std::uint32_t child : {nodes_[node].left, nodes_[node].right}) {
            if (child != 0) {
                pending.push_back(child);
            }
        }
    }
    for (auto it = post.rbegin(); it != post.rend(); ++it) {
        Update(*it);
    }
    return spine.front();
}

void TextModel::Replace(std::size_t position, std::size_t removed, std::u16string_view text,
                        Breaks breaks) {
    assert(position + removed <= Positions());
    const std::size_t first = LineOf(position);
    const std::size_t last = LineOf(position + removed);

    // The new lines: the first and the last hold what the edit kept of the
    // lines around it, so they are read from the source; those between are
    // the inserted text's own.
    std::vector<LineCounts> added;
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (EndsLine(text[at], breaks)) {
            added.push_back(run == 0 ? LineCounts{} : Measure(text.substr(run, at - run)));
            if (breaks == Breaks::Given && text[at] == u'\r' && at + 1 < text.size() &&
                text[at + 1] == u'\n') {
                ++at;
            }
            run = at + 1;
        }
    }
    added.push_back({});
    added.front() = Measure(source_->Line(first));
    if (added.size() > 1) {
        added.back() = Measure(source_->Line(first + added.size() - 1));
    }

    std::uint32_t before = 0;
    std::uint32_t rest = 0;
    std::uint32_t old = 0;
    std::uint32_t after = 0;
    Split(root_, first, before, rest);
    Split(rest, last - first + 1, old, after);
    FreeTree(old);
    root_ = Merge(Merge(before, Build(added)), after);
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
        if (position <= n.own.units || n.right == 0) {
            return line;
        }
        position -= n.own.units + std::size_t{1};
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
        line -= left.lines + std::size_t{1};
        sums.lines += left.lines + std::size_t{1};
        sums.units += left.units + n.own.units;
        sums.bytes += left.bytes + n.own.bytes;
        sums.unheld += left.unheld + n.own.unheld;
        sums.dependent += left.dependent + n.own.dependent;
        node = n.right;
    }
    return sums;
}

const TextModel::LineCounts& TextModel::At(std::size_t line) const {
    std::uint32_t node = root_;
    for (;;) {
        const Node& n = nodes_[node];
        const std::size_t leftLines = nodes_[n.left].lines;
        if (line < leftLines) {
            node = n.left;
        } else if (line == leftLines) {
            return n.own;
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
    return {all.units + breaks, all.bytes + breaks};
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
        const std::int64_t leftCount =
            (bytes ? left.bytes : left.units) + count::kLineBreakCount * left.lines;
        if (room < leftCount) {
            node = n.left;
            continue;
        }
        room -= leftCount;
        line += left.lines;
        start += static_cast<std::size_t>(left.units) + left.lines;
        const std::int64_t own = (bytes ? n.own.bytes : n.own.units) + count::kLineBreakCount;
        if (room < own) {
            break;
        }
        room -= own;
        ++line;
        start += n.own.units + std::size_t{1};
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
    const auto own = [unheld](const LineCounts& counts) -> std::int64_t {
        return unheld ? counts.unheld : counts.dependent;
    };
    const auto sum = [unheld](const Node& node) -> std::int64_t {
        return unheld ? node.unheld : node.dependent;
    };
    std::size_t line = LineOf(position);
    std::size_t start = LineStart(line);
    if (own(At(line)) != 0) {
        const std::u16string_view text = source_->Line(line);
        const std::size_t found = find(text, position - start);
        if (found < text.size()) {
            return start + found;
        }
    }
    // The first line after it with one: where the running count of such
    // characters passes its count up to and with that line.
    const Sums before = Before(line + 1);
    std::int64_t seen = unheld ? before.unheld : before.dependent;
    if (seen == sum(nodes_[root_])) {
        return std::nullopt;
    }
    line = 0;
    start = 0;
    std::uint32_t node = root_;
    for (;;) {
        const Node& n = nodes_[node];
        const Node& left = nodes_[n.left];
        if (seen < sum(left)) {
            node = n.left;
            continue;
        }
        seen -= sum(left);
        line += left.lines;
        start += static_cast<std::size_t>(left.units) + left.lines;
        if (seen < own(n.own)) {
            break;
        }
        seen -= own(n.own);
        ++line;
        start += n.own.units + std::size_t{1};
        node = n.right;
    }
    return start + find(source_->Line(line), 0);
}

std::int64_t TextModel::Unheld() const noexcept {
    return nodes_[root_].unheld;
}

std::int64_t TextModel::ConverterDependent() const noexcept {
    return nodes_[root_].dependent;
}

} // namespace model
