#include "platform/forms/checkbox.h"

#include "platform/forms/accessible.h"

#include <QScopedValueRollback>

namespace forms {

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    InstallAccessibleInterfaces();
    setTristate(true);
    // Not QAbstractButton::clicked: an assistive technology's toggle
    // changes the value without a click.
    connect(this, &QCheckBox::stateChanged, this, [this] {
        if (!settingValue_) {
            emit Click();
        }
    });
}

int CheckBox::Value() const {
    switch (checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    case Qt::Unchecked:
        break;
    }
    return 0;
}

void CheckBox::SetValue(int value) {
    const QScopedValueRollback<bool> fromCode(settingValue_, true);
    switch (value) {
    case 0:
        setCheckState(Qt::Unchecked);
        break;
    case 1:
        setCheckState(Qt::Checked);
        break;
    case 2:
        setCheckState(Qt::PartiallyChecked);
        break;
    default:
        break;
    }
}

void CheckBox::nextCheckState() {
    // The grayed state is the program's to set, never a step of the user's.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace forms
