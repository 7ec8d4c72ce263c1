// The marks through both windows: where the text passes the maximum the
// user typed, the characters Shift-JIS cannot hold in byte mode, the
// report's tooltips and what a screen reader is told about the report.

#include "window_test.h"

#include <QAccessible>
#include <QApplication>
#include <optional>

#if defined(VARNOKU_HAVE_QPA)
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

namespace {

const QString kOver = QStringLiteral("最大文字数を超えています。\r\n");
const QString kWithin = QStringLiteral("最大文字数以内です。\r\n");

const QString kCharactersTip = QStringLiteral("文字数の数え方：\n"
                                              "・UTF-16 の単位で数えます。絵文字や「𠮷」は 2 と"
                                              "数えます。\n"
                                              "・改行は 2 と数えます。");
const QString kBytesTip =
    QStringLiteral("バイト数の数え方：\n"
                   "・シフトJIS（コードページ 932）に変換したときのバイト"
                   "数です。\n"
                   "・半角カナと ASCII 文字は 1、全角の文字は 2 と数えます。\n"
                   "・シフトJISにない文字は「?」になるため 1 と数えます。\n"
                   "・改行は 2 と数えます。");

// The accessible events the program sends, as a screen reader would get
// them: notifications shown, and any move of the focus.
struct Told {
    QAccessible::Event type;
    QObject* object;
    QObject* parent; // the accessible parent's object
    QString name;
};

QList<Told>& Events() {
    static QList<Told> events;
    return events;
}

void Record(QAccessibleEvent* event) {
    QAccessibleInterface* accessible = event->accessibleInterface();
    if (accessible == nullptr) {
        return;
    }
    const bool notification =
        event->type() == QAccessible::ObjectShow && accessible->role() == QAccessible::Notification;
    if (!notification && event->type() != QAccessible::Focus) {
        return;
    }
    QAccessibleInterface* parent = accessible->parent();
    Events().append({event->type(), event->object(), parent != nullptr ? parent->object() : nullptr,
                     accessible->text(QAccessible::Name)});
}

QStringList Announced() {
    QStringList names;
    for (const Told& told : Events()) {
        if (told.type == QAccessible::ObjectShow) {
            names.append(told.name);
        }
    }
    return names;
}

} // namespace

class TestMarks : public WindowTest {
    Q_OBJECT

public:
    TestMarks() : WindowTest(true) {}

private slots:
    void limitMark_data();
    void limitMark();
    void marksFollowTheMaximumAndTheUnit();
    void reportToolTips();
    void screenReaderIsToldOfTheReportsTurns();
};

void TestMarks::limitMark_data() {
    QTest::addColumn<QString>("max");
    QTest::addColumn<int>("unit"); // the check box
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start"); // -1: no mark

    QTest::newRow("within") << "256" << 0 << "abc" << -1;
    QTest::newRow("exactly the maximum") << "4" << 0 << "abcd" << -1;
    QTest::newRow("characters") << "3" << 0 << "abcd" << 3;
    QTest::newRow("bytes") << "3" << 1 << "あいう" << 1;
    QTest::newRow("grayed counts characters") << "3" << 2 << "あいうえ" << 3;
    QTest::newRow("full-width digits") << "２" << 0 << "abc" << 2;
    QTest::newRow("a fraction rounds to even") << "2.5" << 0 << "abcd" << 2;
    QTest::newRow("emoji at the maximum, characters") << "2" << 0 << "a😀b" << 1;
    QTest::newRow("CR LF at the maximum, bytes") << "3" << 1 << "あ\nい" << 1;
    // No room for any text: no mark, though the report is red.
    QTest::newRow("0") << "0" << 0 << "abc" << -1;
    QTest::newRow("negative") << "-5" << 1 << "abc" << -1;
    QTest::newRow("not a number") << "abc" << 0 << "abcdef" << -1;
    QTest::newRow("empty") << "" << 0 << "abc" << -1;
}

void TestMarks::limitMark() {
    QFETCH(QString, max);
    QFETCH(int, unit);
    QFETCH(QString, text);
    QFETCH(int, start);

    Status().txtMax->SetText(max);
    Status().chkByte->SetValue(unit);
    Main().txtInput->SetText(text);
    QCOMPARE(Main().txtInput->LimitMarkStart().value_or(-1), start);
    if (start >= 0) {
        QCOMPARE(Status().lblStatus->ForeColor(), count::kRed);
    }
}

