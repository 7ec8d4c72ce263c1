#include "platform/forms/textbox.h"

#include "platform/forms/accessible.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/twips.h"
#include "platform/qtext.h"
#include "platform/text/cp932.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStringView>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <memory>

#if defined(VARNOKU_HAVE_QT_TEXT_PRIVATE)
#include <QtGui/private/qtextdocument_p.h>
#endif

namespace forms {
namespace {

// The document separates paragraphs with U+2029; the program's text uses
// CR LF. Taken from the raw text: the plain-text views turn no-break spaces
// into spaces. `separators` is how many there are, to allocate once; the
// runs between them are copied whole.
QString ToCrLf(const QString& raw, qsizetype separators) {
    if (separators == 0) {
        return raw;
    }
    QString text;
    text.reserve(raw.size() + separators);
    const QStringView view(raw);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = view.indexOf(QChar::ParagraphSeparator, from);
        if (at < 0) {
            text.append(view.mid(from));
            return text;
        }
        text.append(view.mid(from, at - from));
        text.append(u"\r\n");
        from = at + 1;
    }
}

std::u16string_view U16(QStringView text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The document's text [start, end), a paragraph separator between lines.
QString DocumentText(QTextDocument* document, int start, int end) {
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// The document's text [start, end), a paragraph separator between lines,
// handed to the counting model piece by piece. Where Qt's own buffer can be
// read (its private headers), each piece is a view of it: the runs of text
// Qt keeps, read where they lie, without a copy of the whole. Otherwise the
// text is copied out in one piece.
class DocumentPieces : public model::TextPieces {
public:
    DocumentPieces(QTextDocument* document, int start, int end)
        : document_(document), at_(start), end_(end) {}

    bool Next(std::u16string_view& piece) override {
        if (at_ >= end_) {
            return false;
        }
#if defined(VARNOKU_HAVE_QT_TEXT_PRIVATE)
        if (!priv_) {
            priv_ = QTextDocumentPrivate::get(document_);
            buffer_ = priv_->buffer();
            fragment_ = priv_->find(at_);
            if (fragment_.atEnd()) {
                return false;
            }
            fragmentStart_ = fragment_.position();
        }
        if (fragment_.atEnd()) {
            return false;
        }
        const QTextFragmentData* fragment = fragment_.value();
        const auto size = static_cast<int>(fragment->size_array[0]);
        const int offset = at_ - fragmentStart_;
        const int length = std::min(size - offset, end_ - at_);
        piece = U16(QStringView(buffer_).mid(fragment->stringPosition + offset, length));
        at_ += length;
        fragmentStart_ += size;
        ++fragment_;
#else
        text_ = DocumentText(document_, at_, end_);
        piece = U16(text_);
        at_ = end_;
#endif
        return true;
    }

private:
    QTextDocument* document_;
    int at_;
    int end_;
#if defined(VARNOKU_HAVE_QT_TEXT_PRIVATE)
    const QTextDocumentPrivate* priv_ = nullptr;
    QString buffer_; // shared with the document, never copied
    QTextDocumentPrivate::FragmentIterator fragment_;
    int fragmentStart_ = 0;
#else
    QString text_;
#endif
};

} // namespace

// A selection's text, line breaks as LF, as Qt hands it to the X11 selection
// (what a middle click pastes elsewhere), to drags and to the clipboard.
// Qt would otherwise copy the whole selection, formats and all, at every
// change of it (select all included), for an X11 selection no one may ever
// paste. So it keeps where the selection was, and reads the text only when
// it is asked for, or when an edit is about to change what was selected:
// until another program takes the X11 selection, a middle click there pastes
// what was selected here, whatever was selected or typed since. Once read,
// the text is kept; put on the clipboard, it is read at once.
class TextBox::SelectionData : public QMimeData {
public:
    SelectionData(QTextDocument* document, int start, int end)
        : document_(document), start_(start), end_(end) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
            if (clipboard->mimeData(QClipboard::Clipboard) == this) {
                Keep();
            }
        });
    }

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override {
        return mimeType == QLatin1String("text/plain");
    }

    // Reads the text now, if it has not been read.
    void Keep() const {
        if (text_) {
            return;
        }
        QString text;
        const int end = document_.isNull() ? 0 : std::min(end_, document_->characterCount() - 1);
        if (start_ >= 0 && start_ < end) {
            text = DocumentText(document_, start_, end);
            text.replace(QChar::ParagraphSeparator, u'\n');
        }
        text_ = std::move(text);
    }
    bool Kept() const { return text_.has_value(); }
    // Whether an edit that replaces [from, to) of the document (inserts at
    // `from` when they are the same) changes the text selected.
    bool Touches(int from, int to) const {
        return (from < end_ && to > start_) || (start_ < from && from < end_);
    }
    // Follows an edit of the document elsewhere; an edit of the text itself
    // comes after Keep.
    void Follow(int from, int removed, int added) {
        if (text_ || from >= end_) {
            return;
        }
        if (from + removed <= start_) {
            start_ += added - removed;
            end_ += added - removed;
            return;
        }
        // Changed before its text was read: what was selected is gone.
        text_ = QString();
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType != QLatin1String("text/plain")) {
            return {};
        }
        Keep();
        return *text_;
    }

private:
    QPointer<QTextDocument> document_;
    int start_ = 0;
    int end_ = 0;
    mutable std::optional<QString> text_;
};

