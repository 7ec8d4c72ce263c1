// Text files dropped on the main window's text box: their text goes in at
// the drop point, decoded as the command line decodes files; anything else
// is refused with a message and changes nothing.

#include "ui/dropped_files.h"
#include "window_test.h"

#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>

namespace {

// Writes `bytes` to `name` in `dir`; the file's address.
QUrl WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // On an open failure or a short write, the URL comes back empty, which fails the isLocalFile
    // check of the caller.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return QUrl::fromLocalFile(path);
}

// "日本語" and a line break, in each encoding.
const QByteArray kUtf8 = QByteArrayLiteral("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\nabc");
const QByteArray kCp932 = QByteArrayLiteral("\x93\xFA\x96\x7B\x8C\xEA\r\n\xB1\xB2");
const QByteArray kUtf16Le = QByteArrayLiteral("\xFF\xFE\xE5\x65\x2C\x67\x0D\x00\x78\x00");
const QByteArray kBinary = QByteArrayLiteral("PK\x03\x04\x00\x00\x08\x00"
                                             "abc");

} // namespace

class TestFileDrop : public WindowTest {
    Q_OBJECT

public:
    TestFileDrop() : WindowTest(true) {}

private slots:
    // Waiting for the main window to be active lets the events and message boxes of each test go
    // to it.
    void init() {
        WindowTest::init();
        if (!QTest::currentTestFailed()) {
            QVERIFY(QTest::qWaitForWindowActive(&Main()));
        }
    }

    void readDroppedFiles_data();
    void readDroppedFiles();
    void dropOnTheTextBox_data();
    void dropOnTheTextBox();
};

void TestFileDrop::readDroppedFiles_data() {
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("text"); // the text taken, or "refused"

    // Each expected text has CR LF between its lines.
    QTest::newRow("UTF-8") << QList{kUtf8} << qint64{100} << "日本語\r\nabc";
    QTest::newRow("code page 932") << QList{kCp932} << qint64{100} << "日本語\r\nｱｲ";
    QTest::newRow("UTF-16 LE with its mark") << QList{kUtf16Le} << qint64{100} << "日本\r\nx";
    QTest::newRow("empty file") << QList{QByteArray()} << qint64{100} << "";
    // The texts of the files are joined in the order of their URLs, with nothing between them.
    QTest::newRow("two files, in order")
        << QList{kCp932, kUtf8} << qint64{100} << "日本語\r\nｱｲ日本語\r\nabc";
    QTest::newRow("binary") << QList{kBinary} << qint64{100} << "refused";
    QTest::newRow("NUL in otherwise valid UTF-8")
        << QList{QByteArrayLiteral("ab\0cd")} << qint64{100} << "refused";
    QTest::newRow("neither UTF-8 nor code page 932")
        << QList{QByteArrayLiteral("\x81\x7F")} << qint64{100} << "refused";
    QTest::newRow("one file of two refused refuses both")
        << QList{kUtf8, kBinary} << qint64{100} << "refused";
    // The limit is inclusive: 10 bytes pass a limit of 10, and 11 are refused.
    QTest::newRow("exactly the largest size")
        << QList{QByteArray(10, 'a')} << qint64{10} << "aaaaaaaaaa";
    QTest::newRow("a byte over the largest size")
        << QList{QByteArray(11, 'a')} << qint64{10} << "refused";
}

void TestFileDrop::readDroppedFiles() {
    QFETCH(QList<QByteArray>, files);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, text);

    QTemporaryDir dir;
    QList<QUrl> urls;
    for (const QByteArray& bytes : files) {
        urls.append(WriteFile(dir, QStringLiteral("%1.txt").arg(urls.size()), bytes));
        QVERIFY(urls.last().isLocalFile());
    }
    const ui::DroppedText dropped = ui::ReadDroppedFiles(urls, maxBytes);
    if (text == QLatin1String("refused")) {
        QVERIFY(!dropped.text);
        // The message names the file refused.
        const QString refusedName = QStringLiteral("%1.txt").arg(files.size() - 1);
        QVERIFY2(dropped.refusal.contains(refusedName), qPrintable(dropped.refusal));
    } else {
        QVERIFY2(dropped.text, qPrintable(dropped.refusal));
        QCOMPARE(*dropped.text, text);
    }
}

