// Another program on the display for the text box's drags and X11 selection:
//   selection_peer primary
//       prints what the X11 selection (what a middle click pastes) holds,
//       percent-encoded, and ends;
//   selection_peer drop X Y WIDTH HEIGHT
//       shows a window there that takes dropped text, says "ready X Y WIDTH
//       HEIGHT" with where its inside stands on the screen, then "drop move
//       TEXT" or "drop copy TEXT" (percent-encoded) for every drop.

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!ready_) {
            ready_ = true;
            const QPoint at = mapToGlobal(QPoint(0, 0));
            Say("ready " + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' ' +
                QByteArray::number(width()) + ' ' + QByteArray::number(height()));
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasText()) {
            event->acceptProposedAction();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        event->acceptProposedAction();
        const QByteArray action =
            event->dropAction() == Qt::MoveAction ? QByteArrayLiteral("move") : "copy";
        Say("drop " + action + ' ' + event->mimeData()->text().toUtf8().toPercentEncoding());
    }

private:
    bool ready_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.value(1) == QLatin1String("primary")) {
        Say(QApplication::clipboard()->text(QClipboard::Selection).toUtf8().toPercentEncoding());
        return 0;
    }
    if (arguments.value(1) != QLatin1String("drop") || arguments.size() != 6) {
        std::fputs("usage: selection_peer primary | drop X Y WIDTH HEIGHT\n", stderr);
        return 2;
    }
    DropTarget target;
    target.setWindowTitle(QStringLiteral("drop target"));
    target.setGeometry(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(),
                       arguments[5].toInt());
    target.show();
    return QApplication::exec();
}