namespace {

// --- Marks --------------------------------------------------------------------

// A line longer than this is marked only where it is on screen.
constexpr int kLongLine = 4096;

// Qt lays a line out whole and then drops its glyphs, so painting the line
// and placing the caret in it shape it whole again: seconds more at every
// edit of a line of some million characters. A long line keeps them (the
// memory its layout takes anyway while it is laid out); an ordinary line
// does not.
void KeepGlyphs(const QTextBlock& block) {
    if (block.isValid() && block.length() > kLongLine && block.layout() != nullptr) {
        block.layout()->setCacheEnabled(true);
    }
}

bool IsPairAt(QStringView text, qsizetype at) {
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
}

// Appends the characters of `text` (read from the document at `base`) that
// code page 932 cannot hold to `unheld`, and those whose bytes depend on the
// converter to `dependent`, each widened to the grapheme cluster it belongs
// to, so that a combining mark is marked with what it combines with. A
// cluster with anything unheld in it is unheld as a whole. Paragraph
// separators are the document's line breaks, which it holds.
void AppendMarks(const QString& text, int base, std::vector<TextRange>& unheld,
                 std::vector<TextRange>& dependent) {
    const std::u16string_view view = U16(text);
    const auto findUnheld = [&view](std::size_t from) {
        std::size_t at = platform::Cp932FindUnheld(view, from);
        while (at < view.size() && view[at] == QChar::ParagraphSeparator) {
            at = platform::Cp932FindUnheld(view, at + 1);
        }
        return at;
    };
    std::size_t nextUnheld = findUnheld(0);
    std::size_t nextDependent = platform::FindConverterDependent(view);
    std::optional<QTextBoundaryFinder> clusters;
    for (std::size_t at = std::min(nextUnheld, nextDependent); at < view.size();
         at = std::min(nextUnheld, nextDependent)) {
        if (!clusters) {
            clusters.emplace(QTextBoundaryFinder::Grapheme, text);
        }
        const auto position = static_cast<qsizetype>(at);
        clusters->setPosition(position);
        if (!clusters->isAtBoundary()) {
            clusters->toPreviousBoundary();
        }
        const qsizetype start = std::max<qsizetype>(0, clusters->position());
        clusters->setPosition(position + (IsPairAt(text, position) ? 2 : 1));
        if (!clusters->isAtBoundary()) {
            clusters->toNextBoundary();
        }
        const qsizetype end = clusters->position() < 0 ? text.size() : clusters->position();
        const auto after = static_cast<std::size_t>(end);
        (nextUnheld < after ? unheld : dependent)
            .emplace_back(base + static_cast<int>(start), base + static_cast<int>(end));
        if (nextUnheld < after) {
            nextUnheld = findUnheld(after);
        }
        if (nextDependent < after) {
            nextDependent = platform::FindConverterDependent(view, after);
        }
    }
}

// Where the underlines of `marks` go across a line: characters side by side
// on one visual line under one. A line separator within the line starts
// another visual line.
struct Underline {
    int line = 0; // the visual line within the line
    qreal from = 0;
    qreal to = 0;
};
std::vector<Underline> Underlines(const QTextLayout& layout, const std::vector<TextRange>& marks) {
    std::vector<Underline> underlines;
    for (std::size_t i = 0; i < marks.size();) {
        const int start = marks[i].first;
        int end = marks[i].second;
        const QTextLine line = layout.lineForTextPosition(start);
        const int lineEnd = line.textStart() + line.textLength();
        while (++i < marks.size() && marks[i].first == end && end < lineEnd) {
            end = marks[i].second;
        }
        underlines.push_back({line.lineNumber(), line.cursorToX(start), line.cursorToX(end)});
    }
    return underlines;
}

// The marked characters of a line, and where their wavy and dotted lines go
// across the line, kept with the line while its text and the font stay as
// they were.
class LineMarks : public QTextBlockUserData {
public:
    LineMarks() = default;
    LineMarks(const QString& text, int fontGeneration)
        : hash_(qHash(text)), length_(text.size()), fontGeneration_(fontGeneration) {}

    bool Fits(const QString& text, int fontGeneration) const {
        return length_ == text.size() && fontGeneration_ == fontGeneration && hash_ == qHash(text);
    }
    bool Empty() const { return unheld.empty() && dependent.empty(); }
    void Place(const QTextLayout& layout) {
        waves = Underlines(layout, unheld);
        dots = Underlines(layout, dependent);
    }

    std::vector<TextRange> unheld;    // offsets in the line
    std::vector<TextRange> dependent; // offsets in the line
    std::vector<Underline> waves;     // in the line's layout
    std::vector<Underline> dots;

private:
    std::size_t hash_ = 0;
    qsizetype length_ = 0;
    int fontGeneration_ = 0;
};

// The background of what is past the limit: the box's own, a fifth of the
// way to red, light on a light background and dark on a dark one, so the
// text stays readable.
QColor PastLimitColor(const QColor& base) {
    constexpr double kRed = 0.2;
    const auto mix = [](int from, int to) {
        return static_cast<int>(from + (to - from) * kRed + 0.5);
    };
    return QColor(mix(base.red(), 255), mix(base.green(), 0), mix(base.blue(), 0));
}

// Whether `source` is what the system clipboard holds now.
bool FromSystemClipboard(const QMimeData* source) {
    return source != nullptr &&
           source == QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

// Shift state in the form KeyUp and MouseMove report it: 1 Shift, 2 Ctrl,
// 4 Alt, added together.
int ShiftState(Qt::KeyboardModifiers modifiers) {
    int shift = 0;
    if (modifiers & Qt::ShiftModifier) {
        shift |= 1;
    }
    if (modifiers & Qt::ControlModifier) {
        shift |= 2;
    }
    if (modifiers & Qt::AltModifier) {
        shift |= 4;
    }
    return shift;
}

} // namespace

// The document's lines, without their breaks, as the counting model reads
// them.
class TextBox::DocumentLines : public model::LineSource {
public:
    explicit DocumentLines(const QPlainTextEdit& box) : box_(box) {}

    std::u16string_view Line(std::size_t line) const override {
        line_ = box_.document()->findBlockByNumber(static_cast<int>(line)).text();
        return U16(line_);
    }

