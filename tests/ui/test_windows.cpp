// Both windows on the offscreen platform: start-up from the settings, the
// report, the recount triggers, the unit check box and shutting down.

#include "platform/forms/application.h"
#include "settings/ini_file.h"
#include "ui/fonts.h"
#include "window_test.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QScopeGuard>
#include <QTextLayout>
#include <algorithm>
#include <csignal>

class TestWindows : public WindowTest {
    Q_OBJECT

public:
    // Passes false and calls windows().Start() in each test, so a test can first write the
    // settings the start should read.
    TestWindows() : WindowTest(false) {}

private slots:

    void startFromSettings_data();
    void startFromSettings();
    void startShowsBothWindows();
    void gothicFamily_data();
    void gothicFamily();
    void windowsShowTheGothic();
    void focus();
    void reportFitsItsLabel_data();
    void reportFitsItsLabel();
    void report_data();
    void report();
    void notNumericKeepsColour();
    void labelsReadableOnADarkWindow();
    void recountTriggers();
    void checkBoxClicks();
    void statusRefusesUserClose();
    void closingWritesSettings_data();
    void closingWritesSettings();
    void exitLeavesSettings();
    void systemCloseWritesSettingsOnce_data();
    void systemCloseWritesSettingsOnce();
};

// A null value means the key is not written at all, while "" writes it empty. The maximum is kept
// as text exactly as stored. Byte values 0, 1 and 2 are read as given, full-width "１" reads 1, and
// anything else reads 0. Only value 1 shows バイト.
void TestWindows::startFromSettings_data() {
    QTest::addColumn<QString>("max");  // null: no such key
    QTest::addColumn<QString>("byte"); // null: no such key
    QTest::addColumn<QString>("shownMax");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("unitWord");

    QTest::newRow("no settings file") << QString() << QString() << "256" << 0 << "文字";
    QTest::newRow("bytes") << "100"
                           << "1"
                           << "100" << 1 << "バイト";
    QTest::newRow("grayed") << "100"
                            << "2"
                            << "100" << 2 << "文字";
    QTest::newRow("characters") << "100"
                                << "0"
                                << "100" << 0 << "文字";
    QTest::newRow("long maximum shown whole") << "1234567"
                                              << "0"
                                              << "1234567" << 0 << "文字";
    QTest::newRow("text maximum kept") << "abc"
                                       << "0"
                                       << "abc" << 0 << "文字";
    QTest::newRow("empty maximum kept") << ""
                                        << "0"
                                        << "" << 0 << "文字";
    QTest::newRow("full-width digits") << "１２"
                                       << "１"
                                       << "１２" << 1 << "バイト";
    QTest::newRow("Byte out of range reads 0") << "10"
                                               << "3"
                                               << "10" << 0 << "文字";
    QTest::newRow("negative Byte reads 0") << "10"
                                           << "-1"
                                           << "10" << 0 << "文字";
    QTest::newRow("Byte not a number reads 0") << "10"
                                               << "yes"
                                               << "10" << 0 << "文字";
    QTest::newRow("empty Byte reads 0") << "10"
                                        << ""
                                        << "10" << 0 << "文字";
    // 65537 reads 0, not 1 as a 16-bit wrap (65537-65536) would give.
    QTest::newRow("Byte beyond 16 bits reads 0") << "10"
                                                 << "65537"
                                                 << "10" << 0 << "文字";
}

void TestWindows::startFromSettings() {
    QFETCH(QString, max);
    QFETCH(QString, byte);
    QFETCH(QString, shownMax);
    QFETCH(int, value);
    QFETCH(QString, unitWord);

    if (!max.isNull()) {
        Operationini::WriteIni(QStringLiteral("Moji"), QStringLiteral("Max"), max);
    }
    if (!byte.isNull()) {
        Operationini::WriteIni(QStringLiteral("Moji"), QStringLiteral("Byte"), byte);
    }
    // Started after the writes, so the windows read these settings.
    windows().Start();
    frmStatus& status = Status();
    QCOMPARE(status.txtMax->Text(), shownMax);
    // Both the wrapper's Text() and Qt's own text() must show the stored value.
    QCOMPARE(status.txtMax->text(), shownMax);
    // The box shows the start of a maximum wider than itself.
    QCOMPARE(status.txtMax->cursorPosition(), 0);
    QCOMPARE(status.chkByte->Value(), value);
    QCOMPARE(status.lblPrint->Caption(), unitWord);
    // Nothing is counted before the first event.
    QCOMPARE(status.lblStatus->Caption(), QString());
}

