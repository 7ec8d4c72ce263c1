#pragma once

#include <QLineEdit>
#include <QString>

namespace forms {

// A single-line text box that takes at most MaxLength characters by typing,
// pasting, dropping or an input method, but shows a longer text set by the
// program whole. Text inserted keeps as much of its beginning as fits within
// MaxLength with the rest of the box (a surrogate pair is never split); when
// nothing fits, as when typing into a full box, the edit does nothing.
// Deleting is always allowed, so a long text set by the program may shrink.
class SingleLineTextBox : public QLineEdit {
    Q_OBJECT

public:
    explicit SingleLineTextBox(QWidget* parent);

    const QString& Text() const;
    // Sets the text as the program does, with the caret before it: a text
    // wider than the box shows its start.
    void SetText(const QString& text);

    // At most this many characters (UTF-16 units) by typing or pasting; 0
    // means no limit.
    void SetMaxLength(int maxLength);
    int MaxLength() const { return maxLength_; }

    // Whether an input method may compose text in the box (on by default).
    // Off, the box tells the input method it takes no composed text and
    // drops whatever the input method sends it, so keys arrive as plain keys
    // even while a Japanese input method is active.
    void SetInputMethodEnabled(bool enabled);
    bool InputMethodEnabled() const { return inputMethodEnabled_; }

    // Where the character at `offset` is drawn in the box; empty past the
    // end of the text.
    QRect CharacterRect(int offset) const;

    // What the box tells an input method, which asks either way.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

signals:
    void Change();

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    friend class TypedLengthValidator;

    int maxLength_ = 0;
    bool inputMethodEnabled_ = true;
    // The text before the edit being validated.
    QString text_;
};

} // namespace forms