    std::size_t Lines() const override {
        return static_cast<std::size_t>(box_.document()->blockCount());
    }

private:
    const QPlainTextEdit& box_;
    mutable QString line_;
};

TextBox::~TextBox() = default;

TextBox::TextBox(QWidget* parent)
    : QPlainTextEdit(parent), lines_(std::make_unique<DocumentLines>(*this)), model_(*lines_) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse movements count without a button held.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    // contentsChange comes before textChanged, so a Change handler already
    // reads the new lengths.
    connect(document(), &QTextDocument::contentsChange, this, &TextBox::Document_ContentsChange);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (held_.on) {
            ++held_.changes;
        } else {
            emit Change();
        }
    });
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect&, int dy) { MoveMarks(QPoint(0, dy)); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TextBox::KeepCaretLineGlyphs);
    KeepCaretLineGlyphs();
    ReportRemovedText(this);
    WatchWindow();
}

void TextBox::WatchWindow() {
    QWidget* top = window();
    if (top == watchedWindow_) {
        return;
    }
    if (!watchedWindow_.isNull()) {
        watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = top;
    top->installEventFilter(this);
}

bool TextBox::eventFilter(QObject* watched, QEvent* event) {
    // Just before the window repaints what an edit or a scroll changed, the
    // marks that moved with it are added to the same repaint. Found while
    // painting, they would take a second repaint of the window.
    if (watched == watchedWindow_ && event->type() == QEvent::UpdateRequest) {
        UpdateMarks();
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void TextBox::Document_ContentsChange(int from, int removed, int added) {
    if (removed == 0 && added == 0) {
        return;
    }
    ++revision_;
    KeepLongLineGlyphs(from, added);
    for (const QPointer<QMimeData>& kept : selections_) {
        if (!kept.isNull()) {
            static_cast<SelectionData*>(kept.data())->Follow(from, removed, added);
        }
    }
    if (held_.on) {
        held_.edited = true;
        return;
    }
    Recount(from, removed, std::nullopt);
}

void TextBox::KeepLongLineGlyphs(int from, int added) {
    // The lines an edit lands in now, before Qt lays them out again; the
    // lines in between, when they are painted. A line the edit made short
    // lets its glyphs go, unless it keeps them for another reason.
    for (const QTextBlock& block :
         {document()->findBlock(from), document()->findBlock(from + added)}) {
        KeepGlyphs(block);
        if (block.isValid() && block.length() <= kLongLine) {
            ReleaseGlyphs(block.blockNumber());
        }
    }
}

void TextBox::Recount(int from, int removed, std::optional<QStringView> given) {
    // Qt may report more than changed, never less: a whole new document
    // counts its final separator, and a change of formats alone counts text
    // that stays as it was, which the model then counts again.
    const QTextDocument* doc = document();
    const auto now = static_cast<std::size_t>(doc->characterCount() - 1);
    const std::size_t old = model_.Positions();
    const std::size_t position = std::min({static_cast<std::size_t>(from), old, now});
    const std::size_t gone = std::min(static_cast<std::size_t>(removed), old - position);
    const std::size_t came = now + gone - old;
    if (now + gone >= old && position + came <= now &&
        (!given || position == static_cast<std::size_t>(from))) {
        if (given) {
            model_.Replace(position, gone, U16(*given), model::Breaks::Given);
        } else {
            const auto start = static_cast<int>(position);
            DocumentPieces inserted(document(), start, start + static_cast<int>(came));
            model_.Replace(position, gone, inserted);
        }
        if (model_.Positions() == now &&
            model_.Lines() == static_cast<std::size_t>(doc->blockCount())) {
            return;
        }
    }
    // The document holds something other than what was reported: it is
    // counted afresh.
    DocumentPieces all(document(), 0, static_cast<int>(now));
    model_.Replace(0, model_.Positions(), all);
}

QString TextBox::Text() const {
    const QTextDocument* doc = document();
    return ToCrLf(doc->toRawText(), doc->blockCount() - 1);
}

count::Counts TextBox::Length() const {
    return model_.Length();
}

void TextBox::SetText(const QString& text) {
    if (text.isEmpty() && document()->isEmpty()) {
        // Nothing to replace, so the document reports no change; setting the
        // text still does.
        emit Change();
        return;
    }
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    // insertText turns LF, CR and CR LF into one paragraph break each.
    Insert(cursor, text);
    setTextCursor(cursor);
}

void TextBox::Insert(QTextCursor& cursor, const QString& text) {
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    KeepSelections(start, end);
    // The document reports the change from inside insertText, and so does
    // textChanged after it; the model hears of it here instead, as given,
    // and Change is raised once the model has it.
    Held held;
    {
        held_ = {.on = true};
        const auto release = qScopeGuard([this] { held_ = {}; });
        cursor.insertText(text);
        held = held_;
    }
    if (held.edited) {
        Recount(start, end - start, text);
    }
    for (int i = 0; i < held.changes; ++i) {
        emit Change();
    }
}

QString TextBox::SelText() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        return QString();
    }
    const QTextDocument* doc = document();
    const int breaks = doc->findBlock(cursor.selectionEnd()).blockNumber() -
                       doc->findBlock(cursor.selectionStart()).blockNumber();
    return ToCrLf(cursor.selectedText(), breaks);
}

count::Counts TextBox::SelLength() const {
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (start == end) {
        return {};
    }
    if (selLength_.start == start && selLength_.end == end && selLength_.revision == revision_) {
        return selLength_.length;
    }
    const count::Counts length =
        model_.Length(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    selLength_ = {start, end, revision_, length};
    return length;
}

count::Counts TextBox::SetSelText(const QString& text) {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() && text.isEmpty()) {
        return {};
    }
    const int start = cursor.selectionStart();
    Insert(cursor, text);
    setTextCursor(cursor);
    const int end = cursor.position();
    return end > start
               ? model_.Length(static_cast<std::size_t>(start), static_cast<std::size_t>(end))
               : count::Counts{};
}

void TextBox::SetMarks(std::optional<std::int64_t> limit, count::Unit unit) {
    if (limit == limit_ && unit == unit_) {
        return;
    }
    limit_ = limit;
    unit_ = unit;
    UpdateMarks();
}

void TextBox::EnableMarks(bool enable) {
    if (enable == marksEnabled_) {
        return;
    }
    marksEnabled_ = enable;
    marksState_.reset();
    limitStart_.reset();
    unheld_.clear();
    dependent_.clear();
    past_.clear();
    waves_.clear();
    dots_.clear();
    UpdateMarks();
    viewport()->update();
}

std::optional<int> TextBox::LimitMarkStart() {
    UpdateMarks();
    return limitStart_;
}

const std::vector<TextRange>& TextBox::UnheldMarks() {
    UpdateMarks();
    return unheld_;
}

const std::vector<TextRange>& TextBox::ConverterDependentMarks() {
    UpdateMarks();
    return dependent_;
}

void TextBox::UpdateMarks(const QRegion& painting) {
    if (!marksEnabled_) {
        return;
    }
    const MarksState state{revision_,
                           limit_,
                           unit_,
                           horizontalScrollBar()->value(),
                           verticalScrollBar()->value(),
                           viewport()->size()};
    if (marksState_ == state) {
        return;
    }
    marksState_ = state;
    std::vector<qreal> tops;
    const MarksWindow window = VisibleWindow(tops);
    limitStart_ = FindLimitStart();
    unheld_.clear();
    dependent_.clear();

    // Only what moved, came or went is drawn again, and not twice: typing
    // redraws the line typed in, as it would without the marks.
    std::vector<QRect> past;
    std::vector<QRect> waves;
    std::vector<QRect> dots;
    PlaceMarks(window, tops, past, waves, dots);
    const auto update = [this, &painting](const std::vector<QRect>& rects,
                                          const std::vector<QRect>& others) {
        for (const QRect& rect : rects) {
            if (!painting.contains(rect) &&
                std::find(others.begin(), others.end(), rect) == others.end()) {
                viewport()->update(rect);
            }
        }
    };
    update(past_, past);
    update(past, past_);
    update(waves_, waves);
    update(waves, waves_);
    update(dots_, dots);
    update(dots, dots_);
    past_ = std::move(past);
    waves_ = std::move(waves);
    dots_ = std::move(dots);
}

void TextBox::PlaceMarks(const MarksWindow& window, const std::vector<qreal>& tops,
                         std::vector<QRect>& past, std::vector<QRect>& waves,
                         std::vector<QRect>& dots) {
    if (window.first < 0) {
        return;
    }
    const bool bytes = unit_ == count::Unit::Bytes;
    const qreal left = contentOffset().x();
    // A line break past the limit shows as a space's width after its line.
    const int breakWidth = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    QTextBlock block = document()->findBlockByNumber(window.first);
    // Lines the model knows to hold no character to underline are not
    // looked into: most text has none.
    std::size_t maybeMarked = bytes ? model_.NextLineMaybeMarked(window.first) : model_.Lines();
    for (std::size_t i = 0; block.isValid() && i < tops.size(); ++i, block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (layout == nullptr || layout->lineCount() == 0) {
            continue;
        }
        // The text does not wrap, but a line separator within a line starts
        // another visual line. Asking where a character of a line is shapes
        // the line's text again (Qt drops its glyphs once drawn): only the
        // line the limit falls in asks, and the lines with underlines, each
        // once while its text stays as it is.
        const int position = block.position();
        const int length = block.length() - 1;
        const int lines = layout->lineCount();
        if (limitStart_ && *limitStart_ <= position + length) {
            if (*limitStart_ >= position) {
                KeepLimitLineGlyphs(block);
            }
            for (int l = 0; l < lines; ++l) {
                const QTextLine line = layout->lineAt(l);
                const bool last = l + 1 == lines;
                const int lineStart = position + line.textStart();
                const int lineEnd = lineStart + line.textLength();
                // The last visual line takes the line break; the others end
                // in their line separator.
                if (*limitStart_ > (last ? lineEnd : lineEnd - 1)) {
                    continue;
                }
                const qreal from =
                    *limitStart_ <= lineStart ? line.x() : line.cursorToX(*limitStart_ - position);
                // A visual line ending in a separator leaves out the spaces
                // before it from its natural width: there, where the
                // separator stands.
                const qreal end = last ? line.x() + line.naturalTextWidth()
                                       : line.cursorToX(lineEnd - 1 - position);
                const int to =
                    qRound(left + end) + (!last || block.next().isValid() ? breakWidth : 0);
                if (to > qRound(left + from)) {
                    past.emplace_back(qRound(left + from), qRound(tops[i] + line.y()),
                                      to - qRound(left + from), qRound(line.height()));
                }
            }
        }
        const std::size_t number = static_cast<std::size_t>(window.first) + i;
        if (!bytes || number < maybeMarked) {
            continue;
        }
        maybeMarked = model_.NextLineMaybeMarked(number + 1);
        const LineMarks* marks = nullptr;
        LineMarks onScreen;
        if (length > kLongLine) {
            // Of a long line only what is on screen, with a few units more
            // either side for what combines across the edge, afresh.
            for (int l = 0; l < lines; ++l) {
                const QTextLine line = layout->lineAt(l);
                const int lineEnd = line.textStart() + line.textLength();
                const int from = std::max(line.textStart(), line.xToCursor(window.left) - 8);
                const int to = std::min(lineEnd, line.xToCursor(window.right) + 8);
                if (from < to) {
                    AppendMarks(DocumentText(document(), position + from, position + to), from,
                                onScreen.unheld, onScreen.dependent);
                }
            }
            onScreen.Place(*layout);
            marks = &onScreen;
        } else {
            const QString text = block.text();
            marks = dynamic_cast<const LineMarks*>(block.userData());
            if (marks == nullptr || !marks->Fits(text, fontGeneration_)) {
                auto fresh = std::make_unique<LineMarks>(text, fontGeneration_);
                AppendMarks(text, 0, fresh->unheld, fresh->dependent);
                fresh->Place(*layout);
                const bool empty = fresh->Empty();
                marks = empty ? nullptr : fresh.get();
                // Only lines with marks keep them: a long text scrolled
                // through keeps next to nothing.
                block.setUserData(empty ? nullptr : fresh.release());
            }
        }
        if (marks == nullptr) {
            continue;
        }
        for (const TextRange& range : marks->unheld) {
            unheld_.emplace_back(position + range.first, position + range.second);
        }
        for (const TextRange& range : marks->dependent) {
            dependent_.emplace_back(position + range.first, position + range.second);
        }
        // Just under the baseline, within the descent, where an underline
        // goes.
        const auto place = [&](const std::vector<Underline>& underlines,
                               std::vector<QRect>& rects) {
            for (const Underline& underline : underlines) {
                if (underline.line >= lines) {
                    continue;
                }
                const QTextLine line = layout->lineAt(underline.line);
                const int baseline = qRound(tops[i] + line.y() + line.ascent());
                rects.emplace_back(QPoint(qRound(left + underline.from), baseline + 1),
                                   QPoint(qRound(left + underline.to) - 1, baseline + 3));
            }
        };
        place(marks->waves, waves);
        place(marks->dots, dots);
    }
}

void TextBox::KeepLimitLineGlyphs(const QTextBlock& block) {
    // Each keystroke before the limit moves it, and Qt shapes the line it
    // falls in again, once to say where the limit's character stands and
    // once to draw the line, as it drops a line's glyphs once drawn. The
    // line keeps them instead, as a long line does; the line the limit left
    // lets them go when it is drawn next. (Should lines have come or gone
    // above it since, another line is found there, which keeps none: the
    // line the limit left then keeps its glyphs, a few kilobytes.)
    const int number = block.blockNumber();
    // A new text brings new lines under the same numbers.
    if (number == limitLine_ && block.layout() != nullptr && block.layout()->cacheEnabled()) {
        return;
    }
    const int before = limitLine_;
    limitLine_ = number;
    ReleaseGlyphs(before);
    if (block.layout() != nullptr) {
        block.layout()->setCacheEnabled(true);
    }
}

void TextBox::KeepCaretLineGlyphs() {
    // Each keystroke lays out the line typed in, says where the caret now
    // stands in it, draws it and draws the caret, and the repaint takes in
    // the edges of the lines above and below it: Qt shapes a line's whole
    // text for each of those, however little of it is drawn. The caret's
    // line and its neighbours keep their glyphs instead.
    const QTextBlock block = textCursor().block();
    const int number = block.blockNumber();
    // A new text brings new lines under the same numbers.
    if (number == caretLine_ && block.layout() != nullptr && block.layout()->cacheEnabled()) {
        return;
    }
    const int before = caretLine_;
    caretLine_ = number;
    for (int line = before - 1; line <= before + 1; ++line) {
        ReleaseGlyphs(line);
    }
    for (const QTextBlock& near : {block.previous(), block, block.next()}) {
        if (near.isValid() && near.layout() != nullptr) {
            near.layout()->setCacheEnabled(true);
        }
    }
}

void TextBox::ReleaseGlyphs(int line) {
    if (line < 0 || line == limitLine_ || std::abs(line - textCursor().blockNumber()) <= 1) {
        return;
    }
    const QTextBlock block = document()->findBlockByNumber(line);
    if (block.isValid() && block.length() <= kLongLine && block.layout() != nullptr) {
        block.layout()->setCacheEnabled(false);
    }
}

TextBox::MarksWindow TextBox::VisibleWindow(std::vector<qreal>& tops) const {
    MarksWindow window;
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid()) {
        return window;
    }
    const qreal bottom = viewport()->height();
    qreal top = contentOffset().y();
    window.first = block.blockNumber();
    for (; block.isValid(); block = block.next()) {
        window.last = block.blockNumber();
        tops.push_back(top);
        top += blockBoundingRect(block).height();
        if (top >= bottom) {
            break;
        }
    }
    window.left = horizontalScrollBar()->value();
    window.right = window.left + viewport()->width();
    return window;
}