void TestWindows::startShowsBothWindows() {
    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    // The main window only counts as exposed once it has been shown on the offscreen platform. The
    // status window just has to be visible.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(status.isVisible());
    QCOMPARE(main.windowTitle(), QStringLiteral("ぱるきね"));
    QCOMPARE(status.windowTitle(), QStringLiteral("ステータス"));
    // The status window is a tool window without minimize or maximize buttons, and it is top-level
    // rather than a child of the main window.
    QVERIFY(status.windowFlags() & Qt::Tool);
    QVERIFY(
        !(status.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(status.parentWidget(), nullptr);
    // The main window's icon in both its sizes.
    QCOMPARE(main.windowIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));

    // The client areas in twips, to within a pixel.
    const double pixel = forms::kTwipsPerInch / main.logicalDpiX();
    QVERIFY(qAbs(main.ScaleWidth() - 8565) < pixel);
    QVERIFY(qAbs(main.ScaleHeight() - 6885) < pixel);
    QVERIFY(qAbs(status.ScaleWidth() - 2670) < pixel);
    QVERIFY(qAbs(status.ScaleHeight() - 2325) < pixel);
    // Equal minimum and maximum sizes keep the status window at a fixed size.
    QCOMPARE(status.minimumSize(), status.maximumSize());

    // The text box fills the client area, at every size.
    QCOMPARE(main.txtInput->geometry(), main.Client()->rect());
    main.resize(main.size() + QSize(50, 30));
    // The text box follows a resize through the event loop, hence the wait.
    QTRY_COMPARE(main.txtInput->geometry(), main.Client()->rect());
}

// The choice follows the order of GothicFamilies, not the installed order: MS Gothic wins over an
// IPAGothic installed first. Case is ignored, and the list's own spelling is returned. With no
// match the result is a null string, and a similar name such as IPAPGothic does not match.
void TestWindows::gothicFamily_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("MS Gothic before IPAGothic")
        << QStringList{"DejaVu Sans", "IPAGothic", "MS Gothic"} << "MS Gothic";
    QTest::newRow("its Japanese name first")
        << QStringList{"MS Gothic", "ＭＳ ゴシック"} << "ＭＳ ゴシック";
    QTest::newRow("case aside") << QStringList{"ipagothic"} << "IPAGothic";
    QTest::newRow("the next in the list")
        << QStringList{"Noto Sans Mono CJK JP", "VL Gothic"} << "VL Gothic";
    QTest::newRow("none") << QStringList{"DejaVu Sans", "IPAPGothic"} << QString();
}

void TestWindows::gothicFamily() {
    QFETCH(QStringList, installed);
    QFETCH(QString, chosen);
    QCOMPARE(ui::FirstInstalledFamily(ui::GothicFamilies(), installed), chosen);
}

void TestWindows::windowsShowTheGothic() {
    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    // The family Qt picks for the whole list of families, as the windows
    // asked for their font before it was found once for all.
    QFont asked;
    asked.setFamilies(ui::GothicFamilies());
    asked.setStyleHint(QFont::TypeWriter);
    // The family Qt resolves for the whole list with the TypeWriter hint, the one every widget
    // below must show.
    const QString family = QFontInfo(asked).family();
    const QString japanese = QStringLiteral("現在の文字数：ﾊﾞｲﾄ かな abc 123");
    for (QWidget* widget : std::initializer_list<QWidget*>{
             main.txtInput, status.lblStatus, status.Label1, status.txtMax, status.chkByte}) {
        const QFont font = widget->font();
        QCOMPARE(QFontInfo(font).family(), family);
        // Every script in the text is drawn with it, none with a fallback.
        QTextLayout layout(japanese, font);
        // One laid-out line is needed before the layout yields glyph runs.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            // Every run uses the same family, so kana, half-width katakana, ASCII and the
            // full-width colon all come from it.
            QCOMPARE(run.rawFont().familyName(), family);
        }
    }
    // The sizes as designed: 11.25 points in the text, 9 in the status window.
    QCOMPARE(main.txtInput->font().pointSizeF(), 11.25);
    QCOMPARE(status.lblStatus->font().pointSizeF(), 9.0);
}

