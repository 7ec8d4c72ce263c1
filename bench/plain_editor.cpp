// The floor of bench_x11_events: a plain Qt 6 program with one
// QPlainTextEdit as it comes, with the size, font and line settings of the
// program's text box and nothing else (no mouse tracking, no counting).
//
//   plain_editor                  the box alone
//   plain_editor --two-windows    and a second small window beside it, for
//                                 the start-up against the program's two
//
// With VARNOKU_PLAIN_TEXT naming a UTF-8 file, F11 reads that file into
// memory and F12 inserts what it read where the cursor is: Qt's insertion of
// a text it already holds, beside its own Ctrl+V from another program.

#include "ui/fonts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

namespace {

int Pixels(double twips, int dpi) {
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool twoWindows = QApplication::arguments().contains(QStringLiteral("--two-windows"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("plain_editor"));
    auto* edit = new QPlainTextEdit(&window);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The program's gothic, asked for as a plain program asks: by the whole
    // list of families, which Qt resolves itself.
    QFont font;
    font.setFamilies(ui::GothicFamilies());
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(11.25);
    edit->setFont(font);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    window.resize(Pixels(8565, window.logicalDpiX()), Pixels(6885, window.logicalDpiY()));

    QString held;
    const QString path = qEnvironmentVariable("VARNOKU_PLAIN_TEXT");
    auto* load = new QAction(&window);
    load->setShortcut(QKeySequence(Qt::Key_F11));
    window.addAction(load);
    QObject::connect(load, &QAction::triggered, [&held, &path] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            held = QString::fromUtf8(file.readAll());
        }
    });
    auto* insert = new QAction(&window);
    insert->setShortcut(QKeySequence(Qt::Key_F12));
    window.addAction(insert);
    QObject::connect(insert, &QAction::triggered,
                     [&held, edit] { edit->textCursor().insertText(held); });
    window.show();

    QWidget second;
    if (twoWindows) {
        second.setWindowTitle(QStringLiteral("plain_editor 2"));
        auto* secondLayout = new QVBoxLayout(&second);
        secondLayout->addWidget(new QLabel(QStringLiteral("0 / 256"), &second));
        second.resize(200, 120);
        second.move(window.x() + window.width(), window.y());
        second.show();
    }
    return QApplication::exec();
}