std::optional<int> TextBox::FindLimitStart() const {
    if (!limit_) {
        return std::nullopt;
    }
    const std::optional<std::size_t> start = model_.LimitStart(*limit_, unit_);
    if (!start) {
        return std::nullopt;
    }
    return static_cast<int>(*start);
}

void TextBox::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // Another font lays the lines out anew.
    if (event->type() == QEvent::FontChange) {
        ++fontGeneration_;
        marksState_.reset();
        UpdateMarks();
    }
}

bool TextBox::SelectNextUnheld() {
    if (!marksEnabled_ || unit_ != count::Unit::Bytes) {
        return false;
    }
    QTextDocument* doc = document();
    // The nearer of the next character of either kind.
    const auto nextMarked = [this](std::size_t from) {
        const std::optional<std::size_t> unheld = model_.NextUnheld(from);
        const std::optional<std::size_t> dependent = model_.NextConverterDependent(from);
        return unheld && dependent ? std::min(unheld, dependent) : unheld ? unheld : dependent;
    };
    const auto from = static_cast<std::size_t>(textCursor().selectionEnd());
    std::optional<std::size_t> next = nextMarked(from);
    if (!next) {
        next = nextMarked(0);
    }
    if (!next) {
        return false;
    }
    const std::optional<int> found = static_cast<int>(*next);
    // The character as drawn: what combines with it comes along.
    const QTextBlock block = doc->findBlock(*found);
    const int lineEnd = block.position() + block.length() - 1;
    const int start = std::max(block.position(), *found - 32);
    std::vector<TextRange> around;
    AppendMarks(DocumentText(doc, start, std::min(lineEnd, *found + 34)), start, around, around);
    TextRange range{*found, *found + 1};
    for (const TextRange& candidate : around) {
        if (candidate.first <= *found && *found < candidate.second) {
            range = candidate;
        }
    }
    QTextCursor cursor(doc);
    cursor.setPosition(range.first);
    cursor.setPosition(range.second, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

std::optional<int> TextBox::PositionAt(const QPoint& point) const {
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingGeometry(block).translated(offset);
        if (rect.top() > point.y()) {
            break;
        }
        const QTextLayout* layout = block.layout();
        if (point.y() >= rect.bottom() || layout == nullptr || layout->lineCount() == 0) {
            continue;
        }
        QTextLine line = layout->lineAt(layout->lineCount() - 1);
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (point.y() < rect.top() + layout->lineAt(i).rect().bottom()) {
                line = layout->lineAt(i);
                break;
            }
        }
        int at = line.xToCursor(point.x() - rect.left());
        // The line shows an input method's composition the document does not
        // hold yet: a point in or after it is at or after where it goes.
        const qsizetype preedit = layout->preeditAreaText().size();
        if (preedit > 0 && at > layout->preeditAreaPosition()) {
            at = std::max(layout->preeditAreaPosition(), at - static_cast<int>(preedit));
        }
        return block.position() + std::min(at, block.length() - 1);
    }
    return std::nullopt;
}

