// The report against a recount from scratch: random edits, undo and redo,
// selections by keyboard, mouse and program, input-method commits, clipboard
// changes, maximum and unit changes on the real windows, from a fixed seed.
// After every step that raised a recount, and after a mouse movement that
// follows every step, the report must be what the recount gives for the
// texts built the long way: the whole text, the selected text and the
// clipboard text, each measured on its own.

#include "count/report.h"
#include "platform/qtext.h"
#include "slow_text.h"
#include "window_test.h"

#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <random>

namespace {

// The report a recount from scratch gives now.
count::RecountResult Expected(frmMain& main) {
    // Every input is read from the widgets when this is called, so the expected report follows
    // whatever the last step changed, including a clipboard set from outside the program.
    frmStatus& status = main.Status();
    const QString maxText = status.txtMax->Text();
    const QString text = SlowText(*main.txtInput);
    // QTextCursor::selectedText writes each line break as U+2029, so the selection goes through
    // SlowCrLf, as the clipboard text does, before it is measured.
    const QString selection = SlowCrLf(main.txtInput->textCursor().selectedText());
    const QString clipboard = SlowCrLf(QGuiApplication::clipboard()->text());
    // The maximum goes in as typed, together with the unit box value, because non-numeric and
    // negative maxima are part of what is tested.
    return count::Recount(
        {platform::View(maxText), status.chkByte->Value(), count::Measure(platform::View(text)),
         count::Measure(platform::View(selection)), count::Measure(platform::View(clipboard))});
}

// Pieces of text the steps are made of: every kind of character the counts
// treat differently, and every way of writing a line break.
const QStringList& Pieces() {
    // Steps picks pieces by index, so reordering or adding pieces changes every step of the seeded
    // run. 𠮷 and 😀 each take two UTF-16 units, and a lone "\r" and U+2028 are there as well.
    static const QStringList pieces{
        QStringLiteral("a"),      QStringLiteral("Z9"),     QStringLiteral(" "),
        QStringLiteral("あ"),     QStringLiteral("漢字"),   QStringLiteral("ｶﾀｶﾅ"),
        QStringLiteral("。、"),   QStringLiteral("\u00A0"), QStringLiteral("\t"),
        QStringLiteral("𠮷"),     QStringLiteral("😀"),      QStringLiteral("€"),
        QStringLiteral("\u2028"), QStringLiteral("\n"),     QStringLiteral("\r\n"),
        QStringLiteral("\r"),     QStringLiteral("\n\n"),   QStringLiteral("ー～"),
    };
    return pieces;
}

// Wraps a seeded std::mt19937, so the same seed always yields the same sequence of steps and a
// failure can be replayed.
class Steps {
public:
    explicit Steps(std::uint32_t seed) : random_(seed) {}

    // Returns 0..n-1, for example Below(3) gives 0, 1 or 2. A zero or negative n gives 0, which
    // keeps a zero-sized viewport or an empty text usable.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool OneIn(int n) { return Below(n) == 0; }

    QString Text(int maxPieces) {
        QString text;
        // Between 1 and maxPieces pieces, never an empty text.
        const int pieces = 1 + Below(maxPieces);
        for (int i = 0; i < pieces; ++i) {
            text += Pieces().at(Below(static_cast<int>(Pieces().size())));
        }
        return text;
    }

