// Another program on the display: puts its first argument on the clipboard,
// says "ready" and keeps the clipboard until it is ended.

#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    QGuiApplication::clipboard()->setText(arguments.value(1));
    std::puts("ready");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
