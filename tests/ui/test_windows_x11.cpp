// Both windows under a real X server and window manager: the titles the
// window manager shows, the status window's place beside the main window's
// frame, and the clipboard of another program.

#include "clipboard_owner.h"
#include "window_test.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Runs an X client to the end and returns what it printed.
QString RunXClient(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return QStringLiteral("(%1 failed)").arg(program);
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// One property of the window as the window manager reads it.
QString WindowProperty(const QWidget& window, const char* property) {
    return RunXClient(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), QString::number(window.winId()),
                       QStringLiteral("-notype"), QString::fromLatin1(property)});
}

// The windows of the program in the order they are shown (and so mapped).
class ShowOrder : public QObject {
public:
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            shown.append(watched->objectName());
        }
        return false;
    }
};

// Asks the window manager to minimise the window, as its title bar button
// does, or to bring it back, as a task bar does: the program hears of either
// only afterwards, while its event loop runs.
bool AskWindowManager(const char* command, const QWidget& window) {
    return QProcess::startDetached(QStringLiteral("xdotool"),
                                   {QString::fromLatin1(command), QString::number(window.winId())});
}

bool HasFrame(const QWidget& window) {
    return window.frameGeometry() != window.geometry();
}

// The width of the X screen, in device pixels.
int ScreenWidth() {
    const QString info = RunXClient(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    return QRegularExpression(QStringLiteral("Width:\\s*(\\d+)")).match(info).captured(1).toInt();
}

// The window's outer frame as the X server has it, in device pixels: at a
// scale of 1.5 or 2 Qt's own pixels are too coarse to tell a gap of one.
QRect DeviceFrame(const QWidget& window) {
    const QString info = RunXClient(QStringLiteral("xwininfo"),
                                    {QStringLiteral("-id"), QString::number(window.winId())});
    const auto field = [&info](const char* name) {
        const QRegularExpression pattern(QString::fromLatin1(name) +
                                         QStringLiteral(":\\s*(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    QRect client(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
    // _NET_FRAME_EXTENTS = left, right, top, bottom
    const QStringList extents =
        WindowProperty(window, "_NET_FRAME_EXTENTS").section(u'=', 1).split(u',');
    if (extents.size() != 4) {
        return client;
    }
    return client.adjusted(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(),
                           extents[1].trimmed().toInt(), extents[3].trimmed().toInt());
}

} // namespace

class TestWindowsX11 : public WindowTest {
    Q_OBJECT

public:
    TestWindowsX11() : WindowTest(true) {}

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X11 display");
        }
    }

    void titles();
    void statusBesideMain_data();
    void statusBesideMain();
    void plainMoveLeavesStatus();
    void statusComesBackWhenMinimised();
    void statusIsAFixedToolWindow();
    void reportToolTipWhileWritingInMain();
    void anotherProgramsClipboard();
    void pasteMeasuresTheTextItPastes();
    void contextMenuPasteReadsTheClipboardOnce_data();
    void contextMenuPasteReadsTheClipboardOnce();
    void detailsUnderStatus_data();
    void detailsUnderStatus();
    void recountOnlyWhenSomethingChanged_data();
    void recountOnlyWhenSomethingChanged();
    void ownClipboardTextUntilReplaced_data();
    void ownClipboardTextUntilReplaced();

private:
    // The status window's frame starts where the main window's frame ends,
    // tops aligned. A window manager may pull a window that would lie wholly
    // off the screen back until it just shows; that counts as beside too.
    bool StatusBesideMain() {
        const QRect main = DeviceFrame(Main());
        const QRect status = DeviceFrame(Status());
        if (status.top() != main.top()) {
            return false;
        }
        const int beside = main.right() + 1;
        const int screenRight = ScreenWidth() - 1;
        if (beside > screenRight) {
            return status.left() >= screenRight + 1 - status.width() && status.left() <= beside;
        }
        return status.left() == beside;
    }

    QString Describe() {
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        return QStringLiteral("main frame %1, status frame %2 (device pixels)")
            .arg(text(DeviceFrame(Main())), text(DeviceFrame(Status())));
    }
};

void TestWindowsX11::titles() {
    QCOMPARE(WindowProperty(Main(), "_NET_WM_NAME"), QStringLiteral("_NET_WM_NAME = \"ぱるきね\""));
    QCOMPARE(WindowProperty(Status(), "_NET_WM_NAME"),
             QStringLiteral("_NET_WM_NAME = \"ステータス\""));
}

void TestWindowsX11::statusBesideMain_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("first show") << "";
    QTest::newRow("resize") << "resize";
    QTest::newRow("maximise") << "maximise";
    QTest::newRow("maximise and restore") << "restore";
    // The window manager animates the frame to its icon and back.
    QTest::newRow("minimise and restore") << "unminimise";
    QTest::newRow("maximise, minimise and restore") << "maximise, unminimise";
}

