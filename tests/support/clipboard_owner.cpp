// Another program on the display: puts its first argument on the clipboard
// (or, with --file PATH, the UTF-8 text of that file), says "ready" and keeps
// the clipboard until it is ended. Under X11 it then says "request TARGET"
// for every request for the clipboard it hears of, TARGET the name of the
// form asked for, before Qt answers it.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#if defined(VARNOKU_OWNER_XCB)
#include <xcb/xcb.h>

namespace {

class RequestReporter : public QAbstractNativeEventFilter {
public:
    explicit RequestReporter(xcb_connection_t* connection) : connection_(connection) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) {
            return false;
        }
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        const std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, request->target),
                                    nullptr),
            &std::free);
        const QByteArray target = name ? QByteArray(xcb_get_atom_name_name(name.get()),
                                                    xcb_get_atom_name_name_length(name.get()))
                                       : QByteArray::number(request->target);
        std::printf("request %s\n", target.constData());
        std::fflush(stdout);
        return false;
    }

private:
    xcb_connection_t* connection_;
};

} // namespace
#endif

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
#if defined(VARNOKU_OWNER_XCB)
    std::unique_ptr<RequestReporter> reporter;
    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
        reporter = std::make_unique<RequestReporter>(x11->connection());
        app.installNativeEventFilter(reporter.get());
    }
#endif
    QGuiApplication::clipboard()->setText(text);
    text.clear();
    std::puts("ready");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
