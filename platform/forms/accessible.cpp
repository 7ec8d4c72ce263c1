#include "platform/forms/accessible.h"

#include "platform/forms/checkbox.h"
#include "platform/forms/label.h"
#include "platform/forms/singlelinetextbox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace forms {
namespace {

// The attributes of a text of `length` units, all alike (none) from start to
// end: one run holds every offset; past the end there is none.
QString WholeRun(int offset, int length, int* startOffset, int* endOffset) {
    if (offset < 0 || offset > length) {
        *startOffset = -1;
        *endOffset = -1;
    } else {
        *startOffset = 0;
        *endOffset = length;
    }
    return {};
}

// Where the item of `type` (a character, a word, a sentence) around
// `offset` starts and ends in `text`; at the end of the text, the last item.
std::pair<int, int> ItemAround(const QString& text, int offset,
                               QTextBoundaryFinder::BoundaryType type) {
    const int length = static_cast<int>(text.size());
    if (length == 0) {
        return {0, 0};
    }
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(std::min(offset, length - 1) + 1);
    const int start = std::max(0, static_cast<int>(finder.toPreviousBoundary()));
    finder.setPosition(start);
    const int end = static_cast<int>(finder.toNextBoundary());
    return {start, end < 0 ? length : end};
}

// Where the line around `offset` starts and ends in `text`: after the line
// feed before it, up to and with the line feed after it. At the end of a
// text that ends with a line feed, the empty line after it.
std::pair<int, int> LineAround(const QString& text, int offset) {
    const int start = offset == 0 ? 0 : static_cast<int>(text.lastIndexOf(u'\n', offset - 1)) + 1;
    const int feed = static_cast<int>(text.indexOf(u'\n', offset));
    return {start, feed < 0 ? static_cast<int>(text.size()) : feed + 1};
}

// The item of a text that a reader asks for: at `offset` (where = 0), the
// one before it (-1) or the one after it (1). Offset -2 is the caret at
// `cursor`, -1 the end. Qt's own answer loops for ever when asked for the
// word at the end of a text; here every offset up to the end has its item,
// and the line there is the last line, whole. On no item, the offsets are -1.
QString TextItem(const QString& text, int cursor, int where, int offset,
                 QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) {
    const int length = static_cast<int>(text.size());
    if (offset == -2) {
        offset = cursor;
    } else if (offset == -1) {
        offset = length;
    }
    *startOffset = -1;
    *endOffset = -1;
    if (offset < 0 || offset > length) {
        return {};
    }
    std::function<std::pair<int, int>(int)> around;
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        if (where == 0 && offset == length) {
            // No character after the caret at the end.
            *startOffset = length;
            *endOffset = length;
            return {};
        }
        around = [&text](int at) { return ItemAround(text, at, QTextBoundaryFinder::Grapheme); };
        break;
    case QAccessible::WordBoundary:
        around = [&text](int at) { return ItemAround(text, at, QTextBoundaryFinder::Word); };
        break;
    case QAccessible::SentenceBoundary:
        around = [&text](int at) { return ItemAround(text, at, QTextBoundaryFinder::Sentence); };
        break;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        around = [&text](int at) { return LineAround(text, at); };
        break;
    case QAccessible::NoBoundary:
        around = [length](int) { return std::pair{0, length}; };
        break;
    }
    if (!around) {
        return {};
    }
    auto [start, end] = around(offset);
    if (boundaryType == QAccessible::CharBoundary && offset == length) {
        // Before the (empty) character at the end: the last one.
        start = end = length;
    }
    if (where < 0) {
        if (start == 0 || boundaryType == QAccessible::NoBoundary) {
            return {};
        }
        std::tie(start, end) = around(start - 1);
    } else if (where > 0) {
        if (end >= length || boundaryType == QAccessible::NoBoundary) {
            return {};
        }
        std::tie(start, end) = around(end);
    }
    *startOffset = start;
    *endOffset = end;
    return text.mid(start, end - start);
}

