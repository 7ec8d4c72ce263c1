// The tri-state check box and its Click.

#include "platform/forms/checkbox.h"

#include <QSignalSpy>
#include <QTest>

class TestCheckBox : public QObject {
    Q_OBJECT

private slots:
    void checkBoxClick_data();
    void checkBoxClick();
};

void TestCheckBox::checkBoxClick_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("clear ticks") << 0 << 1;
    QTest::newRow("ticked clears") << 1 << 0;
    QTest::newRow("grayed ticks") << 2 << 1;
}

void TestCheckBox::checkBoxClick() {
    QFETCH(int, before);
    QFETCH(int, after);

    QWidget parent;
    forms::CheckBox box(&parent);
    box.setText(QStringLiteral("box"));
    box.resize(100, 20);
    QSignalSpy clicks(&box, &forms::CheckBox::Click);
    box.SetValue(before);
    QCOMPARE(box.Value(), before);
    QCOMPARE(clicks.count(), 0);

    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(box.Value(), after);
    QCOMPARE(clicks.count(), 1);

    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Space);
    QCOMPARE(box.Value(), after == 1 ? 0 : 1);
    QCOMPARE(clicks.count(), 2);
}

QTEST_MAIN(TestCheckBox)
#include "test_checkbox.moc"