std::optional<TextBox::Mark> TextBox::MarkAt(const QPoint& point) const {
    // The point lies in the character that ends or starts at the nearest
    // position between characters. (Qt's own cursorForPosition counts an
    // open composition as text of the document.)
    const std::optional<int> found = PositionAt(point);
    if (!found) {
        return std::nullopt;
    }
    const int position = *found;
    for (const bool dependent : {false, true}) {
        const std::vector<TextRange>& marks = dependent ? dependent_ : unheld_;
        auto it =
            std::lower_bound(marks.begin(), marks.end(), position,
                             [](const TextRange& range, int at) { return range.second < at; });
        for (; it != marks.end() && it->first <= position; ++it) {
            QTextCursor start(document());
            start.setPosition(it->first);
            QTextCursor end(document());
            end.setPosition(it->second);
            const QRect left = cursorRect(start);
            const QRect right = cursorRect(end);
            if (left.top() == right.top() &&
                QRect(QPoint(left.left(), left.top()), QPoint(right.left(), left.bottom()))
                    .contains(point)) {
                return Mark{*it, dependent};
            }
        }
    }
    return std::nullopt;
}

void TextBox::SetWindowShortcuts(const QList<QKeySequence>& keys) {
    windowShortcuts_ = keys;
}

bool TextBox::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        WatchWindow();
    }
    if (event->type() == QEvent::ToolTip) {
        // A tooltip the viewport left to the box: Qt's own look for the
        // tooltip of the character under the mouse (which plain text never
        // has) counts an open composition as text of the document.
        return QAbstractScrollArea::event(event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Ignoring the override lets the window's shortcut run instead of
        // the box's own cut, copy or paste.
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(keyEvent->keyCombination());
        for (const QKeySequence& key : windowShortcuts_) {
            if (key.matches(pressed) == QKeySequence::ExactMatch) {
                event->ignore();
                return false;
            }
        }
    }
    return QPlainTextEdit::event(event);
}

