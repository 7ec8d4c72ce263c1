#include "ui/frmDetails.h"

#include "platform/forms/label.h"
#include "platform/forms/twips.h"
#include "ui/fonts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

// The captions of the rows, in Row's order.
const char16_t* const kCaptions[] = {
    u"文字数（書記素）", u"空白・改行を除く", u"コードポイント", u"UTF-16 単位",
    u"UTF-8 バイト",     u"Shift-JIS バイト", u"行数",           u"原稿用紙（400字）",
};

QLabel* AddLabel(QGridLayout* grid, const QString& text, const QString& name, int row, int column,
                 Qt::Alignment alignment) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    grid->addWidget(label, row, column);
    return label;
}

// A figure, right-aligned in its column. A new figure repaints the digits
// that changed.
forms::Label* AddFigure(QGridLayout* grid, const QString& name, int row, int column) {
    auto* label = new forms::Label(grid->parentWidget());
    label->setObjectName(name);
    label->SetAlignment(Qt::AlignRight);
    label->SetCaption(QStringLiteral("0"));
    grid->addWidget(label, row, column);
    return label;
}

} // namespace

frmDetails::frmDetails(QPlainTextEdit* source) : source_(source) {
    setObjectName(QStringLiteral("frmDetails"));
    setWindowTitle(QStringLiteral("詳細"));
    SetFixedToolWindow();
    setFont(ui::GothicFont(9));

    auto* grid = new QGridLayout(Client());
    // Room as the status window keeps it: four pixels from the edges, the
    // columns apart by a full-width space or more.
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    AddLabel(grid, QStringLiteral("全体"), QStringLiteral("lblWholeHead"), 0, 1, Qt::AlignRight);
    AddLabel(grid, QStringLiteral("選択"), QStringLiteral("lblSelectionHead"), 0, 2,
             Qt::AlignRight);
    for (int row = 0; row < kRowCount; ++row) {
        const QString caption = QString::fromUtf16(kCaptions[row]);
        AddLabel(grid, caption, QStringLiteral("lblCaption%1").arg(row), row + 1, 0, Qt::AlignLeft);
        const auto at = static_cast<std::size_t>(row);
        lblWhole[at] = AddFigure(grid, QStringLiteral("lblWhole%1").arg(row), row + 1, 1);
        lblSelection[at] = AddFigure(grid, QStringLiteral("lblSelection%1").arg(row), row + 1, 2);
        // A screen reader reads the figure with its row and column.
        lblWhole[at]->setAccessibleName(caption + QStringLiteral("（全体）"));
        lblSelection[at]->setAccessibleName(caption + QStringLiteral("（選択）"));
    }
    // Wide enough for ten million units and a manuscript of many sheets
    // without the window changing size as the figures grow.
    const int figureWidth =
        lblWhole[0]->fontMetrics().horizontalAdvance(QStringLiteral("99999 枚 20 行"));
    // The figures' labels keep one size, so a new figure repaints its label
    // without laying out the window again; each as high as its row's caption.
    const int rowHeight = grid->itemAtPosition(1, 0)->widget()->sizeHint().height();
    for (auto* column : {&lblWhole, &lblSelection}) {
        for (forms::Label* label : *column) {
            label->setFixedSize(figureWidth, rowHeight);
        }
    }
    ShowFigures(lblWhole, {});
    ShowFigures(lblSelection, {});

    const QSize size = grid->sizeHint();
    SetClientSize(forms::PixelsToTwipsX(this, size.width()),
                  forms::PixelsToTwipsY(this, size.height()), true);
}

QString frmDetails::ManuscriptText(std::int64_t rows) {
    return QStringLiteral("%1 枚 %2 行")
        .arg(platform::ManuscriptSheets(rows))
        .arg(platform::ManuscriptRowsOnLastSheet(rows));
}

void frmDetails::ShowFigures(std::array<forms::Label*, kRowCount>& column,
                             const platform::TextFigures& figures) {
    const std::int64_t values[] = {figures.graphemes,  figures.graphemesWithoutBlanks,
                                   figures.codePoints, figures.utf16Units,
                                   figures.utf8Bytes,  figures.cp932Bytes,
                                   figures.lines};
    for (std::size_t row = 0; row < std::size(values); ++row) {
        column[row]->SetCaption(QString::number(values[row]));
    }
    column[kManuscript]->SetCaption(ManuscriptText(figures.manuscriptRows));
}

void frmDetails::SetShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    if (shown) {
        figures_.Attach(source_->document());
        Recount();
        // The window manager is told not to give it the focus as it maps it.
        setAttribute(Qt::WA_ShowWithoutActivating);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    } else {
        hide();
        figures_.Detach();
        lastShown_.reset();
    }
    emit ShownChanged(shown);
}

void frmDetails::Recount() {
    if (!shown_ || !figures_.Attached()) {
        return;
    }
    const QTextCursor cursor = source_->textCursor();
    const Basis now{figures_.Revision(), cursor.selectionStart(), cursor.selectionEnd()};
    if (lastShown_ == now) {
        return;
    }
    lastShown_ = now;
    ShowFigures(lblWhole, figures_.Whole());
    ShowFigures(lblSelection, figures_.Range(now.start, now.end));
}

void frmDetails::Form_QueryUnload(int& Cancel, int UnloadMode) {
    if (UnloadMode == forms::kUnloadByUser) {
        Cancel = 1;
        SetShown(false);
    }
}

void frmDetails::Form_Resize() {
    emit Resized();
}
