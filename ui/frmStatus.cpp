#include "ui/frmStatus.h"

#include "platform/forms/twips.h"
#include "ui/fonts.h"

#include <utility>

frmStatus::frmStatus(std::function<void()> recount)
    : Label1(new forms::Label(Client())), txtMax(new forms::SingleLineTextBox(Client())),
      lblPrint(new forms::Label(Client())), lblStatus(new forms::Label(Client())),
      Label2(new forms::Label(Client())), chkByte(new forms::CheckBox(Client())),
      recount_(std::move(recount)) {
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("ステータス"));
    // A fixed tool window: thin title bar, close button only, not in the
    // task bar, no icon of its own. With no task bar entry to bring it back,
    // it must not stay minimised either.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    SetMinButton(false);
    setFont(ui::GothicFont(9));
    SetClientSize(2670, 2325, true);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->SetCaption(QStringLiteral("　最大文字数："));
    forms::PlaceInTwips(Label1, 60, 105, 1290, 165);

    txtMax->setObjectName(QStringLiteral("txtMax"));
    txtMax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtMax->SetMaxLength(5);
    txtMax->SetText(QStringLiteral("74"));
    txtMax->setTextMargins(0, 0, 0, 0);
    // Digits arrive half-width with no input method in between.
    txtMax->SetInputMethodEnabled(false);
    forms::PlaceInTwips(txtMax, 1305, 30, 645, 270);

    lblPrint->setObjectName(QStringLiteral("lblPrint"));
    lblPrint->SetCaption(QStringLiteral(" 文字"));
    forms::PlaceInTwips(lblPrint, 1950, 90, 645, 165);

    // The report's eight lines get the free room down to the rule below, so
    // a font with wider line spacing than the designed 12 pixels still fits.
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    forms::PlaceInTwips(lblStatus, 60, 390, 2550, 1950 - 390);

    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->SetBorder(true);
    forms::PlaceInTwips(Label2, 60, 1950, 2535, 75);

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
    lblPrint->SetCaption(chkByte->Value() == 1 ? QStringLiteral(" バイト")
                                               : QStringLiteral(" 文字"));
    recount_();
}
