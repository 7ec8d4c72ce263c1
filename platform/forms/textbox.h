#pragma once

// Text boxes whose text has CR LF line breaks, the form the rest of the
// program counts and stores.

#include "count/counts.h"
#include "model/text_model.h"

#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QDropEvent;

namespace forms {

// A document range [start, end), in positions of the box's document, where a
// line break is one position.
using TextRange = std::pair<int, int>;

// A multi-line text box. Enter, Shift+Enter and pasted LF, CR or CR LF all
// become one line break; nothing else in the text is altered.
class TextBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextBox(QWidget* parent);
    ~TextBox() override;

    // The whole text with CR LF line breaks, built afresh at every call.
    QString Text() const;
    // The length of Text(), without building it: the counting model keeps
    // the lengths up to date edit by edit, so asking costs the same for any
    // text.
    count::Counts Length() const;
    // Replaces the whole text (one undo step) and raises Change, even when
    // the text stays the same.
    void SetText(const QString& text);

    // The selected text with CR LF line breaks, empty when nothing is
    // selected. Built afresh at every call.
    QString SelText() const;
    // The length of SelText(), without building it: the cost grows with the
    // lines the selection starts and ends in, not with its length, and asking
    // again for the same selection of the same text costs nothing.
    count::Counts SelLength() const;
    // Replaces the selection, or inserts at the caret when nothing is
    // selected, and leaves the caret after the new text. Gives the length of
    // the new text as it now stands in the box (its line breaks counted as
    // CR LF), from the counts kept, without reading it again.
    count::Counts SetSelText(const QString& text);

    // Marks for a writer counting against a limit, in `unit`:
    // - with a limit, the text past it has a light red background, from the
    //   first character that takes the count beyond it (a surrogate pair or
    //   a line break is never split) to the end;
    // - in bytes, every character code page 932 cannot hold is underlined
    //   with a wavy red line, and every character whose bytes depend on the
    //   converter (two bytes here, '?' on Windows) with a dotted line; each
    //   tells what it becomes in a tooltip, and F8 or the context menu moves
    //   the selection to the next one of either kind.
    // The marks follow every change of the text and every scroll; they are
    // worked out for the part of the text on screen only, when the box is
    // drawn. A call with the limit and unit the box already has costs
    // nothing.
    void SetMarks(std::optional<std::int64_t> limit, count::Unit unit);
    // Where the light red background starts, none when there is none.
    std::optional<int> LimitMarkStart();
    // The characters with a wavy line, in order: each as drawn, with what combines
    // with it. Only those on screen are marked.
    const std::vector<TextRange>& UnheldMarks();
    // The same for the characters with a dotted line. A character that
    // combines with one code page 932 cannot hold has the wavy line alone.
    const std::vector<TextRange>& ConverterDependentMarks();
    // Selects the next marked character, of either kind, after the
    // selection, or from the start when there is none after it, and shows
    // it. False, and the selection unchanged, when the text holds none or
    // the box is not counting bytes. Costs the lines it reads, those the
    // search starts in and those found, whatever lies between them.
    bool SelectNextUnheld();
    // Marks are on from the start; off, the box shows and works out none
    // (to measure what they cost).
    void EnableMarks(bool enable);

    // Key sequences the box leaves to the window's shortcuts even where it
    // would otherwise handle them itself (cut, copy, paste and the like).
    void SetWindowShortcuts(const QList<QKeySequence>& keys);

    // What a drop of files brings: given the files' addresses in the order
    // dropped, their text to insert at the drop point (line breaks as any
    // paste may have them) as one edit, or none to refuse the drop, which
    // then changes nothing. Without it, or when a drop holds anything but
    // local files, the box takes the drop as Qt does: files as addresses.
    using FileDrop = std::function<std::optional<QString>(const QList<QUrl>& files)>;
    void SetFileDrop(FileDrop fileDrop);

signals:
    void Change();
    // Shift: 1 Shift, 2 Ctrl, 4 Alt, added together.
    void KeyUp(int KeyCode, int Shift);
    // Button: 1 left, 2 right, 4 middle; X and Y in twips. Raised for every
    // movement over the box, with or without a button held.
    void MouseMove(int Button, int Shift, double X, double Y);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The standard menu, whose Paste is enabled and pastes through the
    // program's clipboard, and the move to the next character code page 932
    // cannot hold.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // What the system clipboard holds is asked for and pasted through the
    // program's clipboard (Shift+Insert, the context menu), which never waits
    // long on a program that does not answer; a paste of nothing leaves the
    // selection. Drops and the X11 selection go to Qt.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // The selection as Qt hands it to the X11 selection (the text a middle
    // click pastes elsewhere) at every change of it, to drags and to the
    // clipboard: its text read only when asked for, or before an edit would
    // change it, and kept from then on; on the clipboard and in a drag it is
    // read at once. Plain text only.
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class SelectionData;
    class DocumentLines;
    // Reads the text of every selection handed out and not read yet that an
    // edit replacing [from, to) would change (inserting at `from` when they
    // are the same).
    void KeepSelections(int from, int to) const;
    // What a key press may replace, none when it edits nothing.
    std::optional<TextRange> EditedBy(QKeyEvent* event) const;
    // Follows a change of the document, and tells the counting model what
    // changed unless an Insert is under way, which tells it itself.
    void Document_ContentsChange(int from, int removed, int added);
    void KeepLongLineGlyphs(int from, int added);
    // Tells the counting model that the `removed` positions from `from` on
    // were replaced: by `given` as inserted, when the caller knows it, or by
    // what the document holds there now. A model whose counts then differ
    // from the document's counts the whole text afresh.
    void Recount(int from, int removed, std::optional<QStringView> given);
    // Replaces the cursor's selection with `text`, and tells the counting
    // model so with the text as given, without reading it back.
    void Insert(QTextCursor& cursor, const QString& text);

