#include "ui/frmMain.h"

#include "count/report.h"
#include "platform/forms/application.h"
#include "platform/forms/checkbox.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/label.h"
#include "platform/forms/singlelinetextbox.h"
#include "platform/forms/textbox.h"
#include "platform/forms/twips.h"
#include "platform/program.h"
#include "platform/qtext.h"
#include "platform/text/convert.h"
#include "resources/window_icon.h"
#include "settings/operationini.h"
#include "ui/dropped_files.h"
#include "ui/fonts.h"
#include "varnoku/version.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <memory>

namespace {

QAction* AddCommand(QMenu* menu, const char* name, const QString& caption,
                    const QKeySequence& key) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    return action;
}

// The report's tooltip: how its unit counts.
QString UnitToolTip(bool bytes) {
    if (bytes) {
        return QStringLiteral("バイト数の数え方：\n"
                              "・シフトJIS（コードページ 932）に変換したときのバイト数です。\n"
                              "・半角カナと ASCII 文字は 1、全角の文字は 2 と数えます。\n"
                              "・シフトJISにない文字は「?」になるため 1 と数えます。\n"
                              "・改行は 2 と数えます。");
    }
    return QStringLiteral("文字数の数え方：\n"
                          "・UTF-16 の単位で数えます。絵文字や「𠮷」は 2 と数えます。\n"
                          "・改行は 2 と数えます。");
}

// A text read from the clipboard this long leaves enough freed memory behind
// to be worth giving back to the system.
constexpr qsizetype kLongText = qsizetype{1} << 20;

// What a screen reader is told with the report when the report turns red or
// black, or comes back after the message.
const QString kOverMaximum = QStringLiteral("最大文字数を超えています。");
const QString kWithinMaximum = QStringLiteral("最大文字数以内です。");

QAction* AddSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

} // namespace

frmMain::frmMain()
    : txtInput(new forms::TextBox(Client())),
      status_([this] { return std::make_unique<frmStatus>([this] { pStatus(); }); }),
      details_([this] {
          auto details = std::make_unique<frmDetails>(txtInput);
          connect(details.get(), &frmDetails::ShownChanged, mnuViewDetails, &QAction::setChecked);
          connect(details.get(), &frmDetails::Resized, this, &frmMain::PlaceDetails);
          details->SetCompanionOf(*this);
          // F9 hides it again from the window itself.
          details->addAction(mnuViewDetails);
          return details;
      }) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(varnoku::kProductName));
    // Compiled in: a PNG would have Qt look through its image format
    // plugins first, a millisecond and more of the start-up.
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(QImage(varnoku::kWindowIcon16)));
    icon.addPixmap(QPixmap::fromImage(QImage(varnoku::kWindowIcon32)));
    setWindowIcon(icon);

    CreateMenus();

    txtInput->setObjectName(QStringLiteral("txtInput"));
    // What a screen reader calls the box, which has no caption.
    txtInput->setAccessibleName(QStringLiteral("本文"));
    txtInput->setFont(ui::GothicFont(11.25));
    forms::PlaceInTwips(txtInput, 0, 525, 5985, 2985);
    connect(txtInput, &forms::TextBox::Change, this, &frmMain::txtInput_Change);
    connect(txtInput, &forms::TextBox::KeyUp, this, &frmMain::txtInput_KeyUp);
    connect(txtInput, &forms::TextBox::MouseMove, this, &frmMain::txtInput_MouseMove);
    txtInput->SetFileDrop([this](const QList<QUrl>& files) { return txtInput_FileDrop(files); });
    setFocusProxy(txtInput);

    SetClientSize(8565, 6885, false);
}

frmMain::~frmMain() {
    // The text box outlives this part of the window while Qt tears it down.
    disconnect(txtInput, nullptr, this, nullptr);
}

