#pragma once

// The main window: the text being measured, the program's life cycle and
// the menu commands.

#include "count/report.h"
#include "platform/forms/form.h"
#include "platform/forms/textbox.h"
#include "ui/frmDetails.h"
#include "ui/frmStatus.h"

#include <cstdint>
#include <optional>

class QAction;
class QMenu;

namespace forms {
class TextBox;
}

class frmMain : public forms::Form {
    Q_OBJECT

public:
    frmMain();
    ~frmMain() override;

    forms::TextBox* txtInput;

    QMenu* mnuFile;
    QAction* mnuFileNew;
    QAction* mnuFileBer;
    QAction* mnuFileExit;
    QMenu* mnuEdita;
    QAction* mnuEditCut;
    QAction* mnuEditCopy;
    QAction* mnuEditOver;
    QAction* mnuEditBer1;
    QAction* mnuEditCutAll;
    QAction* mnuEditCopyAll;
    QMenu* mnuView;
    QAction* mnuViewDetails;
    QMenu* mnuHelp;
    QAction* mnuHelpAbout;

    // The status window, loaded the first time it is asked for.
    frmStatus& Status() { return *status_; }
    // The details window, loaded the first time it is asked for.
    frmDetails& Details() { return *details_; }

    // Recounts the text, its selection and the clipboard text against the
    // maximum and writes the report and its colour into the status window.
    void pStatus();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;

private:
    void CreateMenus();
    // The lengths of the clipboard text, measured once for each text the
    // clipboard holds rather than at every recount, and read without
    // waiting: a text still to come is counted, and the report recounted,
    // once it is in.
    count::Counts ClipboardCounts();

    // What a recount is made of: when none of it has changed since the
    // report was last written, a recount would write the same report.
    struct RecountInputs {
        QString maxText;
        int unitState = 0;
        count::Counts text;
        count::Counts selection;
        std::uint64_t clipboardGeneration = 0;
        friend bool operator==(const RecountInputs&, const RecountInputs&) = default;
    };
    RecountInputs CurrentInputs();
    // The report stands as a recount now would write it.
    bool ReportIsCurrent();
    // The program has just put a text of these lengths on the clipboard.
    void KeepClipboardCounts(const count::Counts& length);

    void txtInput_Change();
    void txtInput_KeyUp(int KeyCode, int Shift);
    void txtInput_MouseMove(int Button, int Shift, double X, double Y);
    // The text of files dropped on the text box; none, and the user told
    // why, when they are refused.
    std::optional<QString> txtInput_FileDrop(const QList<QUrl>& files);

    void mnuFileNew_Click();
    void mnuFileExit_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditOver_Click();
    void mnuEditCutAll_Click();
    void mnuEditCopyAll_Click();
    void mnuViewDetails_Click();
    void mnuHelpAbout_Click();
    // Under the status window, left edges level.
    void PlaceDetails();

    forms::LazyForm<frmStatus> status_;
    forms::LazyForm<frmDetails> details_;
    // The settings file has the details window's entry already, so it is
    // written at the close even when the window was not opened.
    bool detailsKept_ = false;
    struct ClipboardLength {
        std::uint64_t generation = 0;
        count::Counts counts;
        // Put there by this program, which still owns the clipboard while
        // forms::Clipboard::HoldsSetText says so.
        bool set = false;
    };
    std::optional<ClipboardLength> clipboard_;
    // A read of the clipboard is under way; its answer is being shown.
    bool clipboardRequested_ = false;
    bool clipboardAnswering_ = false;
    // The clipboard's text is being pasted: its figures come with it.
    bool pasting_ = false;
    std::optional<RecountInputs> reported_;
};