void TestWindows::focus() {
    windows().Start();
    frmMain& main = Main();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(QApplication::focusWidget(), main.txtInput);

    // In the status window only the maximum box and then the check box.
    frmStatus& status = Status();
    QList<QWidget*> focusable;
    // Only direct children of the client area count, and only those that take focus by Tab.
    for (QWidget* child : status.Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->focusPolicy() & Qt::TabFocus) {
            focusable.append(child);
        }
    }
    QCOMPARE(focusable, (QList<QWidget*>{status.txtMax, status.chkByte}));
    QWidget* next = status.txtMax->nextInFocusChain();
    // Walks the focus chain past widgets that cannot be tabbed to, which shows that Tab from the
    // maximum goes straight to the check box.
    while (!(next->focusPolicy() & Qt::TabFocus)) {
        next = next->nextInFocusChain();
    }
    QCOMPARE(next, status.chkByte);
    // The maximum box takes no input-method input, and its text stands at the right.
    QVERIFY(!status.txtMax->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(status.txtMax->alignment() & Qt::AlignRight);
}

// designWidth says whether the window keeps its design width. Seven places fit, for example
// -123456 is seven characters with its sign. Eight or ten places make the window widen, and the
// not-a-number message fits at the design width.
void TestWindows::reportFitsItsLabel_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("designWidth");
    // The widest report whose figures fit their columns: byte mode, seven
    // places each.
    QTest::newRow("seven places") << Report({1234567, -123456, 1234567, 1234567, 1234567, 1234567},
                                            true)
                                  << true;
    QTest::newRow("eight places") << Report({12345678, 12345678, 0, 12345678, 300, 12346278}, true)
                                  << false;
    QTest::newRow("ten places")
        << Report({1234567890, -1234567890, 1234567890, 0, 1234567890, 1234567890}, true) << false;
    QTest::newRow("not a number") << kNotNumeric << true;
}

void TestWindows::reportFitsItsLabel() {
    QFETCH(QString, caption);
    QFETCH(bool, designWidth);

    windows().Start();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    forms::Label& label = *status.lblStatus;
    const int clientWidth = status.Client()->width();
    QCOMPARE(clientWidth, forms::TwipsToPixelsX(&status, 2670));
    // The caption is set directly, without a recount, so any text can be tried.
    label.SetCaption(caption);

    const QFontMetrics metrics(label.font());
    // Columns line up only if half-width is exactly half of full-width.
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("0")) * 2,
             metrics.horizontalAdvance(QStringLiteral("　")));
    // Each report line ends with CRLF, so splitting leaves an empty last element, which is
    // dropped.
    QStringList lines = caption.split(QStringLiteral("\r\n"));
    lines.removeLast();
    if (caption == kNotNumeric) {
        // The message wraps within the label, as it always has.
        QCOMPARE(label.Lines().size(), 2);
        QCOMPARE(label.Lines().join(QString()), caption);
    } else {
        // Every line whole, none wrapped, none out of view.
        QCOMPARE(label.Lines(), lines);
    }
    for (const QString& line : label.Lines()) {
        // No line shown is wider than the label's contents.
        QVERIFY2(metrics.horizontalAdvance(line) <= label.contentsRect().width(), qPrintable(line));
    }
    // All lines fit the label's height, with a pitch at least the font's pixel size.
    QVERIFY(label.LinePitch() * label.Lines().size() <= label.contentsRect().height());
    QVERIFY(label.LinePitch() >= QFontInfo(label.font()).pixelSize());
    QVERIFY(label.geometry().bottom() < status.Label2->geometry().top());
    // The window may widen through the event loop, hence the wait until the label ends inside it.
    QTRY_VERIFY(label.geometry().right() < status.Client()->width());
    QCOMPARE(status.Client()->width() == clientWidth, designWidth);
    // The right edges of Label2 and the report label keep the offset that their design positions
    // in twips give, even after the window widens.
    QCOMPARE(status.Label2->geometry().right() - label.geometry().right(),
             forms::TwipsToPixelsX(&status, 2595) - forms::TwipsToPixelsX(&status, 2610));

    // Back to a report that fits: the window takes its design width again.
    label.SetCaption(Report({1, -255, 0, 1, 0, 1}, false));
    QTRY_COMPARE(status.Client()->width(), clientWidth);
}

