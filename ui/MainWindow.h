#pragma once
// The player's window: one view per control model, placed as the design says,
// a fixed client size and caption that follow kit::Window. GUI thread only.
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/Controls.h"

namespace ui {

class ControlView;

class MainWindow : public QWidget {
public:
    MainWindow(kit::Window& window, std::vector<kit::Control*> controls);
    // Runs when the window is closed, before it goes; byUser is true for the
    // user's own close (the title bar's button, the window manager's key),
    // false for one the program asked for (a signal, the desktop's Quit).
    std::function<void(bool byUser)> onClose;
    // Local files dropped on the window, in the order the drag lists them.
    std::function<void(const std::vector<std::string>&)> onDropPaths;
    // Shows the window in the middle of the screen.
    void showCentred();
    // The view of a model, or null.
    ControlView* viewOf(const kit::Control* c) const;
    // The title while a song plays, in place of the model's caption; empty
    // gives the caption back.
    void setPlayingTitle(const QString& title);

protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void syncWindow();
    kit::Window& window_;
    std::map<const kit::Control*, ControlView*> views_;
    bool syncing_ = false;
    QString playingTitle_;
};

}  // namespace ui
