#include "platform/forms/accessible.h"

#include "platform/forms/checkbox.h"
#include "platform/forms/label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace forms {
namespace {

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
        return ColorFromWord(static_cast<const Label*>(widget())->ForeColor());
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
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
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

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
}

} // namespace forms
