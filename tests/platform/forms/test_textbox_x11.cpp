// The text box under a real X server with a window manager: dragging the
// selection within the box and to another program with the mouse, a file
// dragged in from another program, and what another program reads from the
// X11 selection (what a middle click pastes).

#include "platform/forms/textbox.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

namespace {

// Runs selection_peer with `arguments`.
std::unique_ptr<QProcess> StartPeer(const QStringList& arguments) {
    auto peer = std::make_unique<QProcess>();
    peer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer->start(QStringLiteral(VARNOKU_SELECTION_PEER), arguments);
    return peer;
}

// What another program reads from the X11 selection.
QString ReadPrimary() {
    const std::unique_ptr<QProcess> peer = StartPeer({QStringLiteral("primary")});
    // This program answers for the selection while the other one waits.
    QByteArray out;
    for (int i = 0; i < 300 && peer->state() != QProcess::NotRunning; ++i) {
        QTest::qWait(20);
        out += peer->readAllStandardOutput();
    }
    out += peer->readAllStandardOutput();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(out.trimmed()));
}

// The middle of the gap between two characters, or after the last, in
// screen coordinates.
QPoint GlobalAt(const forms::TextBox& box, int position, int dx = 0) {
    QTextCursor cursor(box.document());
    cursor.setPosition(position);
    return box.viewport()->mapToGlobal(box.cursorRect(cursor).center() + QPoint(dx, 0));
}

} // namespace

class TestTextBoxX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void primaryKeepsWhatWasSelected_data();
    void primaryKeepsWhatWasSelected();
    void dragTheSelection_data();
    void dragTheSelection();
    void dropAFile_data();
    void dropAFile();

private:
    // The X server gives this program the selection only at a time later
    // than the last owner's: a change of the window's title brings a fresh
    // time through the property change the X server reports.
    void TellQtTheTime();
    // Drags with the real pointer, as a hand would: press at `from`, move
    // past the distance that starts a drag, on to `to`, and let go there;
    // Ctrl held from the start of the drag when `copy`.
    static void Drag(QPoint from, QPoint to, bool copy, QProcess& xdotool);

    QWidget window_;
    forms::TextBox* box_ = nullptr;
};

void TestTextBoxX11::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X11 display");
    }
    box_ = new forms::TextBox(&window_);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(20);
    box_->setFont(font);
    window_.setGeometry(40, 60, 420, 160);
    box_->setGeometry(window_.rect());
    window_.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window_));
    window_.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window_));
    box_->setFocus();
}

void TestTextBoxX11::init() {
    if (box_ != nullptr) {
        box_->SetText(QStringLiteral("hello world"));
        box_->SetFileDrop(nullptr);
    }
}

void TestTextBoxX11::TellQtTheTime() {
    static int changes = 0;
    window_.setWindowTitle(QString::number(++changes));
    QTest::qWait(100);
}

void TestTextBoxX11::primaryKeepsWhatWasSelected_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("text"); // the box's text after it

    QTest::newRow("still selected") << ""
                                    << "hello world";
    QTest::newRow("selection cleared by Ctrl+End") << "Ctrl+End"
                                                   << "hello world";
    QTest::newRow("then typed after it") << "Ctrl+End x"
                                         << "hello worldx";
    QTest::newRow("then Backspace into it") << "Ctrl+End Backspace"
                                            << "hello worl";
    QTest::newRow("typed over") << "x"
                                << "x";
}

