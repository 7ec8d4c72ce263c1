#pragma once

// What the window tests share: both windows started as the program starts
// them, with the settings file in a temporary directory; a test base that
// makes them afresh for every test and fails a test that made Qt warn; and
// ways to type, select and move the mouse as a user would.

#include "platform/forms/checkbox.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/label.h"
#include "platform/forms/singlelinetextbox.h"
#include "platform/forms/textbox.h"
#include "platform/forms/twips.h"
#include "platform/program.h"
#include "settings/operationini.h"
#include "ui/frmMain.h"
#include "warning_guard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <memory>

class Windows {
public:
    Windows() : path_(dir_.path()) {}

    QString SettingsFile() const { return dir_.filePath(QStringLiteral("varnoku.ini")); }

    void Start() {
        main_ = std::make_unique<frmMain>();
        main_->Show();
    }
    frmMain& Main() { return *main_; }
    frmStatus& Status() { return main_->Status(); }

    // Runs the event loop the way the program does and returns its exit code
    // once `action` has ended the program; -1 if it did not end.
    template <class Action> int RunUntilEnd(Action action) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(60000);
        QTimer::singleShot(0, main_.get(), action);
        const int code = QCoreApplication::exec();
        guard.stop();
        return code;
    }

private:
    QTemporaryDir dir_;
    platform::ScopedProgramPathOverride path_;
    std::unique_ptr<frmMain> main_;
};

// The base of the window tests. Every test gets its own pair of windows and an
// empty clipboard; with `start`, both windows are shown and exposed before
// the test runs. A test that made Qt print a warning fails. A derived test
// may add to init() by declaring its own slot that calls this one.
class WindowTest : public QObject {
    Q_OBJECT

protected:
    explicit WindowTest(bool start) : start_(start) {}

    Windows& windows() { return *windows_; }
    frmMain& Main() { return windows_->Main(); }
    frmStatus& Status() { return windows_->Status(); }

protected slots:
    void init();
    void cleanup();

private:
    bool start_;
    std::unique_ptr<Windows> windows_;
};

// The report's six figures, in order.
using Figures = std::array<int, 6>;

// The report as the status window shows it, from its six figures.
inline QString Report(const Figures& figures, bool bytes) {
    static const QStringList heads{
        QStringLiteral("現在の文字数："), QStringLiteral("文字数比較："),
        QStringLiteral("選択文字数："),   QStringLiteral("削除後文字数："),
        QStringLiteral("貼付文字数："),   QStringLiteral("貼付後文字数：")};
    QString report;
    for (int i = 0; i < 6; ++i) {
        report += heads[i].rightJustified(7, QChar(0x3000));
        report += QString::number(figures[static_cast<std::size_t>(i)]).rightJustified(7, u' ');
        report += bytes ? QStringLiteral(" バイト\r\n") : QStringLiteral(" 文字\r\n");
        if (i == 1 || i == 3) {
            report += QStringLiteral("\r\n");
        }
    }
    return report;
}

inline const QString kNotNumeric = QStringLiteral("最大文字数が数値として認識できません");

// Selects [start, end) of the main text box without changing its text.
inline void Select(frmMain& main, int start, int end) {
    QTextCursor cursor = main.txtInput->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    main.txtInput->setTextCursor(cursor);
}

// Types `text` key by key, as an input method would deliver it; Enter for
// a line break. (QTest::keyClicks takes Latin-1 only.)
inline void Type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch == u'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// A mouse movement over the text box, which brings a recount.
inline void MoveMouseOver(frmMain& main) {
    static int step = 0;
    step = (step + 1) % 20;
    QTest::mouseMove(main.txtInput->viewport(), QPoint(40 + step, 40 + step));
}
