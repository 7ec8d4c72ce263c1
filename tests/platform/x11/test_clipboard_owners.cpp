// Both windows against other X11 programs that own the clipboard, well or
// badly: what Ctrl+V pastes, the report's clipboard figure, how long typed
// keys wait meanwhile, and the memory the program takes. The figures are
// printed for each owner; only bounds far from what is measured are checked,
// those a freeze or an unbounded read would break.

#include "clipboard_owner.h"
#include "platform/x11/clipboard_reader.h"
#include "window_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace {

// A line of /proc/self/status, in kB.
qint64 StatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QRegularExpression line(QString::fromLatin1(field) + QStringLiteral(":\\s*(\\d+)"));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// Starts the peak resident size afresh from the size now.
void ResetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) {
        refs.write("5");
    }
}

// The report's six figures; all -1 when it shows none.
Figures ReportFigures(const QString& report) {
    Figures figures;
    figures.fill(-1);
    const QRegularExpression number(QStringLiteral("(-?\\d+) (文字|バイト)"));
    auto match = number.globalMatch(report);
    for (std::size_t i = 0; i < figures.size() && match.hasNext(); ++i) {
        figures[i] = match.next().captured(1).toInt();
    }
    return figures;
}

// Another program holding the clipboard for as long as the object lives.
class Owner {
public:
    Owner(const QString& program, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        started_ = process_.waitForStarted();
    }
    ~Owner() {
        process_.kill();
        process_.waitForFinished();
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    bool Started() const { return started_; }

    // The requests for the clipboard it has said it received so far (the
    // owners built by the tests say "request" at each).
    int Requests() {
        process_.waitForReadyRead(0);
        output_ += process_.readAllStandardOutput();
        return static_cast<int>(output_.count("request\n"));
    }

private:
    QProcess process_;
    QByteArray output_;
    bool started_ = false;
};

} // namespace

