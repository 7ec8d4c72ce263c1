#pragma once

// The status window: the maximum, the counting unit and the report.

#include "platform/forms/form.h"

#include <functional>

namespace forms {
class CheckBox;
class Label;
class SingleLineTextBox;
} // namespace forms

class frmStatus : public forms::Form {
    Q_OBJECT

public:
    // `recount` brings the report up to date after the unit changes.
    explicit frmStatus(std::function<void()> recount);

    forms::Label* Label1;
    forms::SingleLineTextBox* txtMax;
    forms::Label* lblPrint;
    forms::Label* lblStatus;
    forms::Label* Label2;
    forms::CheckBox* chkByte;

protected:
    // Refuses the user's close command; the program's own unload goes ahead.
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    void chkByte_Click();
    // Widens the window when a line of the report is wider than the report
    // label, so no line wraps or drops out of view.
    void FitReport();

    int reportWidened_ = 0; // pixels added to the window's design width

    std::function<void()> recount_;
};
