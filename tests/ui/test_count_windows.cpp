// The command line's report against the status window's, for the same text
// and the same settings file, with nothing selected and an empty clipboard.

#include "ui/count_command.h"
#include "window_test.h"

#include <QBuffer>
#include <QFile>

// Built with false, so init() makes the windows without starting them and a test can write the
// settings file before they read it.
class TestCountWindows : public WindowTest {
    Q_OBJECT

public:
    TestCountWindows() : WindowTest(false) {}

private slots:
    void sameReport_data();
    void sameReport();
};

void TestCountWindows::sameReport_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");
    // The same text as the file, before decoding, as a user would paste it into the box.
    QTest::addColumn<QString>("pasted"); // the same text, as pasted into the box

    // Byte=0 measures characters and Byte=1 bytes, both with a maximum of 10.
    const QByteArray chars("[Moji]\r\nMax=10\r\nByte=0\r\n");
    const QByteArray bytes("[Moji]\r\nMax=10\r\nByte=1\r\n");
    QTest::newRow("noSettingsFile") << QByteArray() << QStringList() << QByteArray("abc") << "abc";
    QTest::newRow("lfLines") << chars << QStringList() << QByteArray("\xE3\x81\x82\nb\n")
                             << "あ\nb\n";
    QTest::newRow("crLines") << chars << QStringList() << QByteArray("a\rb\r\r") << "a\rb\r\r";
    QTest::newRow("crLfLines") << bytes << QStringList() << QByteArray("\xE3\x81\x82\r\nb")
                               << "あ\r\nb";
    QTest::newRow("exactlyTheMaximum")
        << bytes << QStringList() << QByteArray("\xE3\x81\x82\xE3\x81\x84\r\nab") << "あい\nab";
    QTest::newRow("overInBytes") << bytes << QStringList()
                                 << QByteArray("\xE3\x81\x82\xE3\x81\x84\r\nabc") << "あい\nabc";
    QTest::newRow("cp932File") << bytes << QStringList() << QByteArray("\x82\xA0\x82\xA2\xB1\xB2")
                               << "あいｱｲ";
    QTest::newRow("utf16leFile") << chars << QStringList()
                                 << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE\x0A\x00", 8) << "😀\n";
    QTest::newRow("unheldInBytes")
        << bytes << QStringList() << QByteArray("caf\xC3\xA9 \xF0\x9F\x98\x80") << "café 😀";
    QTest::newRow("grayedUnit") << QByteArray("[Moji]\r\nMax=3\r\nByte=2\r\n") << QStringList()
                                << QByteArray("\xE3\x81\x82\xE3\x81\x84") << "あい";
    QTest::newRow("fullWidthMaximum") << QByteArray("[Moji]\r\nMax=\x82\x52\r\n") << QStringList()
                                      << QByteArray("abcd") << "abcd";
    QTest::newRow("notANumber") << QByteArray("[Moji]\r\nMax=ten\r\n") << QStringList()
                                << QByteArray("abc") << "abc";
    QTest::newRow("separators") << chars << QStringList()
                                << QByteArray("a\xE2\x80\xA8"
                                              "b\xE2\x80\xA9"
                                              "c\x0B"
                                              "d\x0C"
                                              "e\xC2\x85"
                                              "f\xEF\xB7\x90"
                                              "g\xEF\xB7\x91"
                                              "\r\xE2\x80\xA9")
                                << QString::fromUtf8(
                                       "a\u2028b\u2029c\vd\fe\u0085f\uFDD0g\uFDD1\r\u2029");
    // The length is given because the bytes hold a NUL, at which the one-argument constructors
    // would stop.
    QTest::newRow("nul") << chars << QStringList() << QByteArray("a\0b", 3)
                         << QString::fromUtf8(QByteArray("a\0b", 3));
    QTest::newRow("emptyFile") << chars << QStringList() << QByteArray() << "";
}

void TestCountWindows::sameReport() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QString, pasted);

    // The file is written before Start(), so that the windows read these settings when they open.
    if (!ini.isEmpty()) {
        QFile settings(windows().SettingsFile());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        QCOMPARE(settings.write(ini), ini.size());
    }
    windows().Start();
    // The box takes the text as a paste over its empty selection, so it turns the line breaks into
    // its own.
    Main().txtInput->SetSelText(pasted);
    // An empty paste changes nothing; a mouse movement recounts all the same.
    MoveMouseOver(Main());
    const QString caption = Status().lblStatus->Caption();
    QVERIFY(!caption.isEmpty());
    // The label turns red when the text is over the maximum; this decides the status expected
    // below.
    const bool red = Status().lblStatus->ForeColor() == count::kRed;

    QByteArray input = file;
    QBuffer in(&input);
    QBuffer out;
    QBuffer errors;
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(errors.open(QIODevice::WriteOnly));
    const int status =
        ui::CountCommand(QStringList{QStringLiteral("--count")} + arguments, in, out, errors);

    // The caption separates its lines with CR LF, while the command prints LF.
    QString expected = caption;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The caption for a maximum that is not a number has no line end, and the command ends it with
    // LF.
    if (caption == kNotNumeric) {
        expected += u'\n';
    }
    QCOMPARE(QString::fromUtf8(out.data()), expected);
    // Status 2 for a maximum that is not a number, 1 when the window shows red, otherwise 0.
    QCOMPARE(status, caption == kNotNumeric ? 2 : red ? 1 : 0);
    // In no row does the command write anything to standard error.
    QCOMPARE(errors.data(), QByteArray());
}

QTEST_MAIN(TestCountWindows)
#include "test_count_windows.moc"
