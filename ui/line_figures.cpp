/*
 * Keeps one TextFigures per block of the attached document in lines_ and a Fenwick tree over them
 * in sums_. Attach measures every block and routes the document's contentsChange signal to
 * ContentsChange, which bumps revision_ and then does one of two things: it patches lines through
 * Update, which corrects the tree too, or it splices lines_ and marks the tree stale. Whole and
 * Range reach the tree through Prefix, which rebuilds it first when stale; both return empty
 * figures while no document is attached.
 */
#include "ui/line_figures.h"

#include "platform/qtext.h"

#include <QTextBlock>
#include <algorithm>

namespace ui {

namespace {

using platform::TextFigures;

// Fieldwise sum minus part; Update uses it for an edit's delta, and Range uses it to take one
// prefix sum from another.
void Subtract(TextFigures& sum, const TextFigures& part) noexcept {
    sum.graphemes -= part.graphemes;
    sum.graphemesWithoutBlanks -= part.graphemesWithoutBlanks;
    sum.codePoints -= part.codePoints;
    sum.utf16Units -= part.utf16Units;
    sum.utf8Bytes -= part.utf8Bytes;
    sum.cp932Bytes -= part.cp932Bytes;
    sum.lines -= part.lines;
    sum.manuscriptRows -= part.manuscriptRows;
}

// Fieldwise part times n, used for the figures of n line breaks.
TextFigures Times(const TextFigures& part, std::int64_t n) noexcept {
    TextFigures sum;
    sum.graphemes = part.graphemes * n;
    sum.graphemesWithoutBlanks = part.graphemesWithoutBlanks * n;
    sum.codePoints = part.codePoints * n;
    sum.utf16Units = part.utf16Units * n;
    sum.utf8Bytes = part.utf8Bytes * n;
    sum.cp932Bytes = part.cp932Bytes * n;
    sum.lines = part.lines * n;
    sum.manuscriptRows = part.manuscriptRows * n;
    return sum;
}

// An edit that rewrites this many lines or fewer, adding or removing none,
// updates the sums line by line; a larger one rebuilds them.
constexpr std::size_t kPointUpdates = 64;

} // namespace

LineFigures::~LineFigures() {
    Detach();
}

// Detaching first leaves no connection to an earlier document. The document is the connection's
// context, so the connection ends when the document is destroyed; the QPointer document_ then
// reads null, and the queries return empty figures.
void LineFigures::Attach(QTextDocument* document) {
    Detach();
    document_ = document;
    connection_ = QObject::connect(
        document, &QTextDocument::contentsChange, document,
        [this](int from, int removed, int added) { ContentsChange(from, removed, added); });
    MeasureAll();
}

void LineFigures::Detach() {
    QObject::disconnect(connection_);
    document_ = nullptr;
    // Give the memory back: a hidden window keeps nothing.
    std::vector<TextFigures>().swap(lines_);
    std::vector<TextFigures>().swap(sums_);
    sumsStale_ = true;
    measured_ = 0;
}

TextFigures LineFigures::MeasureBlock(const QTextBlock& block) {
    ++measured_;
    return platform::MeasureLine(platform::View(block.text()));
}

void LineFigures::MeasureAll() {
    ++revision_;
    lines_.clear();
    lines_.reserve(static_cast<std::size_t>(document_->blockCount()));
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        lines_.push_back(MeasureBlock(block));
    }
    sumsStale_ = true;
}