void frmMain::CreateMenus() {
    mnuFile = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->menuAction()->setObjectName(QStringLiteral("mnuFile"));
    mnuFileNew = AddCommand(mnuFile, "mnuFileNew", QStringLiteral("新規作成(&O)"),
                            QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFileBer = AddSeparator(mnuFile, "mnuFileBer");
    mnuFileExit = AddCommand(mnuFile, "mnuFileExit", QStringLiteral("終了(&X)"), QKeySequence());

    mnuEdita = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    mnuEdita->setObjectName(QStringLiteral("mnuEdita"));
    mnuEdita->menuAction()->setObjectName(QStringLiteral("mnuEdita"));
    mnuEditCut = AddCommand(mnuEdita, "mnuEditCut", QStringLiteral("切り取り(&X)"),
                            QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEditCopy = AddCommand(mnuEdita, "mnuEditCopy", QStringLiteral("コピー(&C)"),
                             QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditOver = AddCommand(mnuEdita, "mnuEditOver", QStringLiteral("張り付け(&V)"),
                             QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuEditBer1 = AddSeparator(mnuEdita, "mnuEditBer1");
    mnuEditCutAll = AddCommand(mnuEdita, "mnuEditCutAll", QStringLiteral("全体を切り取り(&W)"),
                               QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuEditCopyAll = AddCommand(mnuEdita, "mnuEditCopyAll", QStringLiteral("全体をコピー(&E)"),
                                QKeySequence(Qt::CTRL | Qt::Key_E));

    mnuView = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuView->menuAction()->setObjectName(QStringLiteral("mnuView"));
    mnuViewDetails =
        AddCommand(mnuView, "mnuViewDetails", QStringLiteral("詳細(&D)"), QKeySequence(Qt::Key_F9));
    mnuViewDetails->setCheckable(true);

    mnuHelp = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->menuAction()->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpAbout =
        AddCommand(mnuHelp, "mnuHelpAbout", QStringLiteral("バージョン情報(&A)"), QKeySequence());

    connect(mnuFileNew, &QAction::triggered, this, &frmMain::mnuFileNew_Click);
    connect(mnuFileExit, &QAction::triggered, this, &frmMain::mnuFileExit_Click);
    connect(mnuEditCut, &QAction::triggered, this, &frmMain::mnuEditCut_Click);
    connect(mnuEditCopy, &QAction::triggered, this, &frmMain::mnuEditCopy_Click);
    connect(mnuEditOver, &QAction::triggered, this, &frmMain::mnuEditOver_Click);
    connect(mnuEditCutAll, &QAction::triggered, this, &frmMain::mnuEditCutAll_Click);
    connect(mnuEditCopyAll, &QAction::triggered, this, &frmMain::mnuEditCopyAll_Click);
    connect(mnuViewDetails, &QAction::triggered, this, &frmMain::mnuViewDetails_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);

    // The text box would otherwise keep Ctrl+X, Ctrl+C, Ctrl+V (and Ctrl+E,
    // end of line on X11) for its own commands, which behave differently.
    QList<QKeySequence> keys;
    for (const QAction* action :
         {mnuFileNew, mnuEditCut, mnuEditCopy, mnuEditOver, mnuEditCutAll, mnuEditCopyAll}) {
        keys.append(action->shortcut());
    }
    txtInput->SetWindowShortcuts(keys);
}

void frmMain::Form_Load() {
    frmStatus& status = *status_;
    status.txtMax->SetText(Operationini::ReadIni(QStringLiteral("Moji"), QStringLiteral("Max"),
                                                 QStringLiteral("256")));
    status.chkByte->SetValue(platform::UnitFromSetting(platform::View(Operationini::ReadIni(
        QStringLiteral("Moji"), QStringLiteral("Byte"), QStringLiteral("0")))));
    status.lblPrint->SetCaption(count::UnitFromCheckBox(status.chkByte->Value()) ==
                                        count::Unit::Bytes
                                    ? QStringLiteral("バイト")
                                    : QStringLiteral("文字"));
    status.SetCompanionOf(*this);
    status.Show();

    // No entry in the settings file reads as none (a value holds no line break).
    const QString details = Operationini::ReadIni(QStringLiteral("Details"), QStringLiteral("Show"),
                                                  QStringLiteral("\n"));
    detailsKept_ = details != QStringLiteral("\n");
    if (details == QStringLiteral("1")) {
        // Once the main window is shown too, without taking the focus from
        // it: a window manager may keep a tool window mapped before any main
        // window of its program minimised for good (KWin does).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (IsLoaded()) {
                    details_->SetShown(true);
                    PlaceDetails();
                }
            },
            Qt::QueuedConnection);
    }
}

void frmMain::Form_Resize() {
    forms::PlaceInTwips(txtInput, 0, 0, ScaleWidth(), ScaleHeight());
    frmStatus& status = *status_;
    // Top edges level, the status window's left edge on the main window's
    // right edge.
    status.Move(Left() + Width(), Top());
    PlaceDetails();
}

void frmMain::PlaceDetails() {
    if (!details_.IsLoaded() || !status_.IsLoaded()) {
        return;
    }
    frmStatus& status = *status_;
    // The status window's outer frame is as tall as the window system has it.
    const double statusHeight = forms::PixelsToTwipsY(&status, status.frameGeometry().height());
    details_->Move(Left() + Width(), status.Top() + statusHeight);
}

void frmMain::Form_Unload(int&) {
    frmStatus& status = *status_;
    // All in one replacement of the file, so a kill cannot keep one without the other.
    QList<Operationini::IniEntry> entries{
        {QStringLiteral("Moji"), QStringLiteral("Max"), status.txtMax->Text()},
        {QStringLiteral("Moji"), QStringLiteral("Byte"), QString::number(status.chkByte->Value())}};
    // A user who never opened the details window keeps the file as it was.
    if (detailsKept_ || details_.IsLoaded()) {
        const bool shown = details_.IsLoaded() && details_->Shown();
        entries.append({QStringLiteral("Details"), QStringLiteral("Show"),
                        shown ? QStringLiteral("1") : QStringLiteral("0")});
    }
    Operationini::WriteIniEntries(entries);
    status.Unload();
    if (details_.IsLoaded()) {
        details_->Unload();
    }
}

frmMain::RecountInputs frmMain::CurrentInputs() {
    frmStatus& status = *status_;
    return {status.txtMax->Text(), status.chkByte->Value(), txtInput->Length(),
            txtInput->SelLength(), forms::Clipboard::Generation()};
}

bool frmMain::ReportIsCurrent() {
    if (!reported_ || clipboardRequested_) {
        return false;
    }
    const RecountInputs now = CurrentInputs();
    // A clipboard text whose figures are not in yet is asked for by a
    // recount.
    return now == *reported_ && clipboard_ && clipboard_->generation == now.clipboardGeneration;
}

void frmMain::pStatus() {
    const count::Counts clipboardCounts = ClipboardCounts();
    RecountInputs inputs = CurrentInputs();
    const QString& maxText = inputs.maxText;
    const int unitState = inputs.unitState;
    const count::Counts text = inputs.text;
    const count::Counts selection = inputs.selection;
    frmStatus& status = *status_;
    const count::RecountResult result =
        count::Recount({platform::View(maxText), unitState, text, selection, clipboardCounts});
    const count::Unit unit = count::UnitFromCheckBox(unitState);
    const bool bytes = unit == count::Unit::Bytes;
    // A maximum of 0 or less leaves no room for any text: every character
    // would be marked, which shows nothing about where the limit falls.
    std::optional<std::int64_t> limit;
    if (result.maximum && *result.maximum > 0) {
        limit = *result.maximum;
    }
    txtInput->SetMarks(limit, unit);
    if (details_.IsLoaded()) {
        details_->Recount();
    }

    forms::Label* report = status.lblStatus;
    const bool wasRed = report->ForeColor() == count::kRed;
    static const QString kMessage = platform::ToQString(count::kNotNumericMessage);
    const bool wasMessage = report->Caption() == kMessage;
    if (result.setsColor) {
        report->SetForeColor(result.color);
    }
    const QString caption = platform::ToQString(result.caption);
    report->SetCaption(caption);
    const QString tip = UnitToolTip(bytes);
    if (report->toolTip() != tip) {
        report->setToolTip(tip);
    }
    // The writer looks at the text, not at the report: a screen reader is
    // told when the report changes colour, or the message comes or goes.
    if (!result.setsColor) {
        if (!wasMessage) {
            report->Announce(caption);
        }
    } else if (wasMessage || (result.color == count::kRed) != wasRed) {
        report->Announce((result.color == count::kRed ? kOverMaximum : kWithinMaximum) +
                         QStringLiteral("\r\n") + caption);
    }
    reported_ = std::move(inputs);
}

count::Counts frmMain::ClipboardCounts() {
    const std::uint64_t generation = forms::Clipboard::Generation();
    // What this program put there itself, while it is still there: the
    // change the system announces of it brings nothing new to read.
    if (clipboard_ && clipboard_->set && clipboard_->generation != generation &&
        forms::Clipboard::HoldsSetText()) {
        clipboard_->generation = generation;
    }
    // A recount the answer itself brings asks for nothing: while the
    // clipboard keeps changing hands, the next event of the user will.
    if ((!clipboard_ || clipboard_->generation != generation) && !clipboardRequested_ &&
        !clipboardAnswering_ && !pasting_) {
        clipboardRequested_ = true;
        const auto later = std::make_shared<bool>(false);
        forms::Clipboard::RequestText(this, [this, generation, later](const QString& text) {
            clipboardRequested_ = false;
            // Figures kept since the request was made are newer.
            if (!clipboard_ || clipboard_->generation <= generation) {
                clipboard_ = ClipboardLength{generation, count::Measure(platform::View(text))};
            }
            if (text.size() >= kLongText) {
                // What the reader held is let go of once this returns.
                QMetaObject::invokeMethod(
                    this, [] { platform::ReturnFreedMemory(); }, Qt::QueuedConnection);
            }
            if (*later) {
                // The answer came after the recount that asked: the figures
                // it brings are shown now.
                clipboardAnswering_ = true;
                pStatus();
                clipboardAnswering_ = false;
            }
        });
        *later = true;
    }
    // Until the answer is in, the figures of the text read before.
    return clipboard_ ? clipboard_->counts : count::Counts{};
}

void frmMain::txtInput_Change() {
    pStatus();
}

// A key released or the mouse moved leaves the report as it is when nothing
// it is made of has changed (an idle movement, the release of a key whose
// change has been recounted already); a new clipboard text, a selection or a
// new maximum shows there.
void frmMain::txtInput_KeyUp(int, int) {
    if (!ReportIsCurrent()) {
        pStatus();
    } else if (details_.IsLoaded()) {
        // The details window shows more of the selection than its length.
        details_->Recount();
    }
}

void frmMain::txtInput_MouseMove(int, int, double, double) {
    if (!ReportIsCurrent()) {
        pStatus();
    } else if (details_.IsLoaded()) {
        // The details window shows more of the selection than its length.
        details_->Recount();
    }
}

void frmMain::KeepClipboardCounts(const count::Counts& length) {
    clipboard_ = ClipboardLength{forms::Clipboard::Generation(), length, true};
}

void frmMain::mnuFileNew_Click() {
    txtInput->SetText(QString());
}

void frmMain::mnuFileExit_Click() {
    forms::Application::End();
}

void frmMain::mnuEditCut_Click() {
    const count::Counts length = txtInput->SelLength();
    forms::Clipboard::SetText(txtInput->SelText());
    KeepClipboardCounts(length);
    txtInput->SetSelText(QString());
}

void frmMain::mnuEditCopy_Click() {
    forms::Clipboard::SetText(txtInput->SelText());
    KeepClipboardCounts(txtInput->SelLength());
}

void frmMain::mnuEditOver_Click() {
    // The text box takes any line breaks: the clipboard's text goes in as its
    // owner gave it, without a converted copy of a long text. An owner that
    // did not answer leaves the text and its selection as they are.
    qsizetype pasted = 0;
    {
        // The text pasted is the clipboard's text: its figures are the
        // counts the text box keeps of it once pasted, where the report
        // would otherwise read the clipboard a second time to measure it.
        // They belong to the clipboard text of the generation the read
        // began and ended in; a change heard of meanwhile leaves them out.
        const std::uint64_t generation = forms::Clipboard::Generation();
        const std::optional<QString> text = forms::Clipboard::GetTextAsGiven();
        if (!text) {
            return;
        }
        const bool current = forms::Clipboard::Generation() == generation;
        pasted = text->size();
        pasting_ = current;
        const count::Counts length = txtInput->SetSelText(*text);
        pasting_ = false;
        if (current && (!clipboard_ || clipboard_->generation != generation)) {
            clipboard_ = ClipboardLength{generation, length};
            pStatus();
        }
    }
    if (pasted >= kLongText) {
        platform::ReturnFreedMemory();
    }
}

void frmMain::mnuEditCutAll_Click() {
    const count::Counts length = txtInput->Length();
    forms::Clipboard::SetText(txtInput->Text());
    KeepClipboardCounts(length);
    txtInput->SetText(QString());
}

void frmMain::mnuEditCopyAll_Click() {
    forms::Clipboard::SetText(txtInput->Text());
    KeepClipboardCounts(txtInput->Length());
}

void frmMain::mnuViewDetails_Click() {
    frmDetails& details = *details_;
    // Shown while the writer types: the focus stays in the text.
    details.SetShown(!details.Shown());
    if (details.Shown()) {
        PlaceDetails();
    }
}

std::optional<QString> frmMain::txtInput_FileDrop(const QList<QUrl>& files) {
    ui::DroppedText dropped = ui::ReadDroppedFiles(files);
    if (!dropped.text) {
        // Not a nested event loop: the drop ends at once, and the program
        // goes on handling its events while the message is shown.
        auto* refused =
            new QMessageBox(QMessageBox::Warning, QString::fromUtf8(varnoku::kProductName),
                            dropped.refusal, QMessageBox::Ok, this);
        refused->setObjectName(QStringLiteral("dropRefused"));
        refused->setTextFormat(Qt::PlainText);
        refused->setAttribute(Qt::WA_DeleteOnClose);
        refused->open();
    }
    return std::move(dropped.text);
}

void frmMain::mnuHelpAbout_Click() {
    // Modal to the main window but not a nested event loop: the program goes
    // on handling its events, a close of the session included.
    auto* about = new QMessageBox(
        QMessageBox::NoIcon, QStringLiteral("バージョン情報"),
        QStringLiteral("%1\nバージョン %2\n\n"
                       "Copyright (c) 2026 varnoku maintainers\n"
                       "MIT ライセンスで公開しています。")
            .arg(QString::fromUtf8(varnoku::kProductName), QString::fromUtf8(varnoku::kVersion)),
        QMessageBox::Ok, this);
    about->setObjectName(QStringLiteral("frmAbout"));
    about->setTextFormat(Qt::PlainText);
    about->setAttribute(Qt::WA_DeleteOnClose);
    if (!windowIcon().isNull()) {
        about->setIconPixmap(windowIcon().pixmap(32, 32));
    }
    about->open();
}
