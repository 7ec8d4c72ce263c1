#include "platform/forms/accessible.h"

#include "platform/forms/checkbox.h"
#include "platform/forms/label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>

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

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
}

} // namespace forms
