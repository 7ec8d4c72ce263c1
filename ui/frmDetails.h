#pragma once

// The details window: what writers are asked about a text besides the
// report, for the whole text and for the selection. While it is shown it
// keeps the text box's figures line by line; hidden, it keeps nothing.

#include "platform/figures.h"
#include "platform/forms/form.h"
#include "ui/line_figures.h"

#include <array>
#include <cstdint>
#include <optional>

namespace forms {
class Label;
}
class QPlainTextEdit;

class frmDetails : public forms::Form {
    Q_OBJECT

public:
    // The rows of the table, top to bottom.
    enum Row {
        kGraphemes,
        kWithoutBlanks,
        kCodePoints,
        kUtf16,
        kUtf8,
        kShiftJis,
        kLines,
        kManuscript,
        kRowCount
    };

    // `source` is the text box whose text and selection are shown.
    explicit frmDetails(QPlainTextEdit* source);

    std::array<forms::Label*, kRowCount> lblWhole{};
    std::array<forms::Label*, kRowCount> lblSelection{};

    // Shows or hides the window; shown, it measures the text and follows it.
    // The focus stays where it is (F9 while typing); the main window must be
    // shown already.
    void SetShown(bool shown);
    bool Shown() const { return shown_; }

    // Brings the figures up to date with the text and its selection; does
    // nothing while the window is hidden.
    void Recount();

    // The manuscript figure as the window writes it: "N 枚 M 行".
    static QString ManuscriptText(std::int64_t rows);

signals:
    // The window was shown or hidden, by the program or by the user's close.
    void ShownChanged(bool shown);
    // Its size or frame changed: the program places it again.
    void Resized();

protected:
    // The user's close hides the window; the program's own unload goes ahead.
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    void Form_Resize() override;

private:
    void ShowFigures(std::array<forms::Label*, kRowCount>& column,
                     const platform::TextFigures& figures);

    QPlainTextEdit* source_;
    ui::LineFigures figures_;
    bool shown_ = false;
    // What the figures shown were made from: a recount of the same shows
    // nothing new.
    struct Basis {
        std::uint64_t revision;
        int start;
        int end;
        friend bool operator==(const Basis&, const Basis&) = default;
    };
    std::optional<Basis> lastShown_;
};
