#pragma once

// The details window's figures of a text box's document, kept line by line
// as the document is edited: each line's figures (platform::MeasureLine) are
// measured once and again only when an edit touches the line, and running
// sums over them answer the whole text and the whole lines of a selection
// in O(log n). Only the two partial lines at a selection's ends are measured
// when asked.
//
// An edit within lines updates the sums at once; one that adds or removes
// lines rebuilds them, in one pass over the lines' figures (not the text),
// the next time a figure is asked for.

#include "platform/figures.h"

#include <QMetaObject>
#include <QPointer>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

class LineFigures {
public:
    LineFigures() = default;
    ~LineFigures();
    LineFigures(const LineFigures&) = delete;
    LineFigures& operator=(const LineFigures&) = delete;

    // Measures every line of `document` and follows its edits from now on.
    void Attach(QTextDocument* document);
    // Lets go of the document and of everything kept about it.
    void Detach();
    bool Attached() const { return document_ != nullptr; }

    // The figures of the whole text, as platform::Measure gives them for
    // the text with a line break between lines.
    platform::TextFigures Whole() const;
    // The figures of the document's range [start, end), as platform::Measure
    // gives them for that part of the text.
    platform::TextFigures Range(int start, int end) const;

    // Counts the document's changes: the same number, the same figures.
    std::uint64_t Revision() const { return revision_; }

    // Lines measured since Attach (tests: how much an edit cost).
    std::size_t LinesMeasured() const { return measured_; }

private:
    void ContentsChange(int from, int removed, int added);
    void MeasureAll();
    platform::TextFigures MeasureBlock(const QTextBlock& block);
    // Sum of the figures of lines [0, end).
    platform::TextFigures Prefix(std::size_t end) const;
    void Update(std::size_t line, const platform::TextFigures& figures);
    void BuildSums() const;

    QPointer<QTextDocument> document_;
    QMetaObject::Connection connection_;
    std::vector<platform::TextFigures> lines_;
    // A Fenwick tree over lines_ (index i + 1 holds line i's share).
    mutable std::vector<platform::TextFigures> sums_;
    mutable bool sumsStale_ = true;
    std::size_t measured_ = 0;
    std::uint64_t revision_ = 0;
};

} // namespace ui