// The figures are counted as in TestMenus: the total, the total minus the maximum, the selection,
// the rest, the clipboard, and the rest plus the clipboard. 0xFF, which the row names call red,
// appears only when the total is above the maximum: 3 against 3 stays black and 3 against 2 is
// red. In bytes, hiragana count 2 and half-width katakana 1. A line break counts 2 in both units.
void TestWindows::report_data() {
    QTest::addColumn<QString>("max");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<uint>("colour");

    using F = std::array<int, 6>;
    QTest::newRow("hiragana in characters")
        << "256" << 0 << "あいう" << 0 << 0 << "" << Report(F{3, -253, 0, 3, 0, 3}, false) << 0u;
    QTest::newRow("hiragana in bytes")
        << "256" << 1 << "あいう" << 0 << 0 << "" << Report(F{6, -250, 0, 6, 0, 6}, true) << 0u;
    QTest::newRow("half-width katakana in bytes")
        << "256" << 1 << "ｱｲｳ" << 0 << 0 << "" << Report(F{3, -253, 0, 3, 0, 3}, true) << 0u;
    QTest::newRow("grayed counts characters")
        << "256" << 2 << "あいう" << 0 << 0 << "" << Report(F{3, -253, 0, 3, 0, 3}, false) << 0u;
    QTest::newRow("exactly the maximum is black")
        << "3" << 0 << "abc" << 0 << 0 << "" << Report(F{3, 0, 0, 3, 0, 3}, false) << 0u;
    QTest::newRow("one over is red")
        << "2" << 0 << "abc" << 0 << 0 << "" << Report(F{3, 1, 0, 3, 0, 3}, false) << 0xFFu;
    QTest::newRow("selection and clipboard") << "256" << 0 << "あいうえお" << 1 << 3 << "xyz"
                                             << Report(F{5, -251, 2, 3, 3, 6}, false) << 0u;
    QTest::newRow("selection and clipboard in bytes")
        << "256" << 1 << "あいうえお" << 1 << 3 << "ｘyz" << Report(F{10, -246, 4, 6, 4, 10}, true)
        << 0u;
    QTest::newRow("line break counts two")
        << "256" << 1 << "a\nb" << 0 << 0 << "" << Report(F{4, -252, 0, 4, 0, 4}, true) << 0u;
    QTest::newRow("clipboard line breaks count two")
        << "256" << 0 << "ab" << 0 << 2 << "1\n2" << Report(F{2, -254, 2, 0, 4, 4}, false) << 0u;
    QTest::newRow("negative maximum")
        << "-5" << 0 << "ab" << 0 << 0 << "" << Report(F{2, 7, 0, 2, 0, 2}, false) << 0xFFu;
    // A full-width "１０" reads as 10, giving 2-10=-8.
    QTest::newRow("full-width maximum")
        << "１０" << 0 << "ab" << 0 << 0 << "" << Report(F{2, -8, 0, 2, 0, 2}, false) << 0u;
    QTest::newRow("maximum with letters")
        << "12a" << 0 << "ab" << 0 << 0 << "" << kNotNumeric << 0u;
    QTest::newRow("empty maximum") << "" << 0 << "ab" << 0 << 0 << "" << kNotNumeric << 0u;
}

