// The program as a whole: the window system it picks and Qt's own texts in Japanese.

#include "platform/forms/application.h"
#include "platform/forms/singlelinetextbox.h"
#include "platform/forms/textbox.h"

#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QTest>
#include <QTranslator>

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void qtTextsInJapanese_data();
    void qtTextsInJapanese();
    void chooseWindowSystem_data();
    void chooseWindowSystem();
};

void TestApplication::qtTextsInJapanese_data() {
    // Chooses between the multi-line box and the single-line box, whose menus are each read.
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("text box") << true;
    QTest::newRow("single-line text box") << false;
}

void TestApplication::qtTextsInJapanese() {
    QFETCH(bool, multiLine);

    // A language Qt has no translation for changes nothing.
    QCOMPARE(forms::Application::InstallQtTranslation(QStringLiteral("xx")), nullptr);

    // The Japanese file is looked for in Qt's translations path, and the test skips when it is
    // absent.
    const QString file =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    if (!QFile::exists(file)) {
        QSKIP("Qt's Japanese translation is not installed");
    }
    // Owning the translator deletes it at the end of the test, and deleting a QTranslator takes it
    // off the application.
    const std::unique_ptr<QTranslator> translator(
        forms::Application::InstallQtTranslation(QStringLiteral("ja")));
    QVERIFY(translator != nullptr);

    QWidget parent;
    QStringList texts;
    // Collects every action's text except separators, then deletes the menu, which
    // createStandardContextMenu leaves to the caller.
    const auto readMenu = [&texts](QMenu* menu) {
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                texts.append(action->text());
            }
        }
        delete menu;
    };
    if (multiLine) {
        forms::TextBox box(&parent);
        box.SetText(QStringLiteral("abc"));
        readMenu(box.createStandardContextMenu());
    } else {
        forms::SingleLineTextBox box(&parent);
        box.SetText(QStringLiteral("abc"));
        readMenu(box.createStandardContextMenu());
    }
    // Joined with '|' so one search covers every item, and the whole list is printed when a check
    // fails.
    const QString all = texts.join(u'|');
    for (const char* english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}) {
        QVERIFY2(!all.contains(QLatin1String(english)), qPrintable(all));
    }
    for (const QString& japanese :
         {QStringLiteral("元に戻す"), QStringLiteral("切り取り"), QStringLiteral("貼り付け"),
          QStringLiteral("削除"), QStringLiteral("すべてを選択")}) {
        QVERIFY2(all.contains(japanese), qPrintable(all));
    }
}

void TestApplication::chooseWindowSystem_data() {
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<bool>("argument");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("waylandAnswers");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QByteArray>("platform");

    const QByteArray none;
    const QByteArray x11(":0");
    const QByteArray wayland("wayland-0");
    // Only an X11 display that answers gives "xcb".
    QTest::newRow("X11 session") << none << false << x11 << none << true << true << true
                                 << QByteArray("xcb");
    // When both displays answer, both platforms are given, xcb first.
    QTest::newRow("Wayland session with Xwayland")
        << none << false << x11 << wayland << true << true << true << QByteArray("xcb;wayland");
    QTest::newRow("Wayland alone")
        << none << false << none << wayland << true << true << true << QByteArray("wayland");
    // With no display, nothing is available and no platform is given.
    QTest::newRow("no display at all")
        << none << false << none << none << true << true << false << none;
    QTest::newRow("X11 display that does not answer")
        << none << false << QByteArray(":99") << none << false << true << false << none;
    // An X11 display that does not answer is passed over for a Wayland one that does.
    QTest::newRow("X11 display that does not answer, Wayland offered")
        << none << false << QByteArray(":99") << wayland << false << true << true
        << QByteArray("wayland");
    QTest::newRow("Wayland display with no compositor behind it")
        << none << false << none << wayland << true << false << false << none;
    QTest::newRow("neither the X11 nor the Wayland display answers")
        << none << false << QByteArray(":99") << wayland << false << false << false << none;
    QTest::newRow("no compositor behind the Wayland display, X11 answers")
        << none << false << x11 << wayland << true << false << true << QByteArray("xcb");
    // A platform the user set leaves the platform empty, so the user's choice decides.
    QTest::newRow("the user's QT_QPA_PLATFORM stands")
        << QByteArray("offscreen") << false << none << none << true << true << true << none;
    // With -platform given, it counts as available even when neither display answers.
    QTest::newRow("the user's -platform stands, answer or not")
        << none << true << x11 << wayland << false << false << true << none;
}

void TestApplication::chooseWindowSystem() {
    QFETCH(QByteArray, qpa);
    QFETCH(bool, argument);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(bool, answers);
    QFETCH(bool, waylandAnswers);
    QFETCH(bool, available);
    QFETCH(QByteArray, platform);

#if !defined(Q_OS_LINUX)
    // The fetch comes first and the skip after, so every row is reported as skipped off Linux.
    QSKIP("X11 and Wayland are chosen between only where they are the window systems");
#endif
    const forms::Application::WindowSystem choice = forms::Application::ChooseWindowSystem(
        qpa, argument, display, wayland, answers, waylandAnswers);
    QCOMPARE(choice.available, available);
    QCOMPARE(choice.platform, platform);
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
