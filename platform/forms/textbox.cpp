#include "platform/forms/textbox.h"

#include "platform/forms/twips.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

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

} // namespace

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
    if (text == Text()) {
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

void TextBox::Move(double left, double top, double width, double height) {
    PlaceInTwips(this, left, top, width, height);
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

// Holds a box's text to its limit. An edit arrives here already made, so
// the inserted part is found as what lies between the text the edit left of
// the old one; cutting that part short keeps what fits. Any split of the new
// text into kept head, insertion and kept tail gives the same result, since
// where the split is ambiguous the characters on either side are the same.
class TypedLengthValidator : public QValidator {
public:
    explicit TypedLengthValidator(SingleLineTextBox* box) : QValidator(box), box_(box) {}

    State validate(QString& input, int& pos) const override {
        const qsizetype limit = box_->maxLength_;
        const QString& before = box_->text_;
        if (limit <= 0 || input.size() <= limit) {
            return Acceptable;
        }
        // The caret stands after the inserted text; what follows it is the
        // old text's tail.
        const qsizetype tail = input.size() - pos;
        if (pos < 0 || tail < 0 || tail > before.size() ||
            QStringView(input).mid(pos) != QStringView(before).right(tail)) {
            return input.size() <= before.size() ? Acceptable : Invalid;
        }
        const qsizetype tailStart = before.size() - tail;
        qsizetype head = 0;
        while (head < pos && head < tailStart && input.at(head) == before.at(head)) {
            ++head;
        }
        if (head == pos) {
            // Only deleted: a long text set by the program may shrink.
            return Acceptable;
        }
        qsizetype keep = limit - head - tail;
        if (keep > 0 && input.at(head + keep - 1).isHighSurrogate()) {
            --keep;
        }
        if (keep <= 0) {
            return Invalid;
        }
        // Qt takes a changed text as a new one: the box's undo history
        // starts again from the cut text.
        input = input.left(head + keep) + input.mid(pos);
        pos = static_cast<int>(head + keep);
        return Acceptable;
    }

private:
    SingleLineTextBox* box_;
};

SingleLineTextBox::SingleLineTextBox(QWidget* parent) : QLineEdit(parent) {
    // A validator, not QLineEdit's own maxLength: that one also cuts a text
    // set by the program.
    setValidator(new TypedLengthValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        text_ = text;
        emit Change();
    });
}

const QString& SingleLineTextBox::Text() const {
    return text_;
}

void SingleLineTextBox::SetText(const QString& text) {
    // Known before the box validates it, so a long text counts as no
    // lengthening.
    text_ = text;
    setText(text);
}

void SingleLineTextBox::SetMaxLength(int maxLength) {
    maxLength_ = maxLength;
}

void SingleLineTextBox::Move(double left, double top, double width, double height) {
    PlaceInTwips(this, left, top, width, height);
}

QTranslator* InstallQtTranslation(const QString& language) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + language,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace forms