// A label reads as static text, with its caption as both its name and its
// text. Positions in the text are UTF-16 units of the caption.
class LabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccessible(Label* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return Caption();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = Caption().contains(u'\n');
        return state;
    }

    QColor foregroundColor() const override {
        return static_cast<const Label*>(widget())->DrawnColor();
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        QWidget* buddy = static_cast<const Label*>(widget())->Buddy();
        if ((match & QAccessible::Labelled) && buddy != nullptr) {
            found.append({QAccessible::queryAccessibleInterface(buddy), QAccessible::Labelled});
        }
        return found;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // Static text has no selection and no caret.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}

    QString text(int startOffset, int endOffset) const override {
        return Caption().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Caption().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return TextItem(Caption(), 0, 0, offset, boundaryType, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        return TextItem(Caption(), 0, -1, offset, boundaryType, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        return TextItem(Caption(), 0, 1, offset, boundaryType, startOffset, endOffset);
    }

    // One run without attributes over the whole caption: a reader speaks
    // each run it is given, and runs of one character each cut its reading
    // short.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        return WholeRun(offset, characterCount(), startOffset, endOffset);
    }

private:
    const QString& Caption() const { return static_cast<const Label*>(widget())->Caption(); }
};

// A check box whose toggle action does what the user's click does: a
// grayed box becomes ticked, and the box raises Click.
class CheckBoxAccessible : public QAccessibleWidget {
public:
    explicit CheckBoxAccessible(CheckBox* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            QString name = Box()->text();
            // "&&" is a plain ampersand; a single '&' marks the access key.
            name.replace(QLatin1String("&&"), QStringLiteral("\x01"));
            name.remove(u'&');
            name.replace(u'\x01', u'&');
            return name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Box()->Value() == 1;
        state.checkStateMixed = Box()->Value() == 2;
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (actionName == toggleAction()) {
            if (Box()->isEnabled()) {
                Box()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == toggleAction()) {
            return {QStringLiteral("Space")};
        }
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    CheckBox* Box() const { return static_cast<CheckBox*>(widget()); }
};

// The maximum box and boxes like it: an editable single line of text, named
// after the label that is its caption. A reader asking for the line, the
// word or the character at any offset, the caret at the end included, gets
// them from the whole value.
class SingleLineTextBoxAccessible : public QAccessibleWidget,
                                    public QAccessibleTextInterface,
                                    public QAccessibleEditableTextInterface {
public:
    explicit SingleLineTextBoxAccessible(SingleLineTextBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return Box()->text();
        }
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const Label* label = Caption()) {
                return NameFromCaption(label->Caption());
            }
        }
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) {
            Box()->setText(text);
            return;
        }
        QAccessibleWidget::setText(t, text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !Box()->isReadOnly();
        state.readOnly = Box()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        if (match & QAccessible::Label) {
            if (Label* label = Caption()) {
                found.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
            }
        }
        return found;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (t == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // The text.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
        if (selectionIndex == 0 && Box()->hasSelectedText()) {
            *startOffset = Box()->selectionStart();
            *endOffset = Box()->selectionEnd();
        }
    }
    int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            Box()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            Box()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    int cursorPosition() const override { return Box()->cursorPosition(); }
    void setCursorPosition(int position) override { Box()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        return Box()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Box()->text().size()); }
    QRect characterRect(int offset) const override {
        const QRect rect = Box()->CharacterRect(offset);
        return rect.isEmpty() ? rect : QRect(Box()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Box()->mapFromGlobal(point);
        return Box()->rect().contains(local) ? Box()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        Box()->setCursorPosition(endIndex);
        Box()->setCursorPosition(startIndex);
    }
    // One run without attributes over the whole value, which a reader then
    // speaks whole.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        return WholeRun(offset, characterCount(), startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return TextItem(Box()->text(), Box()->cursorPosition(), 0, offset, boundaryType,
                        startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        return TextItem(Box()->text(), Box()->cursorPosition(), -1, offset, boundaryType,
                        startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        return TextItem(Box()->text(), Box()->cursorPosition(), 1, offset, boundaryType,
                        startOffset, endOffset);
    }

    // Editing sets the whole text, as the program does: the limit on typing
    // does not apply.
    void deleteText(int startOffset, int endOffset) override {
        Box()->setText(Box()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override {
        Box()->setText(Box()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        Box()->setText(Box()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    SingleLineTextBox* Box() const { return static_cast<SingleLineTextBox*>(widget()); }

    // The label beside the box that is its caption, if any.
    Label* Caption() const {
        QWidget* parent = widget()->parentWidget();
        if (parent == nullptr) {
            return nullptr;
        }
        for (Label* label : parent->findChildren<Label*>(Qt::FindDirectChildrenOnly)) {
            if (label->Buddy() == widget()) {
                return label;
            }
        }
        return nullptr;
    }
};

// The text of a plain text box around its caret and selection as it was
// before the edit being reported, so that the events of a removal can carry
// what was removed: Qt reports them only once the document has changed. Taken
// while assistive technology listens, whenever the caret or the selection
// moves, and brought up to date by each change reported.
class RemovedText : public QObject {
public:
    // Text kept on either side of the selection or caret: more than a word
    // that Ctrl+BackSpace or Ctrl+Delete takes.
    static constexpr int kAround = 256;
    // The longest selection kept.
    static constexpr int kSelection = 4096;

    explicit RemovedText(QPlainTextEdit* box) : QObject(box), box_(box) {
        setObjectName(QStringLiteral("removedText"));
        connect(box, &QPlainTextEdit::cursorPositionChanged, this, &RemovedText::Take);
        connect(box, &QPlainTextEdit::selectionChanged, this, &RemovedText::Take);
        Take();
    }

    // What [position, position + length) held before the change that put
    // `inserted` there, if it was kept: the kept text with the change made
    // must be what the box holds now.
    std::optional<QString> Removed(int position, qsizetype length, const QString& inserted) {
        if (!valid_ || position < start_ || position + length > start_ + text_.size()) {
            valid_ = false;
            return std::nullopt;
        }
        QString changed = text_;
        changed.replace(position - start_, length, inserted);
        if (DocumentText(start_, start_ + static_cast<int>(changed.size())) != changed) {
            valid_ = false;
            return std::nullopt;
        }
        QString removed = text_.mid(position - start_, length);
        text_ = std::move(changed);
        return removed;
    }

private:
    void Take() {
        valid_ = false;
        if (!QAccessible::isActive()) {
            return;
        }
        const QTextCursor cursor = box_->textCursor();
        if (cursor.selectionEnd() - cursor.selectionStart() > kSelection) {
            return;
        }
        start_ = std::max(0, cursor.selectionStart() - kAround);
        text_ = DocumentText(start_, cursor.selectionEnd() + kAround);
        valid_ = true;
    }

    // The text [start, end) of the document, as far as it goes, with Qt's
    // paragraph separators for line breaks, as the events give it.
    QString DocumentText(int start, int end) const {
        const int last = box_->document()->characterCount() - 1;
        QTextCursor cursor(box_->document());
        cursor.setPosition(std::min(start, last));
        cursor.setPosition(std::min(end, last), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    }

    QPlainTextEdit* box_;
    bool valid_ = false;
    int start_ = 0;
    QString text_;
};

QAccessible::UpdateHandler previousUpdateHandler = nullptr;

void UpdateWithRemovedText(QAccessibleEvent* event);

// Passes an event on to whatever would have had it without this layer.
void PassOn(QAccessibleEvent* event) {
    if (previousUpdateHandler != nullptr) {
        previousUpdateHandler(event);
        return;
    }
    // Qt's own delivery, to the platform's assistive technology.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&UpdateWithRemovedText);
}

void UpdateWithRemovedText(QAccessibleEvent* event) {
    const QAccessible::Event type = event->type();
    if (type != QAccessible::TextRemoved && type != QAccessible::TextUpdated) {
        PassOn(event);
        return;
    }
    QObject* object = event->object();
    RemovedText* kept = object == nullptr
                            ? nullptr
                            : object->findChild<RemovedText*>(QStringLiteral("removedText"),
                                                              Qt::FindDirectChildrenOnly);
    if (kept == nullptr) {
        PassOn(event);
        return;
    }
    if (type == QAccessible::TextRemoved) {
        const auto* removal = static_cast<QAccessibleTextRemoveEvent*>(event);
        const auto removed =
            kept->Removed(removal->changePosition(), removal->textRemoved().size(), QString());
        if (!removed) {
            PassOn(event);
            return;
        }
        QAccessibleTextRemoveEvent told(object, removal->changePosition(), *removed);
        told.setCursorPosition(removal->cursorPosition());
        PassOn(&told);
        return;
    }
    const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
    const auto removed = kept->Removed(update->changePosition(), update->textRemoved().size(),
                                       update->textInserted());
    if (!removed) {
        PassOn(event);
        return;
    }
    QAccessibleTextUpdateEvent told(object, update->changePosition(), *removed,
                                    update->textInserted());
    told.setCursorPosition(update->cursorPosition());
    PassOn(&told);
}

// What a label announces. Screen readers present a notification as it
// shows, wherever the keyboard focus is; the changes of a label that does not
// have the focus (a report beside the text being typed) they pass over, and
// Qt has no event of its own for an announcement. Its parent is the label,
// which does not list it among its children: it is no part of the window a
// reader reviews.
class AnnouncementAccessible : public QAccessibleInterface {
public:
    explicit AnnouncementAccessible(QObject* announcement) : announcement_(announcement) {}

    void SetText(const QString& text) { text_ = text; }

    bool isValid() const override { return !announcement_.isNull(); }
    QObject* object() const override { return announcement_; }
    QWindow* window() const override {
        return Owner() != nullptr ? Owner()->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return Owner() != nullptr ? QAccessible::queryAccessibleInterface(Owner()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? text_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        QAccessibleInterface* label = parent();
        return label != nullptr ? label->rect() : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    QWidget* Owner() const {
        return announcement_.isNull() ? nullptr : qobject_cast<QWidget*>(announcement_->parent());
    }

    QPointer<QObject> announcement_;
    QString text_;
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("forms::Label")) {
        return new LabelAccessible(static_cast<Label*>(object));
    }
    if (className == QLatin1String("forms::SingleLineTextBox")) {
        return new SingleLineTextBoxAccessible(static_cast<SingleLineTextBox*>(object));
    }
    if (className == QLatin1String("forms::CheckBox")) {
        return new CheckBoxAccessible(static_cast<CheckBox*>(object));
    }
    return nullptr;
}

} // namespace

QObject* CreateAnnouncement(Label* label) {
    auto* announcement = new QObject(label);
    announcement->setObjectName(QStringLiteral("announcement"));
    // Registered by hand: Qt's accessibility then drops it with the object.
    QAccessible::registerAccessibleInterface(new AnnouncementAccessible(announcement));
    return announcement;
}

void ShowAnnouncement(QObject* announcement, const QString& text) {
    auto* accessible =
        static_cast<AnnouncementAccessible*>(QAccessible::queryAccessibleInterface(announcement));
    accessible->SetText(text);
    QAccessibleEvent event(accessible, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

void ReportRemovedText(QPlainTextEdit* box) {
    static const bool installed = [] {
        previousUpdateHandler = QAccessible::installUpdateHandler(&UpdateWithRemovedText);
        return true;
    }();
    (void)installed;
    new RemovedText(box);
}

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
}

} // namespace forms
