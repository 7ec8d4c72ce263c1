#include "platform/forms/textbox.h"

#include "platform/forms/twips.h"
#include "platform/qtext.h"
#include "platform/text/cp932.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstring>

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

// The characters at which inserting text into the document starts a new
// line: LF, CR (CR LF making one break), the paragraph separator and the
// frame marks.
constexpr bool BreaksLine(char16_t unit) {
    return (unit == u'\n') | (unit == u'\r') | (unit == 0x2029) | ((unit | 1) == 0xFDD1);
}

// The first unit at or after `from` that BreaksLine, or the end. Four units
// at a time are tested at once in a 64-bit word, each 16-bit lane against
// every break (a lane equal to the pattern becomes zero, and Zero finds any
// zero lane): a paste of a whole manuscript passes here.
qsizetype NextBreak(QStringView text, qsizetype from) {
    constexpr std::uint64_t kLanes = 0x0001000100010001;
    constexpr auto Zero = [](std::uint64_t v) { return (v - kLanes) & ~v & (kLanes << 15); };
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    qsizetype at = from;
    for (; at + 4 <= size; at += 4) {
        std::uint64_t word = 0;
        std::memcpy(&word, units + at, sizeof word);
        if ((Zero(word ^ (kLanes * u'\n')) | Zero(word ^ (kLanes * u'\r')) |
             Zero(word ^ (kLanes * 0x2029)) | Zero((word | kLanes) ^ (kLanes * 0xFDD1))) != 0) {
            break;
        }
    }
    for (; at < size; ++at) {
        if (BreaksLine(units[at])) {
            return at;
        }
    }
    return size;
}

// Code page 932 bytes of a text read piece by piece. A surrogate pair split
// between two pieces is one character, as it is in the whole text.
class PieceBytes {
public:
    void Add(QStringView piece) {
        if (piece.isEmpty()) {
            return;
        }
        bytes_ += platform::Cp932ByteLength(U16(piece));
        if (last_.isHighSurrogate() && piece.front().isLowSurrogate()) {
            --bytes_;
        }
        last_ = piece.back();
    }
    // The bytes so far; starts again at none.
    std::int64_t Take() {
        const std::int64_t bytes = bytes_;
        bytes_ = 0;
        last_ = QChar();
        return bytes;
    }

private:
    std::int64_t bytes_ = 0;
    QChar last_;
};

// Measures lines read piece by piece, in order, into `counts` from `line` on.
class LineReader {
public:
    LineReader(platform::LineCounts& counts, std::size_t line) : counts_(counts), line_(line) {}

    // Text within the current line.
    void Add(QStringView piece) { bytes_.Add(piece); }
    // Text as the document holds it, a paragraph separator between lines.
    void AddDocumentText(QStringView text) {
        for (;;) {
            const qsizetype separator = text.indexOf(QChar::ParagraphSeparator);
            if (separator < 0) {
                Add(text);
                return;
            }
            Add(text.first(separator));
            EndLine();
            text = text.sliced(separator + 1);
        }
    }
    void EndLine() {
        counts_.Set(line_, bytes_.Take());
        ++line_;
    }
    // The line the next text goes to.
    std::size_t Line() const { return line_; }

private:
    platform::LineCounts& counts_;
    std::size_t line_;
    PieceBytes bytes_;
};

// Hands the document's text from `start` to `end` to `take` a window at a
// time: one copy per window costs far less than one per line when a paste
// brings many lines, and a line of millions of characters is never copied
// whole.
template <class Take> void ReadDocument(QTextDocument* document, int start, int end, Take take) {
    constexpr int kWindow = 1 << 16;
    QTextCursor cursor(document);
    for (int at = start; at < end; at += kWindow) {
        cursor.setPosition(at);
        cursor.setPosition(std::min(at + kWindow, end), QTextCursor::KeepAnchor);
        take(QStringView(cursor.selectedText()));
    }
}

// The lines of the document from `start` to `end` into `reader`.
void ReadLines(QTextDocument* document, LineReader& reader, int start, int end) {
    ReadDocument(document, start, end,
                 [&reader](QStringView text) { reader.AddDocumentText(text); });
}

// The box's selected text, line breaks as LF, read when it is asked for.
// Qt would otherwise copy the whole selection, formats and all, at every
// change of it (select all included) for the X11 selection, which no one
// may ever paste. Put on the clipboard by a copy or a cut, it reads the
// selection at once and keeps that.
class SelectionMimeData : public QMimeData {
public:
    explicit SelectionMimeData(const QPlainTextEdit* box) : box_(box) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
            if (!text_ && clipboard->mimeData(QClipboard::Clipboard) == this) {
                text_ = SelectedText();
            }
        });
    }

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override {
        return mimeType == QLatin1String("text/plain");
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType != QLatin1String("text/plain")) {
            return {};
        }
        return text_ ? *text_ : SelectedText();
    }

private:
    QString SelectedText() const {
        if (box_.isNull()) {
            return {};
        }
        QString text = box_->textCursor().selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        return text;
    }

    QPointer<const QPlainTextEdit> box_;
    std::optional<QString> text_;
};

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

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse movements count without a button held.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    // contentsChange comes before textChanged, so a Change handler already
    // reads the new lengths.
    connect(document(), &QTextDocument::contentsChange, this, &TextBox::Document_ContentsChange);
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::Change);
}

