#include "platform/forms/textbox.h"

#include "platform/forms/twips.h"
#include "platform/qtext.h"
#include "platform/text/cp932.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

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
    std::size_t line = first;
    for (QTextBlock block = firstBlock; line < first + changed; block = block.next(), ++line) {
        const QString text = block.text();
        lineBytes_.Set(line, platform::Cp932ByteLength(platform::View(text)));
    }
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
    cursor.insertText(text);
    setTextCursor(cursor);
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
        const QString text = block.text();
        return platform::Cp932ByteLength(platform::View(text).substr(
            static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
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
    cursor.insertText(text);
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