void TextBox::SetFileDrop(FileDrop fileDrop) {
    fileDrop_ = std::move(fileDrop);
}

namespace {

// The local files a drop brings, none when it brings anything else too.
std::optional<QList<QUrl>> DroppedFiles(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return std::nullopt;
    }
    QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !std::all_of(urls.cbegin(), urls.cend(),
                                       [](const QUrl& url) { return url.isLocalFile(); })) {
        return std::nullopt;
    }
    return urls;
}

} // namespace

bool TextBox::DropFiles(QDropEvent* event) {
    if (!fileDrop_ || isReadOnly()) {
        return false;
    }
    const std::optional<QList<QUrl>> files = DroppedFiles(event->mimeData());
    if (!files) {
        return false;
    }
    // Qt's drop caret goes, as at the end of a drop of its own.
    QDragLeaveEvent leave;
    QPlainTextEdit::viewportEvent(&leave);
    const std::optional<QString> text = fileDrop_(*files);
    if (!text) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return true;
    }
    QTextCursor cursor = cursorForPosition(event->position().toPoint());
    Insert(cursor, *text);
    setTextCursor(cursor);
    ensureCursorVisible();
    // The file stays where it is, whatever the program it came from
    // proposed.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool TextBox::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (event->type() == QEvent::DragEnter) {
            // Asked once a drag: another program's addresses come from it
            // at every ask.
            draggingFiles_ = fileDrop_ && DroppedFiles(drag->mimeData());
        }
        const bool taken = QPlainTextEdit::viewportEvent(event);
        if (draggingFiles_ && drag->isAccepted()) {
            // Files are copied from, never moved.
            drag->setDropAction(Qt::CopyAction);
        }
        return taken;
    }
    case QEvent::Drop:
        if (DropFiles(static_cast<QDropEvent*>(event))) {
            return true;
        }
        // A move within the box removes the selection before it reads what
        // was dropped.
        KeepSelections(0, document()->characterCount());
        break;
    case QEvent::MouseButtonRelease:
        // A middle click pastes where it points.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            KeepSelections(0, document()->characterCount());
        }
        break;
    default:
        break;
    }
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        UpdateMarks();
        if (const std::optional<Mark> mark = MarkAt(help->pos())) {
            const QString character =
                DocumentText(document(), mark->range.first, mark->range.second);
            const auto dependent = std::find_if(character.begin(), character.end(), [](QChar c) {
                return platform::IsConverterDependent(c.unicode());
            });
            QToolTip::showText(help->globalPos(),
                               mark->dependent && dependent != character.end()
                                   ? ConverterDependentToolTip(*dependent)
                                   : UnheldToolTip(character),
                               viewport());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void TextBox::paintEvent(QPaintEvent* event) {
    // The lines on screen, walked as Qt walks them to paint: where a line
    // is in the document would sum the heights of all lines before it.
    qreal top = contentOffset().y();
    const int height = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && top <= height;
         block = block.next()) {
        KeepGlyphs(block);
        top += blockBoundingRect(block).height();
    }
    UpdateMarks(event->region());
    // The background past the limit goes under the text and the selection,
    // which Qt draws over it. (As a selection of Qt's it would cost each
    // line several clipped passes over its text at every repaint.)
    if (!past_.empty()) {
        QPainter painter(viewport());
        const QColor tint = PastLimitColor(palette().color(QPalette::Base));
        for (const QRect& rect : past_) {
            if (event->region().intersects(rect)) {
                painter.fillRect(rect, tint);
            }
        }
    }
    QPlainTextEdit::paintEvent(event);
    if (waves_.empty() && dots_.empty()) {
        return;
    }
    // A zigzag of whole pixels, 2 high and 4 long, in pure red: Qt's own
    // wavy underline is a faint pink hairline in a font of this size.
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    painter.setPen(QPen(QColor(Qt::red), 1));
    for (const QRect& wave : waves_) {
        if (!event->region().intersects(wave)) {
            continue;
        }
        QPolygon zigzag;
        for (int x = wave.left(), i = 0; x <= wave.right(); x += 2, ++i) {
            zigzag << QPoint(x, i % 2 == 0 ? wave.bottom() : wave.top());
        }
        painter.drawPolyline(zigzag);
    }
    // Square dots, 2 pixels wide and 2 apart, low in the zigzag's band, in
    // orange: another shape in another colour.
    for (const QRect& dots : dots_) {
        if (!event->region().intersects(dots)) {
            continue;
        }
        for (int x = dots.left(); x + 1 <= dots.right(); x += 4) {
            painter.fillRect(QRect(x, dots.bottom() - 1, 2, 2), QColor(kDottedLineColor));
        }
    }
}