    // The blocks on screen, and the pixels of the text across the viewport.
    struct MarksWindow {
        int first = -1;
        int last = -1;
        int left = 0;
        int right = 0;
    };
    // The blocks on screen, and in `tops` where each starts in the viewport.
    MarksWindow VisibleWindow(std::vector<qreal>& tops) const;
    // Works the marks out again when the text, the limit, the unit or the
    // part on screen has changed since they last were. Called when the box
    // is drawn, after Qt has scrolled to where an edit leaves the caret: at
    // the edit itself it would lay out lines that are never shown. Marks
    // that moved are drawn again, but for those within `painting`, the part
    // being drawn now.
    // The marks drawn moved on screen with the text.
    void MoveMarks(const QPoint& by);
    void UpdateMarks(const QRegion& painting = QRegion());
    // The window the box is in, whose repaints bring the marks up to date
    // first.
    void WatchWindow();
    std::optional<int> FindLimitStart() const;
    // Finds what code page 932 cannot hold and what depends on the converter
    // on the lines on screen, and where the marks of those lines go in the
    // viewport.
    void PlaceMarks(const MarksWindow& window, const std::vector<qreal>& tops,
                    std::vector<QRect>& past, std::vector<QRect>& waves, std::vector<QRect>& dots);
    // Has the line the limit falls in keep its glyphs, and the line it fell
    // in before let go of them.
    void KeepLimitLineGlyphs(const QTextBlock& block);
    // The same for the line the caret is in and the lines next to it.
    void KeepCaretLineGlyphs();
    // Lets a line that is neither long, nor the limit's, nor the caret's or
    // next to it drop its glyphs once drawn, as Qt has it.
    void ReleaseGlyphs(int line);
    // The position between characters nearest a point of the viewport, none
    // below the text.
    std::optional<int> PositionAt(const QPoint& point) const;
    // The marked character at a point of the viewport, if any, and whether
    // it is one whose bytes depend on the converter.
    struct Mark {
        TextRange range;
        bool dependent = false;
    };
    std::optional<Mark> MarkAt(const QPoint& point) const;

    // A drop of local files onto the viewport, taken through fileDrop_:
    // false when it is not one and goes to Qt.
    bool DropFiles(QDropEvent* event);

    QList<QKeySequence> windowShortcuts_;
    FileDrop fileDrop_;
    // The drag over the box brings local files only, and fileDrop_ takes
    // them.
    bool draggingFiles_ = false;
    // The selections handed out, while Qt keeps them (the X11 selection, a
    // drag, the clipboard).
    mutable std::vector<QPointer<QMimeData>> selections_;
    // The left button went down in the selection, where moving it drags the
    // selection; and a movement is being handed to Qt, which may start the
    // drag.
    bool mayDrag_ = false;
    bool dragging_ = false;
    // The counts of the text, line by line, read from the document's blocks.
    std::unique_ptr<DocumentLines> lines_;
    model::TextModel model_;
    // Counts the document's changes.
    std::uint64_t revision_ = 0;
    // While Insert inserts, the document's changes reach the model through
    // Insert alone, and Change waits for the model: what the document
    // reported (the text changed, and how many times it said so) is kept
    // here meanwhile.
    struct Held {
        bool on = false;
        bool edited = false;
        int changes = 0;
    };
    Held held_;
    // SelLength() of the selection [start, end) of revision `revision`.
    struct SelectionLength {
        int start = 0;
        int end = 0;
        std::uint64_t revision = 0;
        count::Counts length;
    };
    mutable SelectionLength selLength_;

    bool marksEnabled_ = true;
    std::optional<std::int64_t> limit_;
    count::Unit unit_ = count::Unit::Characters;
    // What the marks were worked out for: the text, the limit, the unit and
    // the view (scrolled to, and its size), each cheap to ask for again.
    struct MarksState {
        std::uint64_t revision = 0;
        std::optional<std::int64_t> limit;
        count::Unit unit = count::Unit::Characters;
        int scrollX = 0;
        int scrollY = 0;
        QSize view;
        friend bool operator==(const MarksState&, const MarksState&) = default;
    };
    std::optional<MarksState> marksState_;
    QPointer<QWidget> watchedWindow_;
    // Counts the font's changes, which move every mark kept with a line.
    int fontGeneration_ = 0;
    std::optional<int> limitStart_;
    // The number of the line that keeps its glyphs for the limit; -1: none.
    int limitLine_ = -1;
    // The same for the caret.
    int caretLine_ = -1;
    std::vector<TextRange> unheld_;
    std::vector<TextRange> dependent_;
    // Where the background past the limit goes, a rectangle for each line on
    // screen; where the wavy and the dotted lines go, characters side by side
    // under one.
    std::vector<QRect> past_;
    std::vector<QRect> waves_;
    std::vector<QRect> dots_;
};

// The tooltip of a character code page 932 cannot hold, given as drawn (with
// what combines with it): the character, the code points that become '?'
// and how many bytes they take. Of a character of more than 32 code points,
// the first 32 are shown and listed, with how many more there are.
QString UnheldToolTip(const QString& character);

// The tooltip of a character whose bytes depend on the converter
// (platform::IsConverterDependent): its bytes here and on Windows, and the
// twin that keeps its bytes on both.
QString ConverterDependentToolTip(QChar character);

// The colour of the dotted line under such a character.
inline constexpr QRgb kDottedLineColor = qRgb(0xE0, 0x60, 0x00);

} // namespace forms
