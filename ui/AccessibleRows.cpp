// A list box's rows as children of its accessible interface.
#include <QPointer>
#include <QWindow>
#include <algorithm>

#include "ui/AccessibleControl.h"

namespace ui::a11y {

namespace {

// A row of a list box: its text, whether it is the selected one, and Press
// to select it as a click does.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(ListBoxView* v, int row) : view_(v), row_(row) {}
    kit::ListBox& list() const { return static_cast<kit::ListBox&>(view_->control()); }
    bool isValid() const override { return view_ && row_ < list().listCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_->window()->windowHandle(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        // What the row's tooltip says of the song (its tags), when there is one.
        if (t == QAccessible::Description) return view_->rowToolTip ? view_->rowToolTip(row_) : QString();
        if (t != QAccessible::Name) return {};
        // One line, as the row is drawn.
        return QString::fromStdString(list().list(row_)).replace('\n', ' ').replace('\r', ' ');
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        QRect r = isValid() ? view_->rowRect(row_) : QRect();
        return r.isEmpty() ? QRect() : QRect(view_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = list().listIndex() == row_;
        s.focused = s.selected && view_->hasFocus();
        s.invisible = !view_->isVisible();
        s.offscreen = view_->rowRect(row_).isEmpty();
        if (!list().enabled()) s.disabled = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override {
        return isValid() && list().enabled() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid() && list().enabled()) list().userSelect(row_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ListBoxView> view_;
    int row_;
};

}  // namespace

// A list box's rows come first among its children, then its scroll bar.
int ControlAccessible::rowCount() const {
    auto* l = dynamic_cast<kit::ListBox*>(&model());
    return l ? l->listCount() : 0;
}

QAccessibleInterface* ControlAccessible::row(int i) const {
    auto* lv = dynamic_cast<ListBoxView*>(view_);
    if (!lv || i < 0 || i >= rowCount()) return nullptr;
    // One interface per row index, kept for the view's life (at most the playlist's rows).
    if (i >= static_cast<int>(rows_.size())) {
        for (int k = static_cast<int>(rows_.size()); k <= i; ++k)
            rows_.push_back(QAccessible::registerAccessibleInterface(new RowAccessible(lv, k)));
    }
    return QAccessible::accessibleInterface(rows_[i]);
}

int ControlAccessible::childCount() const { return rowCount() + QAccessibleWidget::childCount(); }

QAccessibleInterface* ControlAccessible::child(int i) const {
    int n = rowCount();
    return i < n ? row(i) : QAccessibleWidget::child(i - n);
}

int ControlAccessible::indexOfChild(const QAccessibleInterface* c) const {
    for (int k = 0; k < std::min(rowCount(), static_cast<int>(rows_.size())); ++k)
        if (QAccessible::accessibleInterface(rows_[k]) == c) return k;
    int i = QAccessibleWidget::indexOfChild(c);
    return i < 0 ? i : i + rowCount();
}

}  // namespace ui::a11y