void LineFigures::ContentsChange(int from, int /*removed*/, int added) {
    if (!document_) {
        return;
    }
    ++revision_;
    // Qt reports a change of the whole document one character longer than
    // the document (its implicit end): the changed lines end at the last.
    const int end = std::min(from + std::max(added, 0), document_->characterCount() - 1);
    // removed goes unused: the old line count comes from lines_, the new one from the document.
    const QTextBlock first = document_->findBlock(std::max(from, 0));
    const QTextBlock last = document_->findBlock(std::max(end, 0));
    const std::size_t newCount = static_cast<std::size_t>(document_->blockCount());
    const std::size_t oldCount = lines_.size();
    if (!first.isValid() || !last.isValid()) {
        MeasureAll();
        return;
    }
    const std::size_t firstLine = static_cast<std::size_t>(first.blockNumber());
    const std::size_t changed = static_cast<std::size_t>(last.blockNumber()) - firstLine + 1;
    // The lines after the change are the same ones before and after it, so
    // the old lines it replaced number this many.
    const std::ptrdiff_t replaced =
        static_cast<std::ptrdiff_t>(oldCount + changed) - static_cast<std::ptrdiff_t>(newCount);
    if (replaced < 1 || firstLine + static_cast<std::size_t>(replaced) > oldCount) {
        MeasureAll();
        return;
    }

    std::vector<TextFigures> fresh;
    fresh.reserve(changed);
    QTextBlock block = first;
    for (std::size_t i = 0; i < changed; ++i, block = block.next()) {
        fresh.push_back(MeasureBlock(block));
    }
    // With the line count unchanged, each line is patched in O(log n). Past kPointUpdates lines,
    // or when the tree is stale and will be rebuilt from lines_ anyway, a plain copy is enough.
    if (static_cast<std::size_t>(replaced) == changed && changed <= kPointUpdates && !sumsStale_) {
        for (std::size_t i = 0; i < changed; ++i) {
            Update(firstLine + i, fresh[i]);
        }
        return;
    }
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(firstLine);
    if (static_cast<std::size_t>(replaced) == changed) {
        std::copy(fresh.begin(), fresh.end(), at);
    } else {
        lines_.erase(at, at + replaced);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(firstLine), fresh.begin(),
                      fresh.end());
    }
    sumsStale_ = true;
}

void LineFigures::Update(std::size_t line, const TextFigures& figures) {
    TextFigures delta = figures;
    Subtract(delta, lines_[line]);
    lines_[line] = figures;
    for (std::size_t i = line + 1; i < sums_.size(); i += i & (~i + 1)) {
        platform::Add(sums_[i], delta);
    }
}

void LineFigures::BuildSums() const {
    if (!sumsStale_) {
        return;
    }
    // Linear build: each index takes its own line, then passes its finished total to its parent i
    // + lowbit(i), which is always a later index; e.g. 1 feeds 2, and 2 and 3 feed 4.
    sums_.assign(lines_.size() + 1, TextFigures{});
    for (std::size_t i = 1; i < sums_.size(); ++i) {
        platform::Add(sums_[i], lines_[i - 1]);
        const std::size_t parent = i + (i & (~i + 1));
        if (parent < sums_.size()) {
            platform::Add(sums_[parent], sums_[i]);
        }
    }
    sumsStale_ = false;
}

TextFigures LineFigures::Prefix(std::size_t end) const {
    BuildSums();
    TextFigures sum;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) {
        platform::Add(sum, sums_[i]);
    }
    return sum;
}

TextFigures LineFigures::Whole() const {
    if (!document_ || lines_.empty()) {
        return {};
    }
    // The empty line after a final line break (or of the empty text) counts
    // nothing but the break before it.
    std::size_t counted = lines_.size();
    if (document_->lastBlock().length() <= 1) {
        --counted;
    }
    TextFigures sum = Prefix(counted);
    platform::Add(
        sum, Times(platform::LineBreakFigures(), static_cast<std::int64_t>(lines_.size()) - 1));
    return sum;
}

TextFigures LineFigures::Range(int start, int end) const {
    if (!document_ || start >= end) {
        return {};
    }
    const QTextBlock first = document_->findBlock(start);
    const QTextBlock last = document_->findBlock(end);
    if (!first.isValid() || !last.isValid()) {
        return {};
    }
    const QString firstText = first.text();
    const int from = start - first.position();
    if (first == last) {
        return platform::MeasureLine(platform::View(firstText).substr(
            static_cast<std::size_t>(from), static_cast<std::size_t>(end - start)));
    }
    TextFigures sum = platform::MeasureLine(platform::View(firstText).substr(
        static_cast<std::size_t>(std::min<qsizetype>(from, firstText.size()))));
    const std::size_t firstLine = static_cast<std::size_t>(first.blockNumber());
    const std::size_t lastLine = static_cast<std::size_t>(last.blockNumber());
    TextFigures whole = Prefix(lastLine);
    Subtract(whole, Prefix(firstLine + 1));
    platform::Add(sum, whole);
    platform::Add(
        sum, Times(platform::LineBreakFigures(), static_cast<std::int64_t>(lastLine - firstLine)));
    // A selection that ends where a line starts holds none of that line.
    const int to = end - last.position();
    if (to > 0) {
        const QString lastText = last.text();
        platform::Add(sum,
                      platform::MeasureLine(platform::View(lastText).substr(
                          0, static_cast<std::size_t>(std::min<qsizetype>(to, lastText.size())))));
    }
    return sum;
}

} // namespace ui
