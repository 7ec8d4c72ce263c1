// The clipboard layer against another X11 program that owns the clipboard.

#include "clipboard_owner.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/textbox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TestClipboardX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X11 display");
        }
        window_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }

    void readsAnotherProgramsText_data() {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("read");
        QTest::newRow("one line") << QStringLiteral("よその文字") << QStringLiteral("よその文字");
        QTest::newRow("LF breaks") << QStringLiteral("a\nb\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("CR LF breaks") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
    }

    void readsAnotherProgramsText() {
        QFETCH(QString, theirs);
        QFETCH(QString, read);

        TellQtTheTime();
        forms::Clipboard::SetText(QStringLiteral("ours"));
        QCOMPARE(forms::Clipboard::GetText(), QStringLiteral("ours"));

        ClipboardOwner owner(theirs);
        QVERIFY(owner.Started());
        // The change reaches us as an event; the text read before it is
        // dropped then, not kept.
        QTRY_COMPARE(forms::Clipboard::GetText(), read);
        QCOMPARE(forms::Clipboard::GetText(), read);
    }

    void ourTextReadsBackAfterTheirs() {
        {
            ClipboardOwner owner(QStringLiteral("theirs"));
            QVERIFY(owner.Started());
            QTRY_COMPARE(forms::Clipboard::GetText(), QStringLiteral("theirs"));
            TellQtTheTime();
            forms::Clipboard::SetText(QStringLiteral("x\r\ny"));
            QCOMPARE(forms::Clipboard::GetText(), QStringLiteral("x\r\ny"));
        }
        // Their program is gone; the clipboard is still ours.
        QCoreApplication::processEvents();
        QCOMPARE(forms::Clipboard::GetText(), QStringLiteral("x\r\ny"));
    }

    // A text long enough that its owner sends it in pieces.
    void readsALongText() {
        QString theirs;
        for (int line = 0; theirs.size() < 12'000'000; ++line) {
            theirs += QStringLiteral("%1 行目の文章、line %1\n").arg(line);
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("long.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(theirs.toUtf8()) > 16 * 1024 * 1024);
        file.close();

        ClipboardOwner owner(ClipboardOwner::FromFile(file.fileName()));
        QVERIFY(owner.Started());
        theirs.replace(u'\n', QStringLiteral("\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(forms::Clipboard::GetText().size(), theirs.size(), 30000);
        QVERIFY(forms::Clipboard::GetText() == theirs);
    }

    // A program that takes the clipboard and never answers: reading gives up
    // after about a second with an empty text, and that copy is never asked
    // for again, even once this program has seen the change.
    void deafOwnerReadsAsEmpty() {
#if !defined(VARNOKU_DEAF_CLIPBOARD_OWNER)
        QSKIP("built without xcb");
#else
        // The copy before it has been announced and not read yet, so the
        // first read below asks the deaf owner before the change reaches us.
        std::uint64_t generation = forms::Clipboard::Generation();
        ClipboardOwner before(QStringLiteral("before"));
        QVERIFY(before.Started());
        QTRY_VERIFY(forms::Clipboard::Generation() != generation);
        generation = forms::Clipboard::Generation();

        DeafClipboardOwner deaf;
        QVERIFY(deaf.Started());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(forms::Clipboard::GetText(), QString());
        const qint64 firstWait = timer.elapsed();
        qInfo("first read of a deaf owner's clipboard took %lld ms", firstWait);
        // A hang check: unbounded, this read waited 15 s.
        QVERIFY2(firstWait < 5000, qPrintable(QString::number(firstWait)));
        QTRY_COMPARE(deaf.Requests(), 1);

        QTRY_VERIFY(forms::Clipboard::Generation() != generation);
        QCOMPARE(forms::Clipboard::GetText(), QString());
        QTest::qWait(200);
        QCOMPARE(deaf.Requests(), 1);

        // A new copy from a program that answers is read as usual.
        ClipboardOwner after(QStringLiteral("after"));
        QVERIFY(after.Started());
        QTRY_COMPARE(forms::Clipboard::GetText(), QStringLiteral("after"));
#endif
    }

    // The text box's own ways to paste ask through this layer as well: the
    // context menu, which asks whether there is anything to paste to enable
    // its Paste, and Shift+Insert both come back within its wait, and paste
    // nothing. Through Qt's own reader each waited up to 15 s.
    void textBoxPasteRoutesDoNotWaitOnADeafOwner_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("context menu") << "context menu";
        QTest::newRow("Shift+Insert") << "Shift+Insert";
    }

    void textBoxPasteRoutesDoNotWaitOnADeafOwner() {
#if !defined(VARNOKU_DEAF_CLIPBOARD_OWNER)
        QSKIP("built without xcb");
#else
        QFETCH(QString, route);
        QWidget window;
        forms::TextBox box(&window);
        window.resize(300, 200);
        box.setGeometry(window.rect());
        box.SetText(QStringLiteral("abc"));
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(0);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        DeafClipboardOwner deaf;
        QVERIFY(deaf.Started());
        QElapsedTimer timer;
        timer.start();
        if (route == QLatin1String("Shift+Insert")) {
            QTest::keyClick(&box, Qt::Key_Insert, Qt::ShiftModifier);
        } else {
            const QPoint at(20, 20);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
            QApplication::sendEvent(box.viewport(), &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu != nullptr);
            const QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
            QVERIFY(paste != nullptr);
            QVERIFY(!paste->isEnabled());
            menu->close();
        }
        const qint64 waited = timer.elapsed();
        qInfo("%s with a deaf owner took %lld ms", qPrintable(route), waited);
        QVERIFY2(waited < 5000, qPrintable(QString::number(waited)));
        QCOMPARE(box.Text(), QStringLiteral("abc"));
        QCOMPARE(box.textCursor().selectionEnd(), 1);
        // Asked once, by this layer, and never by Qt.
        QTRY_COMPARE(deaf.Requests(), 1);
        QTest::qWait(200);
        QCOMPARE(deaf.Requests(), 1);
#endif
    }

private:
    // The X server gives this program the clipboard only at a time later
    // than the other program's copy. The program copies on a key press or a
    // click, whose event tells Qt the time; here a change of a window's
    // title does, through the property change the X server reports.
    void TellQtTheTime() {
        static int changes = 0;
        window_.setWindowTitle(QString::number(++changes));
        QTest::qWait(100);
    }

    QWidget window_;
};

QTEST_MAIN(TestClipboardX11)
#include "test_clipboard_x11.moc"