void TestFileDrop::dropOnTheTextBox_data() {
    QTest::addColumn<QString>("file"); // what is dropped
    QTest::addColumn<QString>("text"); // the text after the drop

    // The drop lands at offset 2 of "abcd", so the dropped text goes between "ab" and "cd".
    QTest::newRow("UTF-8 file") << "utf-8"
                                << "ab日本語\r\nabccd";
    QTest::newRow("code page 932 file") << "cp932"
                                        << "ab日本語\r\nｱｲcd";
    QTest::newRow("binary file refused") << "binary"
                                         << "abcd";
    // Never read: the size alone refuses it (a sparse file).
    QTest::newRow("file over 100 MB refused") << "large"
                                              << "abcd";
    QTest::newRow("missing file refused") << "missing"
                                          << "abcd";
    QTest::newRow("web address, as Qt takes it") << "web"
                                                 << "abhttps://example.com/a.txtcd";
}

void TestFileDrop::dropOnTheTextBox() {
    QFETCH(QString, file);
    QFETCH(QString, text);

    QTemporaryDir dir;
    QUrl url;
    if (file == QLatin1String("utf-8")) {
        url = WriteFile(dir, QStringLiteral("a.txt"), kUtf8);
    } else if (file == QLatin1String("cp932")) {
        url = WriteFile(dir, QStringLiteral("a.txt"), kCp932);
    } else if (file == QLatin1String("binary")) {
        url = WriteFile(dir, QStringLiteral("a.zip"), kBinary);
    } else if (file == QLatin1String("large")) {
        url = WriteFile(dir, QStringLiteral("large.txt"), QByteArrayLiteral("abc"));
        QFile large(url.toLocalFile());
        QVERIFY(large.resize(ui::kMaxDroppedBytes + 1));
    } else if (file == QLatin1String("missing")) {
        url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt")));
    } else {
        // This address is not a local file, so the row expects the text box to insert it as plain
        // text.
        url = QUrl(QStringLiteral("https://example.com/a.txt"));
    }

    frmMain& main = Main();
    forms::TextBox& box = *main.txtInput;
    box.SetText(QStringLiteral("abcd"));
    // The report is kept so a refusal can be shown to leave it unchanged.
    const QString report = Status().lblStatus->Caption();
    QTextCursor at(box.document());
    at.setPosition(2);
    // The drop point is the middle of the caret's rectangle at offset 2.
    const QPoint point = box.cursorRect(at).center();

    QMimeData mime;
    mime.setUrls({url});
    // The drop follows a drag-enter, as in a real drag.
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &enter);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &drop);

    QCOMPARE(box.Text(), text);
    const bool refused = text == QLatin1String("abcd");
    // The message box is looked up by its object name among the main window's children; it must
    // exist exactly when the drop is refused.
    QMessageBox* message = main.findChild<QMessageBox*>(QStringLiteral("dropRefused"));
    QCOMPARE(message != nullptr, refused);
    if (refused) {
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->windowTitle(), QStringLiteral("ぱるきね"));
        QVERIFY2(message->text().contains(url.fileName()), qPrintable(message->text()));
        QVERIFY(!drop.isAccepted());
        QCOMPARE(Status().lblStatus->Caption(), report);
        // QPointer becomes null once the box is deleted, so this checks that pressing OK removes
        // it.
        QPointer<QMessageBox> closed(message);
        message->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(closed.isNull());
        QCOMPARE(box.Text(), QStringLiteral("abcd"));
        return;
    }
    // The report counts the new text; the file is copied, never moved; the
    // caret stands after what came; one undo takes it all away.
    QVERIFY(Status().lblStatus->Caption() != report);
    if (url.isLocalFile()) {
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        // A line break counts as one position in the document, and "cd" stays after the caret; for
        // the UTF-8 row that is 12 − 2 − 1 = 9.
        QCOMPARE(box.textCursor().position(), text.size() - 2 - text.count(QStringLiteral("\r\n")));
        // The file still exists after the drop, so it was copied and not moved.
        QVERIFY(QFile::exists(url.toLocalFile()));
    }
    box.undo();
    QCOMPARE(box.Text(), QStringLiteral("abcd"));
}

QTEST_MAIN(TestFileDrop)
#include "test_file_drop.moc"