void TextBox::scrollContentsBy(int dx, int dy) {
    // Qt moves the pixels on screen, marks and all, and paints only what
    // comes into view: the marks drawn are where they went, so only those
    // that came or went are drawn again. Qt says how far it moved them down
    // with updateRequest (MoveMarks).
    QPlainTextEdit::scrollContentsBy(dx, dy);
    MoveMarks(QPoint(isRightToLeft() ? -dx : dx, 0));
}

void TextBox::MoveMarks(const QPoint& by) {
    if (by.isNull()) {
        return;
    }
    for (std::vector<QRect>* rects : {&past_, &waves_, &dots_}) {
        for (QRect& rect : *rects) {
            rect.translate(by);
        }
    }
}

void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    // Its Undo, Redo, Cut, Paste and Delete edit without a key press.
    KeepSelections(0, document()->characterCount());
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* next = menu->addAction(QStringLiteral("次の変換できない文字へ") + u'\t' +
                                    QKeySequence(Qt::Key_F8).toString(QKeySequence::NativeText));
    next->setObjectName(QStringLiteral("next-unheld"));
    next->setEnabled(marksEnabled_ && unit_ == count::Unit::Bytes);
    connect(next, &QAction::triggered, this, [this] {
        if (!SelectNextUnheld()) {
            QApplication::beep();
        }
    });
    menu->popup(event->globalPos());
}

bool TextBox::canInsertFromMimeData(const QMimeData* source) const {
    if (FromSystemClipboard(source)) {
        return Clipboard::HasText();
    }
    return QPlainTextEdit::canInsertFromMimeData(source);
}

void TextBox::insertFromMimeData(const QMimeData* source) {
    if (!FromSystemClipboard(source)) {
        const QTextCursor cursor = textCursor();
        KeepSelections(cursor.selectionStart(), cursor.selectionEnd());
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = Clipboard::GetTextAsGiven().value_or(QString());
    if (!text.isEmpty() && !isReadOnly()) {
        SetSelText(text);
        ensureCursorVisible();
    }
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<TextRange> edited = EditedBy(event)) {
        KeepSelections(edited->first, edited->second);
    }
    if (event->key() == Qt::Key_F8 &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && marksEnabled_ &&
        unit_ == count::Unit::Bytes) {
        if (!SelectNextUnheld()) {
            QApplication::beep();
        }
        event->accept();
        return;
    }
    const bool isEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto extra = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (isEnter && extra == Qt::NoModifier && !isReadOnly()) {
        // Shift+Enter would insert a line separator inside the paragraph;
        // every line break here is a paragraph break.
        QTextCursor cursor = textCursor();
        cursor.insertBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* TextBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* selection = new SelectionData(document(), cursor.selectionStart(), cursor.selectionEnd());
    if (dragging_) {
        // A move to another program removes the selection once the drop is
        // over, while that program may still be reading it.
        selection->Keep();
    }
    std::erase_if(selections_, [](const QPointer<QMimeData>& kept) { return kept.isNull(); });
    selections_.emplace_back(selection);
    return selection;
}

void TextBox::KeepSelections(int from, int to) const {
    for (const QPointer<QMimeData>& kept : selections_) {
        const auto* selection = static_cast<const SelectionData*>(kept.data());
        if (selection != nullptr && !selection->Kept() && selection->Touches(from, to)) {
            selection->Keep();
        }
    }
}

std::optional<TextRange> TextBox::EditedBy(QKeyEvent* event) const {
    if (isReadOnly()) {
        return std::nullopt;
    }
    // What only moves the caret or the selection, or copies.
    static constexpr QKeySequence::StandardKey kMoves[] = {
        QKeySequence::SelectAll,
        QKeySequence::Copy,
        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectPreviousLine,
        QKeySequence::SelectNextLine,
        QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToEndOfBlock,
        QKeySequence::MoveToStartOfBlock,
        QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::MoveToNextPage,
        QKeySequence::MoveToPreviousPage,
    };
    for (const QKeySequence::StandardKey key : kMoves) {
        if (event->matches(key)) {
            return std::nullopt;
        }
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        return TextRange{0, document()->characterCount()};
    }
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::Delete) ||
        event->matches(QKeySequence::Backspace) ||
        event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfWord) ||
        event->matches(QKeySequence::DeleteEndOfLine)) {
        if (start != end) {
            return TextRange{start, end};
        }
        // A character, a word or the rest of a line, never beyond the lines
        // either side.
        const QTextBlock block = cursor.block();
        const QTextBlock before = block.previous().isValid() ? block.previous() : block;
        const QTextBlock after = block.next().isValid() ? block.next() : block;
        return TextRange{before.position(), after.position() + after.length()};
    }
    const QString text = event->text();
    const bool types = std::any_of(text.begin(), text.end(), [](QChar unit) {
        return unit.category() != QChar::Other_Control || unit == u'\t';
    });
    if (types || key == Qt::Key_Return || key == Qt::Key_Enter ||
        event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) {
        return TextRange{start, end};
    }
    return std::nullopt;
}