void TestMarks::marksFollowTheMaximumAndTheUnit() {
    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->SetText(QStringLiteral("あいcaféう"));
    QCOMPARE(main.txtInput->LimitMarkStart(), std::nullopt);
    QVERIFY(main.txtInput->UnheldMarks().empty());

    // A new maximum shows at the next recount, as the report does.
    status.txtMax->SetText(QStringLiteral("4"));
    QCOMPARE(main.txtInput->LimitMarkStart(), std::nullopt);
    MoveMouseOver(main);
    QCOMPARE(main.txtInput->LimitMarkStart(), std::optional<int>(4));

    // Bytes: the limit moves, and what Shift-JIS cannot hold is marked.
    QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, QPoint(8, 5));
    QCOMPARE(status.chkByte->Value(), 1);
    QCOMPARE(main.txtInput->LimitMarkStart(), std::optional<int>(2));
    QCOMPARE(main.txtInput->UnheldMarks(), (std::vector<forms::TextRange>{{5, 6}}));

    status.txtMax->SetText(QStringLiteral("最大"));
    MoveMouseOver(main);
    QCOMPARE(main.txtInput->LimitMarkStart(), std::nullopt);
    QCOMPARE(main.txtInput->UnheldMarks().size(), 1U);

    QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, QPoint(8, 5));
    QVERIFY(main.txtInput->UnheldMarks().empty());
}

void TestMarks::reportToolTips() {
    frmStatus& status = Status();
    Main().txtInput->SetText(QStringLiteral("abc"));
    QCOMPARE(status.lblStatus->toolTip(), kCharactersTip);
    QTest::mouseClick(status.chkByte, Qt::LeftButton, {}, QPoint(8, 5));
    QCOMPARE(status.lblStatus->toolTip(), kBytesTip);
    // The message keeps the tooltip of the unit.
    status.txtMax->SetText(QStringLiteral("x"));
    MoveMouseOver(Main());
    QCOMPARE(status.lblStatus->Caption(), kNotNumeric);
    QCOMPARE(status.lblStatus->toolTip(), kBytesTip);
}

// When the report turns red or black, or the message comes or goes, the
// report label shows a notification of its own with the report's new text,
// which a screen reader speaks wherever the focus is; the focus stays in the
// text. Recounts that change only the figures tell nothing.
void TestMarks::screenReaderIsToldOfTheReportsTurns() {
#if !defined(VARNOKU_HAVE_QPA)
    QSKIP("built without Qt's private headers, which switch accessibility on");
#else
    // As a screen reader that starts listening switches it on.
    QPlatformAccessibility* accessibility =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(accessibility != nullptr);
    accessibility->setActive(true);
    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), main.txtInput);
    Events().clear();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Record);

    main.txtInput->SetText(QStringLiteral("abc"));
    MoveMouseOver(main);
    status.txtMax->SetText(QStringLiteral("2"));
    MoveMouseOver(main);
    MoveMouseOver(main);
    Type(main.txtInput, QStringLiteral("d"));
    status.txtMax->SetText(QStringLiteral("4"));
    MoveMouseOver(main);
    status.txtMax->SetText(QStringLiteral("x"));
    MoveMouseOver(main);
    MoveMouseOver(main);
    status.txtMax->SetText(QStringLiteral("2"));
    MoveMouseOver(main);

    QAccessible::installUpdateHandler(previous);
    accessibility->setActive(false);
    QCOMPARE(Announced(), (QStringList{kOver + Report({3, 1, 0, 3, 0, 3}, false),
                                       kWithin + Report({4, 0, 0, 4, 0, 4}, false), kNotNumeric,
                                       kOver + Report({4, 2, 0, 4, 0, 4}, false)}));
    for (const Told& told : Events()) {
        QCOMPARE(told.type, QAccessible::ObjectShow);
        QCOMPARE(told.parent, status.lblStatus);
        QCOMPARE(told.object->parent(), status.lblStatus);
    }
    QCOMPARE(QApplication::focusWidget(), main.txtInput);
#endif
}

QTEST_MAIN(TestMarks)
#include "test_marks.moc"
