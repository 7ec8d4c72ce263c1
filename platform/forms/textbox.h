#pragma once

// Text boxes whose text has CR LF line breaks, the form the rest of the
// program counts and stores.

#include "platform/text/linecounts.h"

#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <cstdint>
#include <optional>

namespace forms {

// A length in both of the program's units.
struct TextLength {
    std::int64_t units = 0; // UTF-16 code units
    std::int64_t bytes = 0; // bytes once encoded in code page 932
    friend bool operator==(const TextLength&, const TextLength&) = default;
};

// A multi-line text box. Enter, Shift+Enter and pasted LF, CR or CR LF all
// become one line break; nothing else in the text is altered.
class TextBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextBox(QWidget* parent);

    // The whole text with CR LF line breaks, built afresh at every call.
    QString Text() const;
    // The length of Text(), without building it: the lengths are kept up to
    // date edit by edit, so asking costs the same for any text.
    TextLength Length() const;
    // Replaces the whole text (one undo step) and raises Change, even when
    // the text stays the same.
    void SetText(const QString& text);

    // The selected text with CR LF line breaks, empty when nothing is
    // selected. Built afresh at every call.
    QString SelText() const;
    // The length of SelText(), without building it: the cost grows with the
    // lines the selection starts and ends in, not with its length, and asking
    // again for the same selection of the same text costs nothing.
    TextLength SelLength() const;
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
    // Button: 1 left, 2 right, 4 middle; X and Y in twips. Raised for every
    // movement over the box, with or without a button held.
    void MouseMove(int Button, int Shift, double X, double Y);

protected:
    bool event(QEvent* event) override;
    // The selection as Qt hands it to the X11 selection (the text a middle
    // click pastes elsewhere) at every change of it, to drags and to the
    // clipboard: its text read only when asked for, except on the clipboard,
    // where it is read at once and kept. Plain text only.
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Document_ContentsChange(int from, int removed, int added);
    // Measures the lines [first, last) after Insert put inserting_ there;
    // false when they hold something else.
    bool MeasureInsertion(std::size_t first, std::size_t last, int start, int end);
    // Replaces the cursor's selection with `text`.
    void Insert(QTextCursor& cursor, const QString& text);

    QList<QKeySequence> windowShortcuts_;
    // Bytes of every line's text (a line break not included).
    platform::LineCounts lineBytes_;
    // Counts the document's changes.
    std::uint64_t revision_ = 0;
    // The text Insert is inserting, and where.
    struct Insertion {
        QStringView text;
        int position = 0;
    };
    std::optional<Insertion> inserting_;
    // SelLength() of the selection [start, end) of revision `revision`.
    struct SelectionLength {
        int start = 0;
        int end = 0;
        std::uint64_t revision = 0;
        TextLength length;
    };
    mutable SelectionLength selLength_;
};

} // namespace forms