void TestWindows::report() {
    QFETCH(QString, max);
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    QFETCH(uint, colour);

    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    status.txtMax->SetText(max);
    status.chkByte->SetValue(unit);
    // An empty clipboard value leaves the clipboard as it stands.
    if (!clipboard.isEmpty()) {
        QGuiApplication::clipboard()->setText(clipboard);
    }
    Type(main.txtInput, typed);
    Select(main, selStart, selEnd);
    // A programmatic selection shows only after a recount, which this mouse movement brings.
    MoveMouseOver(main);
    QTRY_COMPARE(status.lblStatus->Caption(), expected);
    QCOMPARE(status.lblStatus->ForeColor(), colour);
}

// After a red report, switching to the not-a-number message leaves the colour red; the message
// sets no colour of its own.
void TestWindows::notNumericKeepsColour() {
    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    status.txtMax->SetText(QStringLiteral("1"));
    // Typed by key, so each character changes the text and recounts.
    QTest::keyClicks(main.txtInput, "abc");
    QCOMPARE(status.lblStatus->ForeColor(), 0xFFu);

    status.txtMax->SetText(QStringLiteral("x"));
    QTest::keyClicks(main.txtInput, "d");
    QCOMPARE(status.lblStatus->Caption(), kNotNumeric);
    QCOMPARE(status.lblStatus->ForeColor(), 0xFFu);
}

void TestWindows::labelsReadableOnADarkWindow() {
    // The colours of qt6ct's "darker" scheme.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    // Restores the application palette even when a QVERIFY returns early, so later tests see the
    // palette they started with.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });

    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    const QColor window = status.palette().color(QPalette::Window);
    // The pixel of a label that stands out most from the window.
    const auto contrast = [&window](forms::Label* label) {
        const QImage image = label->grab().toImage();
        double most = 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                most = std::max(most, forms::ContrastRatio(QColor(image.pixel(x, y)), window));
            }
        }
        return most;
    };
    // The report black, then red.
    for (const QString& max : {QStringLiteral("256"), QStringLiteral("1")}) {
        status.txtMax->SetText(max);
        QTest::keyClicks(main.txtInput, "ab");
        for (forms::Label* label : {status.Label1, status.lblPrint, status.lblStatus}) {
            const double measured = contrast(label);
            QVERIFY2(measured >= 4.5, qPrintable(QStringLiteral("%1 with the maximum %2: %3:1")
                                                     .arg(label->objectName(), max)
                                                     .arg(measured, 0, 'f', 2)));
        }
    }
    QCOMPARE(status.lblStatus->ForeColor(), 0xFFu);
}

void TestWindows::recountTriggers() {
    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    using F = std::array<int, 6>;

    // A change of the text recounts, before the key is even released.
    QTest::keyPress(main.txtInput, Qt::Key_A);
    QCOMPARE(status.lblStatus->Caption(), Report(F{1, -255, 0, 1, 0, 1}, false));
    QTest::keyRelease(main.txtInput, Qt::Key_A);

    // Typing a maximum does not recount; the next key release does.
    status.txtMax->selectAll();
    QTest::keyClicks(status.txtMax, "10");
    QCOMPARE(status.txtMax->Text(), QStringLiteral("10"));
    QCOMPARE(status.lblStatus->Caption(), Report(F{1, -255, 0, 1, 0, 1}, false));
    // A bare key release in the main box is enough to recount, and the new maximum gives 1-10=-9.
    QTest::keyRelease(main.txtInput, Qt::Key_Shift);
    QCOMPARE(status.lblStatus->Caption(), Report(F{1, -9, 0, 1, 0, 1}, false));

    // A selection made without a key shows at the next mouse movement.
    Select(main, 0, 1);
    QCOMPARE(status.lblStatus->Caption(), Report(F{1, -9, 0, 1, 0, 1}, false));
    MoveMouseOver(main);
    QTRY_COMPARE(status.lblStatus->Caption(), Report(F{1, -9, 1, 0, 0, 0}, false));

    // So does a new clipboard text.
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    MoveMouseOver(main);
    QTRY_COMPARE(status.lblStatus->Caption(), Report(F{1, -9, 1, 0, 5, 5}, false));
}