void TestWindowsX11::statusBesideMain() {
    QFETCH(QString, action);
    frmMain& main = Main();
    frmStatus& status = Status();
    // Both frames come from the window manager, after the first show.
    QTRY_VERIFY(HasFrame(main));
    QTRY_VERIFY(HasFrame(status));
    QTRY_VERIFY(StatusBesideMain());

    QSize before = main.size();
    if (action.startsWith("maximise, ")) {
        main.showMaximized();
        QTRY_VERIFY(main.size() != before);
        QTRY_VERIFY2(StatusBesideMain(), qPrintable(Describe()));
        before = main.size();
        action = action.section(QStringLiteral(", "), 1);
    }
    if (action == "unminimise") {
        QVERIFY(AskWindowManager("windowminimize", main));
        QTRY_VERIFY(main.isMinimized());
        QTRY_VERIFY(!main.windowHandle()->isExposed());
        QVERIFY(AskWindowManager("windowactivate", main));
        QTRY_VERIFY(!main.isMinimized());
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.size(), before);
    } else if (action == "resize") {
        // As the user drags the frame's corner: through the window manager.
        const QRect device = DeviceFrame(main);
        QVERIFY(QProcess::startDetached(
            QStringLiteral("xdotool"),
            {QStringLiteral("windowsize"), QString::number(main.winId()),
             QString::number(device.width() + 181), QString::number(device.height() - 40 + 91)}));
        QTRY_VERIFY(main.size() != before);
    } else if (action == "maximise" || action == "restore") {
        main.showMaximized();
        QTRY_VERIFY(main.isMaximized());
        QTRY_VERIFY(main.size() != before);
        if (action == "restore") {
            QTRY_VERIFY2(StatusBesideMain(), qPrintable(Describe()));
            main.showNormal();
            QTRY_COMPARE(main.size(), before);
        }
    }
    QTRY_VERIFY2(StatusBesideMain(), qPrintable(Describe()));
    QTRY_COMPARE(main.txtInput->geometry(), main.Client()->rect());
}

void TestWindowsX11::plainMoveLeavesStatus() {
    frmMain& main = Main();
    frmStatus& status = Status();
    QTRY_VERIFY(HasFrame(main));
    QTRY_VERIFY(StatusBesideMain());
    // A user moves the window once it has come up, not in the same turn of
    // the event loop as its showing: what that turn left to do is done.
    QCoreApplication::sendPostedEvents();
    const QRect statusAt = DeviceFrame(status);
    const QRect mainAt = DeviceFrame(main);

    // As the user drags it by its title bar.
    QVERIFY(QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("windowmove"), QString::number(main.winId()),
                                     QString::number(mainAt.x() + 1 - 40),
                                     QString::number(mainAt.y() + 20 - 30)}));
    QTRY_VERIFY(DeviceFrame(main).topLeft() != mainAt.topLeft());
    QTest::qWait(200);
    QCOMPARE(DeviceFrame(main).size(), mainAt.size());
    QCOMPARE(DeviceFrame(status), statusAt);
}

void TestWindowsX11::statusComesBackWhenMinimised() {
    frmStatus& status = Status();
    QTRY_VERIFY(HasFrame(status));
    QTRY_VERIFY(StatusBesideMain());
    const QString type = WindowProperty(status, "_NET_WM_WINDOW_TYPE");
    QVERIFY2(type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")), qPrintable(type));
    QSignalSpy states(status.windowHandle(), &QWindow::windowStateChanged);
    const auto minimised = [&states] {
        return std::any_of(states.cbegin(), states.cend(), [](const QList<QVariant>& signal) {
            return signal.at(0).value<Qt::WindowState>() == Qt::WindowMinimized;
        });
    };

    QVERIFY(AskWindowManager("windowminimize", status));
    // It was minimised, and is shown again.
    QTRY_VERIFY(minimised());
    QTRY_VERIFY(!status.isMinimized());
    QTRY_COMPARE(WindowProperty(status, "WM_STATE").section(u'\n', 1, 1).trimmed(),
                 QStringLiteral("window state: Normal"));
    QVERIFY(QTest::qWaitForWindowExposed(&status));
    QVERIFY(status.isVisible());
    QCOMPARE(WindowProperty(status, "_NET_WM_WINDOW_TYPE"), type);
    QTRY_VERIFY2(StatusBesideMain(), qPrintable(Describe()));
}

void TestWindowsX11::statusIsAFixedToolWindow() {
    frmStatus& status = Status();
    QTRY_VERIFY(HasFrame(status));
    const QString state = WindowProperty(status, "_NET_WM_STATE");
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(state));
    // Functions: move and close; decorations: border and title.
    QCOMPARE(WindowProperty(status, "_MOTIF_WM_HINTS"),
             QStringLiteral("_MOTIF_WM_HINTS = 0x3, 0x24, 0xa, 0x0, 0x0"));
    // What the window manager makes of it: no resizing, no maximising.
    const QString allowed = WindowProperty(status, "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY2(!allowed.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")), qPrintable(allowed));
    QVERIFY2(!allowed.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")), qPrintable(allowed));
    QVERIFY2(allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(allowed));
}

