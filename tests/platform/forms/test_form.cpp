// The life cycle of a form and its measures in twips.

#include "platform/forms/form.h"
#include "platform/forms/twips.h"

#include <QTest>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A form that records its handlers and can be told to cancel.
class RecordingForm : public forms::Form {
public:
    std::vector<QString> calls;
    int cancelQuery = 0;
    int cancelUnload = 0;
    int resizes = 0;

protected:
    void Form_Load() override { calls.push_back(QStringLiteral("Load")); }
    void Form_Resize() override { ++resizes; }
    void Form_QueryUnload(int& Cancel, int UnloadMode) override {
        calls.push_back(QStringLiteral("QueryUnload %1").arg(UnloadMode));
        Cancel = cancelQuery;
    }
    void Form_Unload(int& Cancel) override {
        calls.push_back(QStringLiteral("Unload"));
        Cancel = cancelUnload;
    }
};

// A form that notes its outer width at every Form_Resize, and can be told
// to grow itself from within its next one, as a form that fits its contents
// does.
class MeasuringForm : public forms::Form {
public:
    std::vector<double> widths;
    double growBy = 0;

protected:
    void Form_Resize() override {
        widths.push_back(Width());
        if (growBy != 0) {
            const double grow = std::exchange(growBy, 0);
            SetClientSize(ScaleWidth() + grow, ScaleHeight(), false);
            widths.push_back(Width());
        }
    }
};

// A second form kept loaded so that unloading the one under test does not
// end the test program.
class KeepAlive : public forms::Form {};

} // namespace

class TestForm : public QObject {
    Q_OBJECT

private slots:
    void init() {
        keepAlive_ = std::make_unique<KeepAlive>();
        keepAlive_->Load();
    }
    void cleanup() { keepAlive_.reset(); }

    void formClientSizeInTwips();
    void formUnload_data();
    void formUnload();
    void formResizeAtFirstShow();
    void formResizeSeesEachNewSize();

private:
    std::unique_ptr<KeepAlive> keepAlive_;
};

void TestForm::formClientSizeInTwips() {
    RecordingForm form;
    form.SetClientSize(2670, 2325, true);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const double twipsPerPixel = forms::kTwipsPerInch / form.logicalDpiX();
    QVERIFY(qAbs(form.ScaleWidth() - 2670) < twipsPerPixel);
    QVERIFY(qAbs(form.ScaleHeight() - 2325) < twipsPerPixel);
    QCOMPARE(form.Client()->width(), forms::TwipsToPixelsX(&form, 2670));

    form.SetLeft(150 * twipsPerPixel);
    form.SetTop(90 * twipsPerPixel);
    QTRY_COMPARE(form.frameGeometry().topLeft(), QPoint(150, 90));
    QCOMPARE(form.Left(), 150 * twipsPerPixel);
    QCOMPARE(form.Width(), form.frameGeometry().width() * twipsPerPixel);
}

void TestForm::formUnload_data() {
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<int>("cancelQuery");
    QTest::addColumn<int>("cancelUnload");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("unloaded");

    const QStringList all{"Load", "QueryUnload 0", "Unload"};
    QTest::newRow("user closes") << true << 0 << 0 << all << true;
    QTest::newRow("user close cancelled by QueryUnload")
        << true << 1 << 0 << QStringList{"Load", "QueryUnload 0"} << false;
    QTest::newRow("user close cancelled by Unload") << true << 0 << 1 << all << false;
    QTest::newRow("program unloads")
        << false << 0 << 0 << QStringList{"Load", "QueryUnload 1", "Unload"} << true;
    QTest::newRow("program unload cancelled")
        << false << 1 << 0 << QStringList{"Load", "QueryUnload 1"} << false;
}

void TestForm::formUnload() {
    QFETCH(bool, byUser);
    QFETCH(int, cancelQuery);
    QFETCH(int, cancelUnload);
    QFETCH(QStringList, calls);
    QFETCH(bool, unloaded);

    RecordingForm form;
    form.cancelQuery = cancelQuery;
    form.cancelUnload = cancelUnload;
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (byUser) {
        form.close();
    } else {
        QCOMPARE(form.Unload(), unloaded);
    }
    QCOMPARE(QStringList(form.calls.begin(), form.calls.end()), calls);
    QCOMPARE(form.IsLoaded(), !unloaded);
    QCOMPARE(form.isVisible(), !unloaded);
}

void TestForm::formResizeAtFirstShow() {
    RecordingForm form;
    form.SetClientSize(3000, 2000, false);
    form.Load();
    QCOMPARE(form.resizes, 0);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.resizes >= 1);
    // The place is asked of the X server once more after the expose's
    // events; a move after that is the user's.
    QCoreApplication::sendPostedEvents();

    const int before = form.resizes;
    form.move(form.pos() + QPoint(30, 20));
    QTest::qWait(0);
    QCOMPARE(form.resizes, before);
    form.resize(form.size() + QSize(40, 10));
    QTRY_VERIFY(form.resizes > before);
}

void TestForm::formResizeSeesEachNewSize() {
    MeasuringForm form;
    form.SetClientSize(3000, 2000, false);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const double twipsPerPixel = forms::kTwipsPerInch / form.logicalDpiX();
    const auto outerWidth = [&form, twipsPerPixel] {
        return form.frameGeometry().width() * twipsPerPixel;
    };

    // Each change of size is measured afresh, not as the one before.
    for (const QSize grow : {QSize(60, 0), QSize(-30, 20), QSize(90, -10)}) {
        form.widths.clear();
        form.resize(form.size() + grow);
        QTRY_VERIFY(!form.widths.empty() && qAbs(form.widths.back() - outerWidth()) < 0.5);
    }

    // A form that grows itself while it handles a change of size reads its
    // new width at once.
    form.widths.clear();
    form.growBy = 1500;
    form.resize(form.size() + QSize(0, 15));
    QTRY_VERIFY(form.growBy == 0 && !form.widths.empty());
    QVERIFY(qAbs(form.widths.back() - outerWidth()) < 0.5);
    QVERIFY(form.widths.back() > 3000 + 1500);
}

QTEST_MAIN(TestForm)
#include "test_form.moc"
