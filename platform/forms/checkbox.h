#pragma once

#include <QCheckBox>

namespace forms {

// A check box with three values: 0 clear, 1 ticked, 2 grayed. The user's
// click toggles between clear and ticked, and ticks a grayed box.
class CheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit CheckBox(QWidget* parent);

    int Value() const;
    // Sets the value without raising Click; values outside 0..2 are ignored.
    void SetValue(int value);

signals:
    // After every change of the value that SetValue did not make: a mouse
    // click, the space bar, or an assistive technology's press or toggle.
    void Click();

protected:
    void nextCheckState() override;

private:
    bool settingValue_ = false;
};

} // namespace forms
