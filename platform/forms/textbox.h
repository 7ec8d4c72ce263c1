#pragma once

// Text boxes whose text has CR LF line breaks, the form the rest of the
// program counts and stores.

#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>
#include <QString>

namespace forms {

// A multi-line text box. Enter, Shift+Enter and pasted LF, CR or CR LF all
// become one line break; nothing else in the text is altered.
class TextBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextBox(QWidget* parent);

    // The whole text with CR LF line breaks. Kept until the document changes,
    // so reading it again is cheap.
    const QString& Text() const;
    // Replaces the whole text (one undo step) and raises Change, even when
    // the text stays the same.
    void SetText(const QString& text);

    // The selected text with CR LF line breaks, empty when nothing is selected.
    const QString& SelText() const;
    // Replaces the selection, or inserts at the caret when nothing is
    // selected, and leaves the caret after the new text.
    void SetSelText(const QString& text);

    // Key sequences the box leaves to the window's shortcuts even where it
    // would otherwise handle them itself (cut, copy, paste and the like).
    void SetWindowShortcuts(const QList<QKeySequence>& keys);

signals:
    void Change();
    // Shift: 1 Shift, 2 Ctrl, 4 Alt, added together.
    void KeyUp(int KeyCode, int Shift);
    // Button: 1 left, 2 right, 4 middle; X and Y in twips.
    void MouseMove(int Button, int Shift, double X, double Y);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QList<QKeySequence> windowShortcuts_;
    mutable QString text_;
    mutable bool textValid_ = false;
    mutable QString selText_;
    mutable bool selTextValid_ = false;
};

} // namespace forms