// The writer's focus stays in the main window: the report's tooltip shows
// when the mouse rests on it all the same.
void TestWindowsX11::reportToolTipWhileWritingInMain() {
    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->SetText(QStringLiteral("abc"));
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QVERIFY(!status.isActiveWindow());
    QVERIFY(!status.lblStatus->toolTip().isEmpty());
    QTest::mouseMove(status.lblStatus, status.lblStatus->rect().center());
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), status.lblStatus->toolTip());
    QVERIFY(main.isActiveWindow());
    QToolTip::hideText();
}

void TestWindowsX11::anotherProgramsClipboard() {
    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->SetText(QStringLiteral("abc"));
    QCOMPARE(status.lblStatus->Caption(), Report({3, -253, 0, 3, 0, 3}, false));

    ClipboardOwner owner(QStringLiteral("よそ\nの"));
    QVERIFY(owner.Started());
    // Shows at the next recount after the change has reached us.
    QTRY_COMPARE((MoveMouseOver(main), status.lblStatus->Caption()),
                 Report({3, -253, 0, 3, 5, 8}, false));
}

void TestWindowsX11::pasteMeasuresTheTextItPastes() {
    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->SetText(QStringLiteral("abc"));
    const std::uint64_t before = forms::Clipboard::Generation();
    // Every kind of line break, a pair and a character code page 932 lacks.
    ClipboardOwner owner(QStringLiteral("よ\U00020BB7\r\nそ\rの\n"));
    QVERIFY(owner.Started());
    // Qt and the program's own reader have both heard of the new owner.
    QTRY_VERIFY(forms::Clipboard::Generation() >= before + 2);

    main.mnuEditOver->trigger();
    QCOMPARE(main.txtInput->Text(), QStringLiteral("abcよ\U00020BB7\r\nそ\r\nの\r\n"));
    // The clipboard's figures come with the paste, and stay: the text is
    // read from the other program once.
    QCOMPARE(status.lblStatus->Caption(), Report({14, -242, 0, 14, 11, 25}, false));
    MoveMouseOver(main);
    QTest::qWait(300);
    QCOMPARE(status.lblStatus->Caption(), Report({14, -242, 0, 14, 11, 25}, false));
    QCOMPARE(owner.Requests().count(QStringLiteral("UTF8_STRING")), 1);
}

void TestWindowsX11::contextMenuPasteReadsTheClipboardOnce_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Figures>("figures");
    QTest::newRow("text") << QStringLiteral("よその") << Figures{3, -253, 0, 3, 3, 6};
    QTest::newRow("empty text") << QString() << Figures{3, -253, 0, 3, 0, 3};
}

