#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "ui/Paint.h"
#include "ui/Views.h"

namespace ui {

MainWindow::MainWindow(kit::Window& window, std::vector<kit::Control*> controls) : window_(window) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    setWindowTitle(QString::fromStdString(window_.caption));
    QSize client(std::max(1, window_.clientWidthPx()), std::max(1, window_.clientHeightPx()));
    if (size() != client || minimumSize() != client || maximumSize() != client) setFixedSize(client);
    // The model holds where the window is (moveEvent keeps it current), so a
    // differing place is one the program asked for.
    QPoint asked(window_.left() / kit::Window::kTwipsPerPixel, window_.top() / kit::Window::kTwipsPerPixel);
    if (isVisible() && asked != pos()) move(asked);
    syncing_ = false;
}

void MainWindow::showCentred() {
    window_.centre();
    move(window_.left() / kit::Window::kTwipsPerPixel, window_.top() / kit::Window::kTwipsPerPixel);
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
    if (onClose) onClose();
    e->accept();
}

}  // namespace ui