class TestClipboardOwners : public WindowTest {
    Q_OBJECT

public:
    TestClipboardOwners() : WindowTest(true) {}

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X11 display");
        }
        QVERIFY(dir_.isValid());
        // A small picture as a screenshot tool would hand it over.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(dir_.filePath(QStringLiteral("shot.png"))));
        QFile html(dir_.filePath(QStringLiteral("page.html")));
        QVERIFY(html.open(QIODevice::WriteOnly));
        html.write("<p>Some <b>bold</b> words</p>");
    }

    void owners_data() {
        // How the owner is started: a mode of the hostile owner, "xclip
        // TYPE FILE", "qt TEXT" (a program that answers as it should) or
        // "deaf".
        QTest::addColumn<QString>("owner");
        // The text box's text after Ctrl+V over the "b" of "abc".
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("figure");
        // The most the program's resident memory may grow, in MB.
        QTest::addColumn<int>("memoryMb");

        QTest::newRow("image/png only (xclip)") << "xclip image/png shot.png"
                                                << "ac" << 0 << 64;
        QTest::newRow("text/html only (xclip)") << "xclip text/html page.html"
                                                << "ac" << 0 << 64;
        QTest::newRow("STRING reply is Latin-1") << "latin1"
                                                 << "acafé ©c" << 6 << 64;
        QTest::newRow("16-bit data is no text") << "format16"
                                                << "ac" << 0 << 64;
        // Each piece heard of twice: the second news finds it taken, which
        // ends nothing.
        QTest::newRow("pieces written twice") << "twice"
                                              << "aone two threec" << 13 << 64;
        // Unanswered (or never finished): the text and selection stay.
        QTest::newRow("endless 1 MB pieces") << "endless"
                                             << "abc" << 0 << 1024;
        QTest::newRow("1 KB piece every 0.9 s") << "dribble"
                                                << "abc" << 0 << 64;
        QTest::newRow("new copy 5 times a second, never answers") << "churn"
                                                                  << "abc" << 0 << 64;
        QTest::newRow("deaf") << "deaf"
                              << "abc" << 0 << 64;
        QTest::newRow("20,000 copies a second") << "storm"
                                                << "astormc" << 5 << 64;
        QTest::newRow("destroys the reader's window") << "killer"
                                                      << "aafterc" << 5 << 64;
        // A text box makes a line break of each: the figure counts that.
        QTest::newRow("paragraph separator and frame marks")
            << QStringLiteral("qt x\u2029y\uFDD0z\uFDD1") << QStringLiteral("ax\r\ny\r\nz\r\nc")
            << 9 << 64;
        QTest::newRow("plain text") << "qt よその文字"
                                    << "aよその文字c" << 5 << 64;
    }

    void owners() {
        QFETCH(QString, owner);
        QFETCH(QString, pasted);
        QFETCH(int, figure);
        QFETCH(int, memoryMb);
        frmMain& main = Main();
        forms::TextBox* box = main.txtInput;
        box->setFocus();
        QCoreApplication::processEvents();

        ResetPeakMemory();
        const qint64 before = StatusKb("VmRSS");
        const std::uint64_t generation = forms::Clipboard::Generation();
        const std::unique_ptr<Owner> running = Start(owner);
        QVERIFY(running && running->Started());
        QTRY_VERIFY_WITH_TIMEOUT(forms::Clipboard::Generation() != generation, 10000);

        // Keys typed while the figure is worked out: each brings a recount.
        qint64 longestKey = 0;
        qint64 allKeys = 0;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer key;
            key.start();
            Type(box, QStringLiteral("k"));
            const qint64 waited = key.elapsed();
            longestKey = std::max(longestKey, waited);
            allKeys += waited;
            QTest::qWait(100);
        }
        // The figure once the answer is in (a read ends within seconds).
        const auto clipboardFigure = [&main] {
            MoveMouseOver(main);
            return ReportFigures(main.Status().lblStatus->Caption())[4];
        };
        QTRY_COMPARE_WITH_TIMEOUT(clipboardFigure(), figure, 8000);

        box->SetText(QStringLiteral("abc"));
        Select(main, 1, 2);
        QElapsedTimer paste;
        paste.start();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        const qint64 pasteWait = paste.elapsed();
        const QString text = box->Text();
        // By now the owner has been asked, and has answered or not.
        QTest::qWait(platform::x11::ClipboardReader::kReadMs + 500);
        const int asked = running->Requests();
        // Once more: an owner that did not answer is not waited on again.
        box->SetText(QStringLiteral("abc"));
        Select(main, 1, 2);
        paste.start();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        const qint64 secondPasteWait = paste.elapsed();
        const QString secondText = box->Text();
        const qint64 peak = StatusKb("VmHWM") - before;
        for (int i = 0; i < 5; ++i) {
            Type(box, QStringLiteral("k"));
            QTest::qWait(100);
        }
        QTest::qWait(300);
        const int askedAgain = running->Requests() - asked;

        qInfo("%s: pasted \"%s\", figure %d; longest key %lld ms (10 keys %lld ms); "
              "paste %lld ms, again %lld ms; asked again %d times; peak memory +%lld MB",
              QTest::currentDataTag(),
              qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("⏎"))),
              clipboardFigure(), longestKey, allKeys, pasteWait, secondPasteWait, askedAgain,
              peak / 1024);
        QCOMPARE(text, pasted);
        QCOMPARE(secondText, pasted);
        // An owner that did not answer is not asked again, whatever it does.
        if (text == QLatin1String("abc")) {
            QCOMPARE(askedAgain, 0);
        }
        // What a paste adds is what the figure says.
        if (text != QLatin1String("abc")) {
            QCOMPARE(text.size() - 2, figure);
        }
        // Far above what is measured; a read that held the window up for
        // each key, or as long as its owner sends, is far above them.
        QVERIFY2(allKeys < 5000, qPrintable(QString::number(allKeys)));
        QVERIFY2(pasteWait < 8000, qPrintable(QString::number(pasteWait)));
        QVERIFY2(secondPasteWait < 8000, qPrintable(QString::number(secondPasteWait)));
        QVERIFY2(peak < qint64{memoryMb} * 1024, qPrintable(QString::number(peak)));
    }

    // The clipboard changing hands 20,000 times a second while the program
    // waits for the user: each change is counted as it comes, so nothing
    // piles up for the next key, and the memory stays where it was.
    void ownerChangesWhileIdle() {
        const std::uint64_t generation = forms::Clipboard::Generation();
        const std::unique_ptr<Owner> storm = Start(QStringLiteral("storm"));
        QVERIFY(storm && storm->Started());
        QTRY_VERIFY(forms::Clipboard::Generation() != generation);
        QTest::qWait(500);
        const qint64 before = StatusKb("VmRSS");
        const std::uint64_t counted = forms::Clipboard::Generation();
        QTest::qWait(3000);
        const std::uint64_t changes = forms::Clipboard::Generation() - counted;
        const qint64 grown = StatusKb("VmRSS") - before;
        QElapsedTimer key;
        key.start();
        Type(Main().txtInput, QStringLiteral("k"));
        const qint64 firstKey = key.elapsed();
        qInfo("idle 3 s: %llu changes counted, memory %+lld kB, first key %lld ms",
              static_cast<unsigned long long>(changes), grown, firstKey);
        QVERIFY2(changes > 1000, qPrintable(QString::number(changes)));
        // Generous: a sanitizer keeps freed memory aside for a while.
        QVERIFY2(grown < 64 * 1024, qPrintable(QString::number(grown)));
        QVERIFY2(firstKey < 2000, qPrintable(QString::number(firstKey)));
    }

private:
    std::unique_ptr<Owner> Start(const QString& owner) {
        const QStringList words = owner.split(u' ');
        if (words[0] == QLatin1String("xclip")) {
            return std::make_unique<Owner>(
                QStringLiteral("xclip"),
                QStringList{QStringLiteral("-quiet"), QStringLiteral("-selection"),
                            QStringLiteral("clipboard"), QStringLiteral("-t"), words[1],
                            QStringLiteral("-i"), dir_.filePath(words[2])});
        }
        if (words[0] == QLatin1String("qt")) {
            return std::make_unique<Owner>(QStringLiteral(VARNOKU_CLIPBOARD_OWNER),
                                           QStringList{owner.mid(3)});
        }
        if (words[0] == QLatin1String("deaf")) {
            return std::make_unique<Owner>(QStringLiteral(VARNOKU_DEAF_CLIPBOARD_OWNER),
                                           QStringList{});
        }
        return std::make_unique<Owner>(QStringLiteral(VARNOKU_HOSTILE_CLIPBOARD_OWNER),
                                       QStringList{owner});
    }

    QTemporaryDir dir_;
};

QTEST_MAIN(TestClipboardOwners)
#include "test_clipboard_owners.moc"