// The report has read the other program's text already: the context menu
// knows from that whether there is anything to paste, and its Paste reads
// the text once more, not twice.
void TestWindowsX11::contextMenuPasteReadsTheClipboardOnce() {
    QFETCH(QString, text);
    QFETCH(Figures, figures);
    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->SetText(QStringLiteral("abc"));
    ClipboardOwner owner(text);
    QVERIFY(owner.Started());
    // The report reads the text at its next recount.
    QTRY_COMPARE((MoveMouseOver(main), owner.Requests().count(QStringLiteral("UTF8_STRING"))), 1);
    QTRY_COMPARE(status.lblStatus->Caption(), Report(figures, false));

    const QPoint at(20, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                            main.txtInput->viewport()->mapToGlobal(at));
    QApplication::sendEvent(main.txtInput->viewport(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"));
    QVERIFY(paste != nullptr);
    QCOMPARE(paste->isEnabled(), !text.isEmpty());
    QCOMPARE(owner.Requests().count(QStringLiteral("UTF8_STRING")), 1);
    if (paste->isEnabled()) {
        paste->trigger();
    }
    menu->close();
    QCOMPARE(main.txtInput->Text(), QStringLiteral("abc") + text);
    QCOMPARE(owner.Requests().count(QStringLiteral("UTF8_STRING")), text.isEmpty() ? 1 : 2);
}

void TestWindowsX11::detailsUnderStatus_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("first show") << "";
    QTest::newRow("kept shown from the last run") << "start";
    QTest::newRow("resize") << "resize";
    QTest::newRow("maximise") << "maximise";
}

void TestWindowsX11::detailsUnderStatus() {
    QFETCH(QString, action);
    ShowOrder order;
    if (action == "start") {
        // The window of this test's own start is closed without a write.
        Main().Unload();
        QFile file(windows().SettingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Moji]\r\nMax=256\r\nByte=0\r\n[Details]\r\nShow=1\r\n");
        file.close();
        qApp->installEventFilter(&order);
        windows().Start();
    }
    frmMain& main = Main();
    frmStatus& status = Status();
    QTRY_VERIFY(HasFrame(main));
    QTRY_VERIFY(HasFrame(status));
    QVERIFY(QTest::qWaitForWindowActive(&main));
    if (action != "start") {
        QTest::keyClick(main.txtInput, Qt::Key_F9);
    }
    frmDetails& details = main.Details();
    QVERIFY(QTest::qWaitForWindowExposed(&details));
    if (action == "start") {
        qApp->removeEventFilter(&order);
        // A window manager may keep a tool window shown before the main
        // window minimised (KWin does): the main window is mapped first.
        QCOMPARE(order.shown, (QStringList{QStringLiteral("frmStatus"), QStringLiteral("frmMain"),
                                           QStringLiteral("frmDetails")}));
    }
    QTRY_VERIFY(HasFrame(details));
    // The details window's frame starts where the status window's frame
    // ends, its left edge on the main window's right edge; a window manager
    // may pull it back onto the screen as it does the status window. On a
    // scaled screen the status window's outer height is known only to Qt's
    // pixel (the window manager's frame is drawn in device pixels), so
    // there the top may be off by that much.
    const qreal scale = details.devicePixelRatioF();
    const int slack = scale == 1 ? 0 : static_cast<int>(std::ceil(scale));
    const auto under = [&] {
        const QRect above = DeviceFrame(status);
        const QRect frame = DeviceFrame(details);
        const int beside = DeviceFrame(main).right() + 1;
        const int screenRight = ScreenWidth() - 1;
        const bool left =
            beside + frame.width() - 1 > screenRight
                ? frame.left() >= screenRight + 1 - frame.width() && frame.left() <= beside
                : frame.left() == beside;
        return left && std::abs(frame.top() - (above.bottom() + 1)) <= slack;
    };
    const auto describe = [&] {
        const QRect above = DeviceFrame(status);
        const QRect frame = DeviceFrame(details);
        return QStringLiteral("status %1,%2 %3x%4, details %5,%6 %7x%8")
            .arg(above.x())
            .arg(above.y())
            .arg(above.width())
            .arg(above.height())
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height());
    };
    QTRY_VERIFY2(under(), qPrintable(describe()));
    // A fixed tool window without a task bar entry, as the status window.
    const QString state = WindowProperty(details, "_NET_WM_STATE");
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(state));
    QCOMPARE(WindowProperty(details, "_MOTIF_WM_HINTS"), WindowProperty(status, "_MOTIF_WM_HINTS"));
    QCOMPARE(WindowProperty(details, "_NET_WM_NAME"), QStringLiteral("_NET_WM_NAME = \"詳細\""));

    const QSize before = main.size();
    if (action == "resize") {
        const QRect device = DeviceFrame(main);
        QVERIFY(QProcess::startDetached(
            QStringLiteral("xdotool"),
            {QStringLiteral("windowsize"), QString::number(main.winId()),
             QString::number(device.width() + 181), QString::number(device.height() + 51)}));
        QTRY_VERIFY(main.size() != before);
    } else if (action == "maximise") {
        main.showMaximized();
        QTRY_VERIFY(main.isMaximized());
        QTRY_VERIFY(main.size() != before);
    }
    QTRY_VERIFY2(StatusBesideMain(), qPrintable(Describe()));
    QTRY_VERIFY2(under(), qPrintable(describe()));
    // Shown with F9, it left the focus in the text.
    QTRY_VERIFY(main.isActiveWindow());
}

