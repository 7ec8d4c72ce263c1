#include "ui/frmStatus.h"

#include "count/counts.h"
#include "platform/forms/checkbox.h"
#include "platform/forms/label.h"
#include "platform/forms/singlelinetextbox.h"
#include "platform/forms/twips.h"
#include "ui/fonts.h"

#include <algorithm>
#include <utility>

namespace {

// The window's design, in twips.
constexpr double kClientWidth = 2670;
constexpr double kClientHeight = 2325;
constexpr double kReportLeft = 60;
constexpr double kReportTop = 390;
constexpr double kReportWidth = 2550;
// The report's eight lines get the free room down to the rule below, so a
// font with wider line spacing than the designed 12 pixels still fits.
constexpr double kReportHeight = 1950 - 390;
constexpr double kRuleLeft = 60;
constexpr double kRuleTop = 1950;
constexpr double kRuleWidth = 2535;
constexpr double kRuleHeight = 75;

} // namespace

frmStatus::frmStatus(std::function<void()> recount)
    : Label1(new forms::Label(Client())), txtMax(new forms::SingleLineTextBox(Client())),
      lblPrint(new forms::Label(Client())), lblStatus(new forms::Label(Client())),
      Label2(new forms::Label(Client())), chkByte(new forms::CheckBox(Client())),
      recount_(std::move(recount)) {
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("ステータス"));
    SetFixedToolWindow();
    setFont(ui::GothicFont(9));
    SetClientSize(kClientWidth, kClientHeight, true);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->SetCaption(QStringLiteral("　最大文字数："));
    forms::PlaceInTwips(Label1, 60, 105, 1290, 165);

    txtMax->setObjectName(QStringLiteral("txtMax"));
    txtMax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtMax->SetMaxLength(5);
    txtMax->setTextMargins(0, 0, 0, 0);
    // Digits arrive half-width with no input method in between.
    txtMax->SetInputMethodEnabled(false);
    forms::PlaceInTwips(txtMax, 1305, 30, 645, 270);
    // A screen reader names the box after its caption.
    Label1->SetBuddy(txtMax);

    lblPrint->setObjectName(QStringLiteral("lblPrint"));
    lblPrint->SetCaption(QStringLiteral(" 文字"));
    forms::PlaceInTwips(lblPrint, 1950, 90, 645, 165);

    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    forms::PlaceInTwips(lblStatus, kReportLeft, kReportTop, kReportWidth, kReportHeight);
    connect(lblStatus, &forms::Label::CaptionChanged, this, &frmStatus::FitReport);

    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->SetBorder(true);
    forms::PlaceInTwips(Label2, kRuleLeft, kRuleTop, kRuleWidth, kRuleHeight);

    chkByte->setObjectName(QStringLiteral("chkByte"));
    chkByte->setText(QStringLiteral("バイト数で判別する"));
    forms::PlaceInTwips(chkByte, 540, 2070, 2055, 210);
    connect(chkByte, &forms::CheckBox::Click, this, &frmStatus::chkByte_Click);

    txtMax->setFocusPolicy(Qt::StrongFocus);
    chkByte->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(txtMax, chkByte);
    setFocusProxy(txtMax);
}

void frmStatus::Form_QueryUnload(int& Cancel, int UnloadMode) {
    if (UnloadMode == forms::kUnloadByUser) {
        Cancel = 1;
    }
}

void frmStatus::chkByte_Click() {
    lblPrint->SetCaption(count::UnitFromCheckBox(chkByte->Value()) == count::Unit::Bytes
                             ? QStringLiteral(" バイト")
                             : QStringLiteral(" 文字"));
    recount_();
}

void frmStatus::FitReport() {
    // The report is a table of several lines and must not wrap; the message
    // for a maximum that is not a number is one long line and wraps within
    // the design width as before.
    const bool table = lblStatus->Caption().contains(u'\n');
    const int design = forms::TwipsToPixelsX(this, kReportLeft + kReportWidth) -
                       forms::TwipsToPixelsX(this, kReportLeft);
    const int widened = table ? std::max(0, lblStatus->NaturalWidth() - design) : 0;
    if (widened == reportWidened_) {
        return;
    }
    reportWidened_ = widened;
    const double extra = forms::PixelsToTwipsX(this, widened);
    forms::PlaceInTwips(lblStatus, kReportLeft, kReportTop, kReportWidth + extra, kReportHeight);
    forms::PlaceInTwips(Label2, kRuleLeft, kRuleTop, kRuleWidth + extra, kRuleHeight);
    // Wider to the right: the left edge stays on the main window's edge.
    SetClientSize(kClientWidth + extra, kClientHeight, true);
}
