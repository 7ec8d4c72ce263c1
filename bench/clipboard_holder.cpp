// Another program on the display for the window benchmark: puts the UTF-8
// text of the file named by its first argument on the clipboard, says
// "ready" and keeps the clipboard until it is ended. (A text of millions of
// units does not fit a command line.)

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QFile file(QGuiApplication::arguments().value(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "clipboard_holder: cannot read the text file\n");
        return 1;
    }
    QGuiApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
    std::puts("ready");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
