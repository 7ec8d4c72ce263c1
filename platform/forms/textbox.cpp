#include "platform/forms/textbox.h"

#include "platform/forms/twips.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace forms {
namespace {

// The document separates paragraphs with U+2029; the program's text uses
// CR LF. Taken from the raw text: the plain-text views turn no-break spaces
// into spaces.
QString ToCrLf(const QString& raw) {
    QString text;
    text.reserve(raw.size() + raw.size() / 16);
    for (const QChar ch : raw) {
        if (ch == QChar::ParagraphSeparator) {
            text += u"\r\n";
        } else {
            text += ch;
        }
    }
    return text;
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
    // reads the new text.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed != 0 || added != 0) {
            textValid_ = false;
            selTextValid_ = false;
        }
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { selTextValid_ = false; });
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::Change);
}

const QString& TextBox::Text() const {
    if (!textValid_) {
        text_ = ToCrLf(document()->toRawText());
        textValid_ = true;
    }
    return text_;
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

const QString& TextBox::SelText() const {
    if (!selTextValid_) {
        selText_ = ToCrLf(textCursor().selectedText());
        selTextValid_ = true;
    }
    return selText_;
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
    QPlainTextEdit::mouseMoveEvent(event);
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
