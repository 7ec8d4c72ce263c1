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
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("text box") << true;
    QTest::newRow("single-line text box") << false;
}

void TestApplication::qtTextsInJapanese() {
    QFETCH(bool, multiLine);

    // A language Qt has no translation for changes nothing.
    QCOMPARE(forms::Application::InstallQtTranslation(QStringLiteral("xx")), nullptr);

    const QString file =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    if (!QFile::exists(file)) {
        QSKIP("Qt's Japanese translation is not installed");
    }
    const std::unique_ptr<QTranslator> translator(
        forms::Application::InstallQtTranslation(QStringLiteral("ja")));
    QVERIFY(translator != nullptr);

    QWidget parent;
    QStringList texts;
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
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nothing chosen") << QByteArray() << QStringList{} << QByteArray("xcb;wayland");
    QTest::newRow("environment wins")
        << QByteArray("wayland") << QStringList{} << QByteArray("wayland");
    QTest::newRow("-platform wins")
        << QByteArray() << QStringList{"-platform", "wayland"} << QByteArray();
    QTest::newRow("other arguments")
        << QByteArray() << QStringList{"-style", "fusion"} << QByteArray("xcb;wayland");
}

void TestApplication::chooseWindowSystem() {
    QFETCH(QByteArray, preset);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);

#if !defined(Q_OS_LINUX)
    QSKIP("X11 is chosen only where it is the usual window system");
#endif
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    if (preset.isNull()) {
        qunsetenv("QT_QPA_PLATFORM");
    } else {
        qputenv("QT_QPA_PLATFORM", preset);
    }
    std::vector<QByteArray> storage{QByteArray("varnoku")};
    for (const QString& argument : arguments) {
        storage.push_back(argument.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : storage) {
        argv.push_back(argument.data());
    }
    forms::Application::ChooseWindowSystem(static_cast<int>(argv.size()), argv.data());
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", saved);
    QCOMPARE(chosen, expected);
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