void TextBox::Document_ContentsChange(int from, int removed, int added) {
    if (removed == 0 && added == 0) {
        return;
    }
    ++revision_;
    // The lines from the one holding `from` to the one holding the end of
    // what was added are new or changed; every line before them is as it
    // was, and so is every line after them, which the old text also ended
    // with. Qt may report more than changed (a whole new document counts its
    // final separator), never less.
    const QTextDocument* doc = document();
    const int last = std::min(from + added, doc->characterCount() - 1);
    const QTextBlock firstBlock = doc->findBlock(from);
    const QTextBlock lastBlock = doc->findBlock(last);
    const auto first = static_cast<std::size_t>(firstBlock.blockNumber());
    const auto changed = static_cast<std::size_t>(lastBlock.blockNumber()) - first + 1;
    const auto after = static_cast<std::size_t>(doc->blockCount()) - first - changed;
    lineBytes_.Replace(first, lineBytes_.Lines() - first - after, changed);

    const int start = firstBlock.position();
    const int end = lastBlock.position() + lastBlock.length() - 1;
    if (inserting_ && MeasureInsertion(first, first + changed, start, end)) {
        return;
    }
    LineReader reader(lineBytes_, first);
    ReadLines(document(), reader, start, end);
    reader.EndLine();
}

bool TextBox::MeasureInsertion(std::size_t first, std::size_t lines, int start, int end) {
    // The inserted text is measured as it stands, without reading it back:
    // only what surrounds it on its first and last line comes from the
    // document. Should the document not hold what was inserted where it was
    // expected, the lines are read from the document instead.
    const int position = inserting_->position;
    if (position < start || position > end) {
        return false;
    }
    LineReader reader(lineBytes_, first);
    ReadLines(document(), reader, start, position);
    const QStringView text = inserting_->text;
    qsizetype length = 0; // what the text takes in the document
    qsizetype run = 0;
    for (qsizetype at = NextBreak(text, 0); at < text.size(); at = NextBreak(text, run)) {
        reader.Add(text.sliced(run, at - run));
        reader.EndLine();
        length += at - run + 1;
        if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') {
            ++at;
        }
        run = at + 1;
    }
    reader.Add(text.sliced(run));
    length += text.size() - run;
    if (position + length > end || reader.Line() + 1 != lines) {
        return false;
    }
    ReadLines(document(), reader, position + static_cast<int>(length), end);
    reader.EndLine();
    return true;
}

QString TextBox::Text() const {
    const QTextDocument* doc = document();
    return ToCrLf(doc->toRawText(), doc->blockCount() - 1);
}

TextLength TextBox::Length() const {
    const QTextDocument* doc = document();
    // Every line but the last ends in a break the document holds as one
    // character and the text as two; characterCount counts the last line's
    // implicit end too.
    const std::int64_t breaks = doc->blockCount() - 1;
    return {doc->characterCount() - 1 + breaks, lineBytes_.Total() + 2 * breaks};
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
    inserting_ = Insertion{text, cursor.selectionStart()};
    cursor.insertText(text);
    inserting_.reset();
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

TextLength TextBox::SelLength() const {
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (start == end) {
        return {};
    }
    if (selLength_.start == start && selLength_.end == end && selLength_.revision == revision_) {
        return selLength_.length;
    }
    const QTextDocument* doc = document();
    const QTextBlock first = doc->findBlock(start);
    const QTextBlock last = doc->findBlock(end);
    const int firstLine = first.blockNumber();
    const int lastLine = last.blockNumber();
    const std::int64_t breaks = lastLine - firstLine;

    // The bytes of [from, to) within one line; a whole line is known already.
    const auto bytes = [this](const QTextBlock& block, int line, int from, int to) {
        if (from == 0 && to == block.length() - 1) {
            return lineBytes_.At(static_cast<std::size_t>(line));
        }
        PieceBytes part;
        ReadDocument(document(), block.position() + from, block.position() + to,
                     [&part](QStringView text) { part.Add(text); });
        return part.Take();
    };
    const int startOffset = start - first.position();
    const int endOffset = end - last.position();

    TextLength length;
    length.units = end - start + breaks;
    if (breaks == 0) {
        length.bytes = bytes(first, firstLine, startOffset, endOffset);
    } else {
        length.bytes = bytes(first, firstLine, startOffset, first.length() - 1) +
                       lineBytes_.Before(static_cast<std::size_t>(lastLine)) -
                       lineBytes_.Before(static_cast<std::size_t>(firstLine) + 1) +
                       bytes(last, lastLine, 0, endOffset) + 2 * breaks;
    }
    selLength_ = {start, end, revision_, length};
    return length;
}

void TextBox::SetSelText(const QString& text) {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() && text.isEmpty()) {
        return;
    }
    Insert(cursor, text);
    setTextCursor(cursor);
}

void TextBox::SetWindowShortcuts(const QList<QKeySequence>& keys) {
    windowShortcuts_ = keys;
}

bool TextBox::event(QEvent* event) {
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

void TextBox::keyPressEvent(QKeyEvent* event) {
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
    return new SelectionMimeData(this);
}

void TextBox::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    if (!event->isAutoRepeat()) {
        emit KeyUp(event->key(), ShiftState(event->modifiers()));
    }
}

void TextBox::mouseMoveEvent(QMouseEvent* event) {
    // With no button held Qt would only look for list markers and links
    // under the mouse, which plain text never has, and it looks through
    // every line of the text to find none. A held button selects or drags.
    if (event->buttons() != Qt::NoButton) {
        QPlainTextEdit::mouseMoveEvent(event);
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

} // namespace forms
