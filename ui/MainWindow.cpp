#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <tuple>

#include "ui/Accessible.h"
#include "ui/Paint.h"
#include "ui/Views.h"

namespace ui {

MainWindow::MainWindow(kit::Window& window, std::vector<kit::Control*> controls) : window_(window) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    installAccessibility();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        window_.screenWidth = s->geometry().width() * kit::Window::kTwipsPerPixel;
        window_.screenHeight = s->geometry().height() * kit::Window::kTwipsPerPixel;
    }
    // The list is in paint order: later views stack above earlier ones.
    for (kit::Control* c : controls) {
        QWidget* parent = this;
        if (auto it = views_.find(c->container()); c->container() && it != views_.end()) parent = it->second;
        if (ControlView* v = createView(*c, parent)) views_[c] = v;
    }
    // Tab goes down the left column (transport, position, wheel and buttons),
    // then the display and equalizer side, then the settings section; within
    // each, row by row (controls less than a few pixels apart in height read
    // as one row: the settings' switches stand at 301 to 308), left to right.
    std::vector<QWidget*> chain;
    for (auto& [model, view] : views_)
        if (view->focusPolicy() & Qt::TabFocus) chain.push_back(view);
    auto key = [this](QWidget* w) {
        QPoint at = w->mapTo(this, QPoint(0, 0));
        int region = at.y() >= 222 ? 2 : at.x() >= 256 ? 1 : 0;
        return std::tuple(region, at.y() / 20, at.x());
    };
    std::stable_sort(chain.begin(), chain.end(), [&](QWidget* a, QWidget* b) { return key(a) < key(b); });
    for (size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
    syncWindow();
    QPointer<MainWindow> self(this);
    window_.watch([self] {
        if (self) self->syncWindow();
    });
}

ControlView* MainWindow::viewOf(const kit::Control* c) const {
    auto it = views_.find(c);
    return it == views_.end() ? nullptr : it->second;
}

void MainWindow::syncWindow() {
    if (syncing_) return;
    syncing_ = true;
    setWindowTitle(playingTitle_.isEmpty() ? QString::fromStdString(window_.caption) : playingTitle_);
    QSize client(std::max(1, window_.clientWidthPx()), std::max(1, window_.clientHeightPx()));
    if (size() != client || minimumSize() != client || maximumSize() != client) setFixedSize(client);
    // The model holds where the window is (moveEvent keeps it current), so a
    // differing place is one the program asked for.
    QPoint asked(window_.left() / kit::Window::kTwipsPerPixel, window_.top() / kit::Window::kTwipsPerPixel);
    if (isVisible() && asked != pos()) move(asked);
    syncing_ = false;
}

void MainWindow::setPlayingTitle(const QString& title) {
    if (title == playingTitle_) return;
    playingTitle_ = title;
    syncWindow();
}

void MainWindow::showCentred() {
    window_.centre();
    move(window_.left() / kit::Window::kTwipsPerPixel, window_.top() / kit::Window::kTwipsPerPixel);
    // The window itself holds the keyboard until the user tabs to a control,
    // so Space plays and pauses rather than pressing the first button.
    setFocus();
    show();
}

void MainWindow::moveEvent(QMoveEvent*) {
    if (syncing_ || !isVisible()) return;
    syncing_ = true;
    window_.setLeft(pos().x() * kit::Window::kTwipsPerPixel);
    window_.setTop(pos().y() * kit::Window::kTwipsPerPixel);
    syncing_ = false;
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), toQColor(window_.backColor));
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (onClose) onClose(e->spontaneous());
    e->accept();
}

}  // namespace ui

namespace ui {

namespace {
kit::KeyPress::Code keyCode(int key) {
    using K = kit::KeyPress;
    switch (key) {
        case Qt::Key_Space:
            return K::Space;
        case Qt::Key_Left:
            return K::Left;
        case Qt::Key_Right:
            return K::Right;
        case Qt::Key_N:
            return K::N;
        case Qt::Key_O:
            return K::O;
        case Qt::Key_MediaPlay:
            return K::MediaPlay;
        case Qt::Key_MediaPause:
            return K::MediaPause;
        case Qt::Key_MediaTogglePlayPause:
            return K::MediaPlayPause;
        case Qt::Key_MediaStop:
            return K::MediaStop;
        case Qt::Key_MediaNext:
            return K::MediaNext;
        case Qt::Key_MediaPrevious:
            return K::MediaPrevious;
        default:
            return K::Other;
    }
}

std::vector<std::string> droppedPaths(const QMimeData* m) {
    std::vector<std::string> out;
    if (!m || !m->hasUrls()) return out;
    // The path's bytes from its escapes: a name that is not UTF-8 (which QString
    // cannot hold) stays the file's own.
    for (const QUrl& u : m->urls())
        if (u.isLocalFile())
            out.push_back(QByteArray::fromPercentEncoding(u.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    return out;
}
}  // namespace

// Keys no control took: Space, the media keys, N, the arrows, Ctrl+O.
void MainWindow::keyPressEvent(QKeyEvent* e) {
    Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    bool ctrl = mods == Qt::ControlModifier;
    kit::KeyPress k{keyCode(e->key()), ctrl};
    // A held key repeats only as a seek: held Space or N would toggle or skip on and on.
    if (e->isAutoRepeat() && k.code != kit::KeyPress::Left && k.code != kit::KeyPress::Right &&
        k.code != kit::KeyPress::Other) {
        e->accept();
        return;
    }
    // Plain keys with Alt or Meta belong to the desktop.
    if (k.code != kit::KeyPress::Other && (ctrl || mods == Qt::NoModifier) && window_.userKey(k)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (!droppedPaths(e->mimeData()).empty()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths = droppedPaths(e->mimeData());
    if (paths.empty()) return;
    e->acceptProposedAction();
    if (onDropPaths) onDropPaths(paths);
}

}  // namespace ui
