#pragma once

// Text boxes whose text has CR LF line breaks, the form the rest of the
// program counts and stores.

#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTranslator>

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
    // Replaces the whole text (one undo step); raises Change if it differs.
    void SetText(const QString& text);

    // The selected text with CR LF line breaks, empty when nothing is selected.
    const QString& SelText() const;
    // Replaces the selection, or inserts at the caret when nothing is
    // selected, and leaves the caret after the new text.
    void SetSelText(const QString& text);

    // Places the box inside its form, in twips.
    void Move(double left, double top, double width, double height);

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
    void SetText(const QString& text);

    // At most this many characters (UTF-16 units) by typing or pasting; 0
    // means no limit.
    void SetMaxLength(int maxLength);
    int MaxLength() const { return maxLength_; }

    void Move(double left, double top, double width, double height);

signals:
    void Change();

private:
    friend class TypedLengthValidator;

    int maxLength_ = 0;
    // The text before the edit being validated.
    QString text_;
};

// Loads and installs Qt's own translation into `language` (such as "ja") of
// the texts Qt supplies itself: the text boxes' context menus and the like.
// Returns the installed translator, owned by the application (deleting it
// uninstalls it), or nullptr when Qt's translation files lack the language,
// which leaves those texts in English. Needs a QCoreApplication.
QTranslator* InstallQtTranslation(const QString& language);

// Shift state in the form KeyUp and MouseMove report it.
int ShiftState(Qt::KeyboardModifiers modifiers);

} // namespace forms
