#include "platform/forms/singlelinetextbox.h"

#include "platform/forms/accessible.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QValidator>
#include <utility>

namespace forms {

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
    InstallAccessibleInterfaces();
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
    // QLineEdit leaves the caret at the end, scrolled to show it.
    setCursorPosition(0);
}

QRect SingleLineTextBox::CharacterRect(int offset) const {
    const QString& text = QLineEdit::text();
    if (offset < 0 || offset >= text.size()) {
        return {};
    }
    // The caret's place, moved by the width of the text between it and the
    // character.
    const QFontMetrics metrics = fontMetrics();
    const int caret = cursorPosition();
    const int x = cursorRect().center().x() + metrics.horizontalAdvance(text.left(offset)) -
                  metrics.horizontalAdvance(text.left(caret));
    const int width = metrics.horizontalAdvance(text.mid(offset, 1));
    return {x, (height() - metrics.height()) / 2, width, metrics.height()};
}

void SingleLineTextBox::SetMaxLength(int maxLength) {
    maxLength_ = maxLength;
}

void SingleLineTextBox::SetInputMethodEnabled(bool enabled) {
    inputMethodEnabled_ = enabled;
    // The attribute alone is not enough: an input method asks the box
    // through ImEnabled, and QLineEdit sets the attribute again whenever its
    // echo mode or read-only state changes.
    setAttribute(Qt::WA_InputMethodEnabled, enabled);
    if (hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}

QVariant SingleLineTextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodQuery(query, QVariant());
}

QVariant SingleLineTextBox::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    if (query == Qt::ImEnabled && !inputMethodEnabled_) {
        return false;
    }
    return QLineEdit::inputMethodQuery(query, std::move(argument));
}

void SingleLineTextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (!inputMethodEnabled_) {
        event->ignore();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

} // namespace forms