void TestWindows::checkBoxClicks() {
    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    // "あa" counts 3 in bytes (2+1) and 2 in characters.
    main.txtInput->SetText(QStringLiteral("あa"));
    using F = std::array<int, 6>;
    // 8 pixels in at mid-height lands on the check box's indicator.
    const QPoint box(8, status.chkByte->height() / 2);

    QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, box);
    QCOMPARE(status.chkByte->Value(), 1);
    QCOMPARE(status.lblPrint->Caption(), QStringLiteral(" バイト"));
    QCOMPARE(status.lblStatus->Caption(), Report(F{3, -253, 0, 3, 0, 3}, true));

    QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, box);
    QCOMPARE(status.chkByte->Value(), 0);
    QCOMPARE(status.lblPrint->Caption(), QStringLiteral(" 文字"));
    QCOMPARE(status.lblStatus->Caption(), Report(F{2, -254, 0, 2, 0, 2}, false));

    status.chkByte->SetValue(2);
    // A click from the grayed state 2 goes to 1, bytes.
    QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, box);
    QCOMPARE(status.chkByte->Value(), 1);
    QCOMPARE(status.lblPrint->Caption(), QStringLiteral(" バイト"));
}

void TestWindows::statusRefusesUserClose() {
    windows().Start();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    // close() returns false: the user's close is refused, and the window stays visible and loaded.
    QVERIFY(!status.close());
    QVERIFY(status.isVisible());
    QVERIFY(status.IsLoaded());
}

// One click stores Byte 1 and two clicks bring it back to 0. The maximum is stored exactly as
// typed, numeric or not.
void TestWindows::closingWritesSettings_data() {
    QTest::addColumn<QString>("typedMax");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("storedMax");
    QTest::addColumn<QString>("storedByte");
    QTest::newRow("number, bytes") << "500" << 1 << "500"
                                   << "1";
    QTest::newRow("number, characters") << "12" << 2 << "12"
                                        << "0";
    QTest::newRow("not a number, as typed") << "12ab" << 0 << "12ab"
                                            << "0";
    QTest::newRow("full-width, as typed") << "１２" << 0 << "１２"
                                          << "0";
}

void TestWindows::closingWritesSettings() {
    QFETCH(QString, typedMax);
    QFETCH(int, clicks);
    QFETCH(QString, storedMax);
    QFETCH(QString, storedByte);

    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    status.txtMax->selectAll();
    // After selectAll, the typed text replaces the old maximum.
    Type(status.txtMax, typedMax);
    for (int i = 0; i < clicks; ++i) {
        QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, QPoint(8, 5));
    }

    // Closing the main window ends both windows, and the run ends with exit code 0.
    QCOMPARE(windows().RunUntilEnd([&main] { main.close(); }), 0);
    QVERIFY(!main.isVisible());
    QVERIFY(!status.isVisible());
    // A marker value that tells a missing key apart from any stored value.
    const QString none = QStringLiteral("(missing)");
    QCOMPARE(Operationini::ReadIni(QStringLiteral("Moji"), QStringLiteral("Max"), none), storedMax);
    QCOMPARE(Operationini::ReadIni(QStringLiteral("Moji"), QStringLiteral("Byte"), none),
             storedByte);
}

