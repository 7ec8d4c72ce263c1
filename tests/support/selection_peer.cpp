// Another program on the display for the text box's drags and X11 selection:
//   selection_peer primary
//       prints what the X11 selection (what a middle click pastes) holds,
//       percent-encoded, and ends;
//   selection_peer drop X Y WIDTH HEIGHT
//       shows a window there that takes dropped text, says "ready X Y WIDTH
//       HEIGHT" with where its inside stands on the screen, then "drop move
//       TEXT" or "drop copy TEXT" (percent-encoded) for every drop;
//   selection_peer drag URL X Y WIDTH HEIGHT
//       shows a window there, says "ready ..." as drop does, and drags the
//       address URL (text/uri-list, as a file manager drags a file) when the
//       mouse is pressed in it and moved, a move proposed; then says
//       "dragged move", "dragged copy" or "dragged ignore", as the drop ended.

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace {

void Say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Says where its inside stands once it is first drawn.
class PeerWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        if (!ready_) {
            ready_ = true;
            const QPoint at = mapToGlobal(QPoint(0, 0));
            Say("ready " + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' ' +
                QByteArray::number(width()) + ' ' + QByteArray::number(height()));
        }
    }

private:
    bool ready_ = false;
};

class DragSource : public PeerWindow {
public:
    explicit DragSource(const QUrl& url) : url_(url) {}

protected:
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - pressed_).manhattanLength() <
                QApplication::startDragDistance()) {
            return;
        }
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls({url_});
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        Say(action == Qt::MoveAction   ? QByteArrayLiteral("dragged move")
            : action == Qt::CopyAction ? QByteArrayLiteral("dragged copy")
                                       : QByteArrayLiteral("dragged ignore"));
    }

private:
    QUrl url_;
    QPoint pressed_;
};

class DropTarget : public PeerWindow {
public:
    DropTarget() { setAcceptDrops(true); }

protected:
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
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    if (arguments.value(1) == QLatin1String("primary")) {
        Say(QApplication::clipboard()->text(QClipboard::Selection).toUtf8().toPercentEncoding());
        return 0;
    }
    std::unique_ptr<QWidget> window;
    if (arguments.value(1) == QLatin1String("drop") && arguments.size() == 6) {
        window = std::make_unique<DropTarget>();
        window->setWindowTitle(QStringLiteral("drop target"));
    } else if (arguments.value(1) == QLatin1String("drag") && arguments.size() == 7) {
        window = std::make_unique<DragSource>(QUrl(arguments.takeAt(2)));
        window->setWindowTitle(QStringLiteral("drag source"));
    } else {
        std::fputs("usage: selection_peer primary | drop X Y WIDTH HEIGHT"
                   " | drag URL X Y WIDTH HEIGHT\n",
                   stderr);
        return 2;
    }
    window->setGeometry(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(),
                        arguments[5].toInt());
    window->show();
    return QApplication::exec();
}