void TestWindowsX11::recountOnlyWhenSomethingChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("keyUp");
    // The report the event brings; none where it must leave the report as
    // it stands.
    QTest::addColumn<std::optional<Figures>>("report");

    // Text "abc", nothing on the clipboard.
    QTest::newRow("nothing, mouse move") << "" << false << std::optional<Figures>();
    QTest::newRow("nothing, key release") << "" << true << std::optional<Figures>();
    QTest::newRow("another program's clipboard, mouse move")
        << "clipboard" << false << std::optional<Figures>({3, -253, 0, 3, 5, 8});
    QTest::newRow("another program's clipboard, key release")
        << "clipboard" << true << std::optional<Figures>({3, -253, 0, 3, 5, 8});
    QTest::newRow("selection, mouse move")
        << "selection" << false << std::optional<Figures>({3, -253, 2, 1, 0, 1});
    QTest::newRow("maximum, key release")
        << "maximum" << true << std::optional<Figures>({3, -7, 0, 3, 0, 3});
}

void TestWindowsX11::recountOnlyWhenSomethingChanged() {
    QFETCH(QString, change);
    QFETCH(bool, keyUp);
    QFETCH(std::optional<Figures>, report);

    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->SetText(QStringLiteral("abc"));
    QTRY_COMPARE((MoveMouseOver(main), status.lblStatus->Caption()),
                 Report({3, -253, 0, 3, 0, 3}, false));
    // Whatever rewrites the report from here on replaces this.
    const QString untouched = QStringLiteral("untouched");
    status.lblStatus->SetCaption(untouched);

    std::optional<ClipboardOwner> owner;
    if (change == QLatin1String("clipboard")) {
        owner.emplace(QStringLiteral("よそ\nの"));
        QVERIFY(owner->Started());
    } else if (change == QLatin1String("selection")) {
        Select(main, 0, 2);
    } else if (change == QLatin1String("maximum")) {
        status.txtMax->SetText(QStringLiteral("10"));
    }
    const auto event = [&] {
        if (keyUp) {
            QTest::keyRelease(main.txtInput, Qt::Key_Shift);
        } else {
            MoveMouseOver(main);
        }
        return status.lblStatus->Caption();
    };
    if (report) {
        QTRY_COMPARE(event(), Report(*report, false));
    } else {
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(event(), untouched);
            QTest::qWait(20);
        }
    }
}

void TestWindowsX11::ownClipboardTextUntilReplaced_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("then");
    QTest::addColumn<Figures>("report");

    // Text "abcd" with "ab" selected; the command puts text on the
    // clipboard, then something else may replace it.
    QTest::newRow("copy all") << "mnuEditCopyAll"
                              << "" << Figures{4, -252, 2, 2, 4, 6};
    QTest::newRow("copy") << "mnuEditCopy"
                          << "" << Figures{4, -252, 2, 2, 2, 4};
    QTest::newRow("cut all") << "mnuEditCutAll"
                             << "" << Figures{0, -256, 0, 0, 4, 4};
    QTest::newRow("copy all, then another program") << "mnuEditCopyAll"
                                                    << "owner" << Figures{4, -252, 2, 2, 5, 7};
    QTest::newRow("cut all, then another program") << "mnuEditCutAll"
                                                   << "owner" << Figures{0, -256, 0, 0, 5, 5};
    QTest::newRow("copy all, then the box's own copy") << "mnuEditCopyAll"
                                                       << "box" << Figures{4, -252, 2, 2, 2, 4};
}

void TestWindowsX11::ownClipboardTextUntilReplaced() {
    QFETCH(QString, command);
    QFETCH(QString, then);
    QFETCH(Figures, report);

    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->SetText(QStringLiteral("abcd"));
    Select(main, 0, 2);
    main.findChild<QAction*>(command)->trigger();
    // The system's report of our own change reaches us meanwhile.
    QTest::qWait(50);

    std::optional<ClipboardOwner> owner;
    if (then == QLatin1String("owner")) {
        owner.emplace(QStringLiteral("よそ\nの"));
        QVERIFY(owner->Started());
    } else if (then == QLatin1String("box")) {
        Select(main, 0, 2);
        main.txtInput->copy();
    }
    QTRY_COMPARE((MoveMouseOver(main), status.lblStatus->Caption()), Report(report, false));
}

QTEST_MAIN(TestWindowsX11)
#include "test_windows_x11.moc"