// Exit from the File menu writes nothing: the file's bytes stay identical even though the maximum
// and the unit were changed first.
void TestWindows::exitLeavesSettings() {
    Operationini::WriteIni(QStringLiteral("Moji"), QStringLiteral("Max"), QStringLiteral("100"));
    Operationini::WriteIni(QStringLiteral("Moji"), QStringLiteral("Byte"), QStringLiteral("0"));
    // The raw bytes are read, so any rewrite, even of the same values, would show.
    QFile file(windows().SettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    status.txtMax->selectAll();
    QTest::keyClicks(status.txtMax, "999");
    QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, QPoint(8, 5));

    QCOMPARE(windows().RunUntilEnd([&main] { main.mnuFileExit->trigger(); }), 0);
    QVERIFY(!main.isVisible());
    QVERIFY(!status.isVisible());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

namespace {

// Types a maximum and ticks the unit box, as a user would before closing.
void ChangeSettings(frmStatus& status) {
    status.txtMax->selectAll();
    QTest::keyClicks(status.txtMax, "321");
    QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, QPoint(8, 5));
}

// Counts the settings file's replacements while it lives.
class CountWrites {
public:
    // The hook stays installed until the object is destroyed, and every call to it adds one and
    // returns true.
    CountWrites()
        : hook_([this] {
              ++count_;
              return true;
          }) {}
    int Count() const { return count_; }

private:
    int count_ = 0;
    settings::ScopedBeforeCommit hook_;
};

} // namespace

// Every way the system can end the program: quit(), three signals, and Qt-style closing of every
// window, in either order.
void TestWindows::systemCloseWritesSettingsOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("quit()") << "quit";
    QTest::newRow("SIGTERM") << "SIGTERM";
    QTest::newRow("SIGHUP") << "SIGHUP";
    QTest::newRow("SIGINT") << "SIGINT";
    QTest::newRow("windows closed, status first") << "status first";
    QTest::newRow("windows closed, main first") << "main first";
}

void TestWindows::systemCloseWritesSettingsOnce() {
    QFETCH(QString, how);
    // Called before either set of windows starts, so the reference run and the system close run
    // alike with it in place.
    forms::Application::HandleSystemCloses();

    // What the user's own close writes, for comparison.
    int userCloseWrites = 0;
    {
        // A separate set of windows, scoped so that it is gone before the test's own windows
        // start. Its user close gives the number of writes to expect.
        Windows other;
        other.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&other.Status()));
        ChangeSettings(other.Status());
        const CountWrites writes;
        QCOMPARE(other.RunUntilEnd([&other] { other.Main().close(); }), 0);
        userCloseWrites = writes.Count();
    }
    // At least one write is required, otherwise comparing the counts below would prove nothing.
    QVERIFY(userCloseWrites > 0);

    windows().Start();
    frmMain& main = Main();
    frmStatus& status = Status();
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    ChangeSettings(status);

    const CountWrites writes;
    const int code = windows().RunUntilEnd([&] {
        if (how == "quit") {
            QCoreApplication::quit();
        } else if (how.startsWith("SIG")) {
            // The signal is chosen by name, and SIGINT is the remaining case.
            std::raise(how == "SIGTERM" ? SIGTERM : how == "SIGHUP" ? SIGHUP : SIGINT);
        } else {
            // What Qt does when it closes every window: in an order of its
            // own, giving up at the first window that stays open.
            const forms::SystemClose systemClose;
            QWidget* first = how == "status first" ? static_cast<QWidget*>(&status) : &main;
            QWidget* second = first == &main ? static_cast<QWidget*>(&status) : &main;
            // The second window is closed only if the first accepted, as Qt gives up at the first
            // window that stays open.
            if (first->close()) {
                second->close();
            }
        }
    });
    QCOMPARE(code, 0);
    QVERIFY(!main.isVisible());
    QVERIFY(!status.isVisible());
    QVERIFY(!main.IsLoaded());
    QVERIFY(!status.IsLoaded());
    // Exactly as many writes as the user's close, so no way of ending writes the settings twice.
    QCOMPARE(writes.Count(), userCloseWrites);
    const QString none = QStringLiteral("(missing)");
    QCOMPARE(Operationini::ReadIni(QStringLiteral("Moji"), QStringLiteral("Max"), none),
             QStringLiteral("321"));
    QCOMPARE(Operationini::ReadIni(QStringLiteral("Moji"), QStringLiteral("Byte"), none),
             QStringLiteral("1"));

    // Afterwards the user's own close of the status window is refused again.
    windows().Start();
    QVERIFY(QTest::qWaitForWindowExposed(&Status()));
    QVERIFY(!Status().close());
    QVERIFY(Status().isVisible());
}

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