// Select all, then what the row says: another program still reads what was
// selected.
void TestTextBoxX11::primaryKeepsWhatWasSelected() {
    QFETCH(QString, then);
    QFETCH(QString, text);

    TellQtTheTime();
    QTest::keyClick(box_, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box_->SelText(), QStringLiteral("hello world"));
    for (const QString& key : then.split(u' ', Qt::SkipEmptyParts)) {
        if (key == QLatin1String("Ctrl+End")) {
            QTest::keyClick(box_, Qt::Key_End, Qt::ControlModifier);
        } else if (key == QLatin1String("Backspace")) {
            QTest::keyClick(box_, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(box_, key);
        }
    }
    QCOMPARE(box_->Text(), text);
    QCOMPARE(ReadPrimary(), QStringLiteral("hello world"));
}

void TestTextBoxX11::Drag(QPoint from, QPoint to, bool copy, QProcess& xdotool) {
    const auto point = [](QPoint at) {
        return QStringList{QString::number(at.x()), QString::number(at.y())};
    };
    QStringList script{QStringLiteral("mousemove"), QStringLiteral("--sync")};
    script << point(from) << QStringLiteral("sleep") << QStringLiteral("0.3")
           << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
           << QStringLiteral("0.3");
    // A few steps past the distance that starts a drag.
    for (int step = 1; step <= 3; ++step) {
        script << QStringLiteral("mousemove") << point(from + QPoint(8 * step, 0))
               << QStringLiteral("sleep") << QStringLiteral("0.2");
    }
    if (copy) {
        script << QStringLiteral("keydown") << QStringLiteral("ctrl");
    }
    for (const QPoint at : {to - QPoint(6, 0), to}) {
        script << QStringLiteral("mousemove") << point(at) << QStringLiteral("sleep")
               << QStringLiteral("0.3");
    }
    script << QStringLiteral("mouseup") << QStringLiteral("1");
    if (copy) {
        script << QStringLiteral("keyup") << QStringLiteral("ctrl");
    }
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    xdotool.start(QStringLiteral("xdotool"), script);
}

void TestTextBoxX11::dragTheSelection_data() {
    QTest::addColumn<bool>("toAnotherProgram");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("text");    // the box's text after the drop
    QTest::addColumn<QString>("dropped"); // what the other program got

    QTest::newRow("moved within the box") << false << false << " worldhello"
                                          << "";
    QTest::newRow("copied within the box, Ctrl held") << false << true << "hello worldhello"
                                                      << "";
    QTest::newRow("moved to another program") << true << false << " world"
                                              << "drop move hello";
    QTest::newRow("copied to another program, Ctrl held") << true << true << "hello world"
                                                          << "drop copy hello";
}

// Select "hello", drag it with the mouse to the end of the text, or into
// another program's window.
void TestTextBoxX11::dragTheSelection() {
    QFETCH(bool, toAnotherProgram);
    QFETCH(bool, copy);
    QFETCH(QString, text);
    QFETCH(QString, dropped);

    std::unique_ptr<QProcess> peer;
    QPoint to = GlobalAt(*box_, 11, 12);
    if (toAnotherProgram) {
        peer = StartPeer({QStringLiteral("drop"), QStringLiteral("520"), QStringLiteral("60"),
                          QStringLiteral("300"), QStringLiteral("160")});
        QVERIFY(peer->waitForReadyRead(30000));
        const QList<QByteArray> ready = peer->readLine().trimmed().split(' ');
        QCOMPARE(ready.value(0), QByteArray("ready"));
        to = QPoint(ready.value(1).toInt() + ready.value(3).toInt() / 2,
                    ready.value(2).toInt() + ready.value(4).toInt() / 2);
        window_.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window_));
    }
    QTextCursor cursor = box_->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    box_->setTextCursor(cursor);

    QProcess xdotool;
    Drag(GlobalAt(*box_, 2), to, copy, xdotool);
    QVERIFY(xdotool.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(box_->Text(), text, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 15000);
    QCOMPARE(xdotool.exitCode(), 0);
    if (peer) {
        QTRY_VERIFY_WITH_TIMEOUT(peer->canReadLine(), 15000);
        const QByteArray line = peer->readLine().trimmed();
        const qsizetype space = line.lastIndexOf(' ');
        QCOMPARE(QString::fromUtf8(line.left(space) + ' ' +
                                   QByteArray::fromPercentEncoding(line.mid(space + 1))),
                 dropped);
        // The move took the text out of the box only once it was dropped.
        QCOMPARE(box_->Text(), text);
        peer->kill();
        peer->waitForFinished();
    }
}

void TestTextBoxX11::dropAFile_data() {
    QTest::addColumn<bool>("take");    // the box's hook takes the file
    QTest::addColumn<QString>("text"); // the box's text after the drop

    QTest::newRow("refused") << false << "hello world";
    QTest::newRow("taken") << true << "hello日本\r\nX world";
}

// A file dragged from another program (as from a file manager) and dropped
// after "hello".
void TestTextBoxX11::dropAFile() {
    QFETCH(bool, take);
    QFETCH(QString, text);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("dropped.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xE6\x97\xA5\xE6\x9C\xAC\nX");
    file.close();
    QList<QList<QUrl>> heard;
    box_->SetFileDrop([&heard, take](const QList<QUrl>& files) -> std::optional<QString> {
        heard.append(files);
        QFile dropped(files.value(0).toLocalFile());
        if (!take || !dropped.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return QString::fromUtf8(dropped.readAll());
    });

    const std::unique_ptr<QProcess> peer =
        StartPeer({QStringLiteral("drag"), QUrl::fromLocalFile(file.fileName()).toString(),
                   QStringLiteral("520"), QStringLiteral("300"), QStringLiteral("300"),
                   QStringLiteral("160")});
    QVERIFY(peer->waitForReadyRead(30000));
    const QList<QByteArray> ready = peer->readLine().trimmed().split(' ');
    QCOMPARE(ready.value(0), QByteArray("ready"));
    const QPoint from(ready.value(1).toInt() + ready.value(3).toInt() / 2,
                      ready.value(2).toInt() + ready.value(4).toInt() / 2);

    QProcess xdotool;
    Drag(from, GlobalAt(*box_, 5), false, xdotool);
    QVERIFY(xdotool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(peer->canReadLine(), 15000);
    // The other program proposed a move; the file is never moved away.
    const QByteArray dragged = peer->readLine().trimmed();
    QVERIFY2(dragged.startsWith("dragged ") && dragged != "dragged move", dragged.constData());
    QTRY_COMPARE_WITH_TIMEOUT(xdotool.state(), QProcess::NotRunning, 15000);
    QCOMPARE(xdotool.exitCode(), 0);
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first(), QList<QUrl>{QUrl::fromLocalFile(file.fileName())});
    QCOMPARE(box_->Text(), text);
    QVERIFY(file.exists());
    peer->kill();
    peer->waitForFinished();
}

QTEST_MAIN(TestTextBoxX11)
#include "test_textbox_x11.moc"
