// The tri-state check box: its values, and one Click for every change the
// user makes, however it is made.

#include "platform/forms/checkbox.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

class TestCheckBox : public QObject {
    Q_OBJECT

private slots:
    void userChangeIsOneClick_data();
    void userChangeIsOneClick();
    void readsAsACheckBox();
    void valueFromCodeIsNoClick();
};

// Nine rows: three ways of acting, each from a cleared (0), ticked (1) and grayed (2) box; the
// rows expect cleared and grayed to tick and only ticked to clear.
void TestCheckBox::userChangeIsOneClick_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    for (const char* how : {"mouse", "space bar", "accessible toggle"}) {
        QTest::addRow("%s: clear ticks", how) << how << 0 << 1;
        QTest::addRow("%s: ticked clears", how) << how << 1 << 0;
        QTest::addRow("%s: grayed ticks", how) << how << 2 << 1;
    }
}

void TestCheckBox::userChangeIsOneClick() {
    QFETCH(QString, how);
    QFETCH(int, before);
    QFETCH(int, after);

    QWidget window;
    forms::CheckBox box(&window);
    box.setText(QStringLiteral("box"));
    box.resize(100, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The starting value is set before the handler is connected, so setting it cannot add to seen.
    box.SetValue(before);

    // The handler reads the new value.
    QList<int> seen;
    // The handler records Value() at each Click, so the check below proves the value has already
    // changed by the time Click is raised, not just that Click came.
    connect(&box, &forms::CheckBox::Click, &box, [&] { seen.append(box.Value()); });

    if (how == "mouse") {
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 10));
    } else if (how == "space bar") {
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Space);
    } else {
        // This path acts through Qt's accessibility interface, as assistive software would, and
        // requires the box to offer the standard toggle action.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(accessible != nullptr);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions != nullptr);
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QVERIFY(actions->actionNames().contains(toggle));
        actions->doAction(toggle);
    }
    QCOMPARE(box.Value(), after);
    // Exactly one Click carrying the new value: for example a grayed box toggled by the space bar
    // gives seen == {1}.
    QCOMPARE(seen, QList<int>{after});
}

void TestCheckBox::readsAsACheckBox() {
    QWidget parent;
    forms::CheckBox box(&parent);
    // The '&' marks B as the mnemonic; the accessible name must come without it while the
    // parentheses stay.
    box.setText(QStringLiteral("バイト数で判別する(&B)"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::CheckBox);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("バイト数で判別する(B)"));
    const struct {
        int value;
        bool checked;
        bool mixed;
    } states[] = {{0, false, false}, {1, true, false}, {2, false, true}};
    for (const auto& s : states) {
        box.SetValue(s.value);
        QVERIFY(accessible->state().checkable);
        QCOMPARE(bool(accessible->state().checked), s.checked);
        QCOMPARE(bool(accessible->state().checkStateMixed), s.mixed);
    }
}

void TestCheckBox::valueFromCodeIsNoClick() {
    QWidget parent;
    forms::CheckBox box(&parent);
    QSignalSpy clicks(&box, &forms::CheckBox::Click);
    // Values set from code, including 2 straight to 0 and back, read back as set and raise no
    // Click.
    for (const int value : {1, 2, 0, 2, 1}) {
        box.SetValue(value);
        QCOMPARE(box.Value(), value);
    }
    // Values outside 0..2 are ignored.
    box.SetValue(3);
    // After SetValue(3) the value is still 1, the last valid one set by the loop.
    QCOMPARE(box.Value(), 1);
    QCOMPARE(clicks.count(), 0);
}

QTEST_MAIN(TestCheckBox)
#include "test_checkbox.moc"
