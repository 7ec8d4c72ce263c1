// Another program on the display: puts its first argument on the clipboard
// (or, with --file PATH, the UTF-8 text of that file), says "ready" and keeps
// the clipboard until it is ended.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    QString text = arguments.value(1);
    if (text == QLatin1String("--file")) {
        QFile file(arguments.value(2));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fputs("clipboard_owner: cannot read the file\n", stderr);
            return 1;
        }
        text = QString::fromUtf8(file.readAll());
    }
    QGuiApplication::clipboard()->setText(text);
    text.clear();
    std::puts("ready");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