void TextBox::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    if (!event->isAutoRepeat()) {
        emit KeyUp(event->key(), ShiftState(event->modifiers()));
    }
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    // A composition replaces the selection; a commit may replace text
    // around the caret as well.
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart() + std::min(0, event->replacementStart());
    const int end =
        cursor.selectionEnd() + std::max(0, event->replacementStart() + event->replacementLength());
    KeepSelections(start, end);
    QPlainTextEdit::inputMethodEvent(event);
}

void TextBox::mousePressEvent(QMouseEvent* event) {
    const QTextCursor cursor = textCursor();
    mayDrag_ = false;
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier) &&
        cursor.hasSelection()) {
        const std::optional<int> at = PositionAt(event->position().toPoint());
        mayDrag_ = at && *at >= cursor.selectionStart() && *at <= cursor.selectionEnd();
    }
    QPlainTextEdit::mousePressEvent(event);
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* event) {
    mayDrag_ = false;
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

void TextBox::mouseMoveEvent(QMouseEvent* event) {
    // With no button held Qt would only look for list markers and links
    // under the mouse, which plain text never has, and it looks through
    // every line of the text to find none. A held button selects or drags.
    if (event->buttons() != Qt::NoButton) {
        const bool drags = mayDrag_ && (event->buttons() & Qt::LeftButton);
        if (drags) {
            // Dragged away, the selection may be removed.
            const QTextCursor cursor = textCursor();
            KeepSelections(cursor.selectionStart(), cursor.selectionEnd());
        }
        dragging_ = drags;
        QPlainTextEdit::mouseMoveEvent(event);
        dragging_ = false;
    } else {
        mayDrag_ = false;
    }
    int button = 0;
    if (event->buttons() & Qt::LeftButton) {
        button |= 1;
    }
    if (event->buttons() & Qt::RightButton) {
        button |= 2;
    }
    if (event->buttons() & Qt::MiddleButton) {
        button |= 4;
    }
    const QPoint pos = event->position().toPoint();
    emit MouseMove(button, ShiftState(event->modifiers()), PixelsToTwipsX(this, pos.x()),
                   PixelsToTwipsY(this, pos.y()));
}

QString UnheldToolTip(const QString& character) {
    // A character may carry thousands of combining marks: the tooltip shows
    // and lists the first few dozen code points and says how many more there
    // are, so that it stays small and quick to draw.
    constexpr int kListed = 32;
    QString shown;
    QStringList codes;
    int codePoints = 0;
    int unheld = 0;
    for (qsizetype i = 0; i < character.size();) {
        const bool pair = IsPairAt(character, i);
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(character[i], character[i + 1]) : character[i].unicode();
        const qsizetype units = pair ? 2 : 1;
        if (!platform::Cp932Holds(codePoint)) {
            if (unheld < kListed) {
                codes.append(QStringLiteral("U+") +
                             QString::number(codePoint, 16).toUpper().rightJustified(4, u'0'));
            }
            ++unheld;
        }
        if (codePoints < kListed) {
            // A lone surrogate cannot be drawn: the replacement character
            // stands in.
            shown += QChar::isSurrogate(codePoint) ? QString(QChar(QChar::ReplacementCharacter))
                                                   : character.mid(i, units);
        } else if (codePoints == kListed) {
            shown += u'…';
        }
        ++codePoints;
        i += units;
    }
    QString listed = codes.join(u' ');
    QString marks(std::min(unheld, kListed), u'?');
    if (unheld > kListed) {
        listed += QStringLiteral(" ほか %1 個").arg(unheld - kListed);
        marks += u'…';
    }
    return QStringLiteral("「%1」（%2）はシフトJISにないため、%3 バイトの「%4」になります。")
        .arg(shown, listed, QString::number(unheld), marks);
}

QString ConverterDependentToolTip(QChar character) {
    const char16_t twin = platform::WindowsTwin(character.unicode());
    const auto code = [](char16_t unit) {
        return QStringLiteral("U+") + QString::number(unit, 16).toUpper().rightJustified(4, u'0');
    };
    return QStringLiteral("「%1」（%2）はここでは 2 バイトですが、Windows の変換では 1 バイトの"
                          "「?」になります。「%3」（%4）ならどちらでも残ります。")
        .arg(QString(character), code(character.unicode()), QString(QChar(twin)), code(twin));
}

} // namespace forms