    // A text of many short lines, for more lines than the box sums at once.
    QString Lines() {
        QString text;
        // Between 60 and 209 lines, each of 1 to 3 pieces ended by "\n".
        const int lines = 60 + Below(150);
        for (int i = 0; i < lines; ++i) {
            text += Text(3) + u'\n';
        }
        return text;
    }

private:
    std::mt19937 random_;
};

// The event names no button of its own, since a move is not a press. The buttons argument tells
// which are held, so LeftButton makes the box extend a drag selection.
void SendMouseMove(QWidget* viewport, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// A random point inside the viewport. Below keeps the point at 0 along an axis that has no size.
QPoint SomewhereIn(Steps& steps, const QWidget* viewport) {
    return {steps.Below(viewport->width()), steps.Below(viewport->height())};
}

} // namespace

class TestRecountProperty : public WindowTest {
    Q_OBJECT

public:
    TestRecountProperty() : WindowTest(true) {}

private slots:
    void reportMatchesRecountFromScratch();

private:
    // Runs one random step and names it.
    QString Step(Steps& steps);
    bool ReportIsRight(const QString& when);
};

// Logs the step label and both captions before failing, so the failure message shows which check
// went wrong. The colour is compared only when the recount sets one; otherwise the label keeps its
// earlier colour, as TestWindows::notNumericKeepsColour expects.
bool TestRecountProperty::ReportIsRight(const QString& when) {
    const count::RecountResult expected = Expected(Main());
    const forms::Label& label = *Status().lblStatus;
    if (label.Caption() != platform::ToQString(expected.caption)) {
        qWarning().noquote() << when << "\nshown:\n"
                             << label.Caption() << "\nexpected:\n"
                             << platform::ToQString(expected.caption);
        return false;
    }
    if (expected.setsColor && label.ForeColor() != expected.color) {
        qWarning().noquote() << when << ": colour" << label.ForeColor() << "expected"
                             << expected.color;
        return false;
    }
    return true;
}

QString TestRecountProperty::Step(Steps& steps) {
    frmMain& main = Main();
    frmStatus& status = Status();
    forms::TextBox* box = main.txtInput;
    QWidget* viewport = box->viewport();
    // characterCount includes the paragraph separator that ends the document, so end is the last
    // caret position and caret positions run from 0 to end.
    const int end = box->document()->characterCount() - 1;

    // Keep the text short enough for the long-way counts to stay quick.
    if (end > 4000) {
        main.mnuFileNew->trigger();
        return QStringLiteral("new (text too long)");
    }

    // There are 16 outcomes: cases 5 and 6 both run a menu command, so commands come twice as
    // often, and the default handles 15.
    switch (steps.Below(16)) {
    case 0: {
        const QString text = steps.Text(4);
        Type(box, text);
        return QStringLiteral("type %1").arg(text.toHtmlEscaped());
    }
    case 1: {
        // An input method shows a composition, then commits it, sometimes
        // replacing what stands before the caret.
        QInputMethodEvent preedit(QStringLiteral("へんかん"), {});
        QApplication::sendEvent(box, &preedit);
        const QString text = steps.Text(3);
        // Replacement is tried only when there is a character before the caret, and then only one
        // time in three.
        const int replace = box->textCursor().position() > 0 && steps.OneIn(3) ? 1 : 0;
        QInputMethodEvent commit;
        // A start of -replace with length replace removes the one character before the caret when
        // replace is 1, and nothing when it is 0.
        commit.setCommitString(text, -replace, replace);
        QApplication::sendEvent(box, &commit);
        return QStringLiteral("input method commits %1 replacing %2").arg(text).arg(replace);
    }
    case 2: {
        // The two ends are drawn independently, so a > b gives a backward selection and a == b
        // gives none.
        const int a = steps.Below(end + 1);
        const int b = steps.Below(end + 1);
        Select(main, a, b);
        return QStringLiteral("select %1..%2 by program").arg(a).arg(b);
    }
    case 3: {
        // Plain Left and Down, unlike the others, collapse the selection.
        static const QList<QKeyCombination> keys{Qt::SHIFT | Qt::Key_Left,
                                                 Qt::SHIFT | Qt::Key_Right,
                                                 Qt::SHIFT | Qt::Key_Up,
                                                 Qt::SHIFT | Qt::Key_Down,
                                                 Qt::SHIFT | Qt::Key_Home,
                                                 Qt::SHIFT | Qt::Key_End,
                                                 Qt::CTRL | Qt::Key_A,
                                                 QKeyCombination(Qt::Key_Left),
                                                 QKeyCombination(Qt::Key_Down),
                                                 Qt::CTRL | Qt::SHIFT | Qt::Key_End,
                                                 Qt::CTRL | Qt::SHIFT | Qt::Key_Home};
        const QKeyCombination key = keys.at(steps.Below(static_cast<int>(keys.size())));
        QTest::keyClick(box, key.key(), key.keyboardModifiers());
        return QStringLiteral("key %1").arg(QKeySequence(key).toString());
    }
    case 4: {
        const bool back = steps.OneIn(2);
        QTest::keyClick(box, back ? Qt::Key_Backspace : Qt::Key_Delete);
        return back ? QStringLiteral("backspace") : QStringLiteral("delete");
    }
    case 5:
    case 6: {
        static const QStringList commands{"mnuEditCut",    "mnuEditCopy",    "mnuEditOver",
                                          "mnuEditCutAll", "mnuEditCopyAll", "mnuFileNew"};
        const QString name = commands.at(steps.Below(static_cast<int>(commands.size())));
        QAction* action = main.findChild<QAction*>(name);
        // Half the commands are triggered from the menu and half are sent as their first shortcut
        // chord to the box.
        if (steps.OneIn(2)) {
            action->trigger();
            return QStringLiteral("menu %1").arg(name);
        }
        const QKeyCombination key = action->shortcut()[0];
        QTest::keyClick(box, key.key(), key.keyboardModifiers());
        return QStringLiteral("shortcut %1").arg(name);
    }
    case 7: {
        // Undo comes in two draws of three, redo in one.
        const bool undo = steps.Below(3) != 0;
        QTest::keySequence(box, undo ? QKeySequence::Undo : QKeySequence::Redo);
        return undo ? QStringLiteral("undo") : QStringLiteral("redo");
    }
    case 8: {
        // Another program's text, with its own line breaks.
        const QString text = steps.OneIn(2) ? steps.Lines() : steps.Text(5);
        QGuiApplication::clipboard()->setText(text);
        return QStringLiteral("clipboard set to %1 units").arg(text.size());
    }
    case 9: {
        if (steps.OneIn(2)) {
            // x=8 at mid-height lands on the indicator, as in TestWindows. SetValue can also give
            // 2, the grayed state, which clicking never reaches.
            QTest::mouseClick(status.chkByte, Qt::LeftButton, {},
                              QPoint(8, status.chkByte->height() / 2));
            return QStringLiteral("check box clicked");
        }
        const int value = steps.Below(3);
        status.chkByte->SetValue(value);
        return QStringLiteral("check box set to %1").arg(value);
    }
    case 10: {
        // The list includes zero, negative, full-width, letters and empty, so both numeric and
        // not-a-number reports come up.
        static const QStringList maxima{"256", "0", "12", "-5", "１０", "3000", "x", ""};
        const QString max = maxima.at(steps.Below(static_cast<int>(maxima.size())));
        status.txtMax->SetText(max);
        return QStringLiteral("maximum set to '%1'").arg(max);
    }
    case 11: {
        SendMouseMove(viewport, SomewhereIn(steps, viewport), Qt::NoButton);
        return QStringLiteral("mouse moves");
    }
    case 12: {
        // Drag-selecting: every movement with the button held recounts. The
        // press lands outside any selection (inside one, it would start a
        // drag and drop), and the button is let go where the mouse stopped.
        const int caret = box->textCursor().position();
        // Collapsing the selection to the caret first keeps the press out of any selection.
        Select(main, caret, caret);
        QTest::mousePress(viewport, Qt::LeftButton, {}, SomewhereIn(steps, viewport));
        QPoint pos;
        for (int i = 0; i < 3; ++i) {
            pos = SomewhereIn(steps, viewport);
            SendMouseMove(viewport, pos, Qt::LeftButton);
            // Each held movement recounts, so the report is checked after every one of them and
            // not only once the button is released.
            if (!ReportIsRight(QStringLiteral("while dragging"))) {
                return QStringLiteral("drag (report wrong while dragging)");
            }
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
        return QStringLiteral("drag-select");
    }
    case 13: {
        // Many lines three times in four.
        const QString text = steps.OneIn(4) ? steps.Text(6) : steps.Lines();
        box->SetText(text);
        return QStringLiteral("text set to %1 units").arg(text.size());
    }
    case 14: {
        // Changes nothing but raises a key release, which recounts the report on its own.
        QTest::keyClick(box, Qt::Key_Shift);
        return QStringLiteral("Shift pressed and released");
    }
    default: {
        const QString text = steps.Text(2);
        box->SetSelText(text);
        return QStringLiteral("selection replaced by program with %1").arg(text);
    }
    }
}

void TestRecountProperty::reportMatchesRecountFromScratch() {
    frmMain& main = Main();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    forms::TextBox* box = main.txtInput;
    // These four signals are the ones that bring a recount: a text change, a key release, a mouse
    // movement in the box and a check box click. A step that raises none of them, such as a
    // selection set by program or a new clipboard text, may leave the report behind until the next
    // movement.
    QSignalSpy changes(box, &forms::TextBox::Change);
    QSignalSpy keyUps(box, &forms::TextBox::KeyUp);
    QSignalSpy moves(box, &forms::TextBox::MouseMove);
    QSignalSpy clicks(Status().chkByte, &forms::CheckBox::Click);

    // A fixed seed, so every run takes the same 1500 steps.
    Steps steps(20240613);
    QStringList history;
    for (int i = 0; i < 1500; ++i) {
        changes.clear();
        keyUps.clear();
        moves.clear();
        clicks.clear();
        history.append(QStringLiteral("%1: %2").arg(i).arg(Step(steps)));
        // Only the last 12 step names are kept for the failure message.
        if (history.size() > 12) {
            history.removeFirst();
        }
        const bool recounted =
            !changes.isEmpty() || !keyUps.isEmpty() || !moves.isEmpty() || !clicks.isEmpty();
        if (recounted) {
            QVERIFY2(ReportIsRight(QStringLiteral("after the step")),
                     qPrintable(history.join(u'\n')));
        }
        // The point varies with i, so each movement differs from the previous one. Whatever the
        // step left behind, this movement must bring the report up to date.
        SendMouseMove(box->viewport(), QPoint(10 + i % 30, 10 + i % 20), Qt::NoButton);
        QVERIFY2(ReportIsRight(QStringLiteral("after a mouse movement")),
                 qPrintable(history.join(u'\n')));
    }
}

QTEST_MAIN(TestRecountProperty)
#include "test_recount_property.moc"
