// The views' accessible interfaces installed with Qt, and their changes told.
#include "ui/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <utility>

#include "ui/AccessibleControl.h"
#include "ui/MainWindow.h"
#include "ui/Views.h"

namespace ui {

namespace {

using a11y::ControlAccessible;

// The one listener, shared by the functions here and created on first use. Empty means that events
// go to Qt.
std::function<void(QAccessibleEvent&)>& listener() {
    static std::function<void(QAccessibleEvent&)> l;
    return l;
}

// An event goes to the listener or to Qt, never to both.
void raise(QAccessibleEvent& e) {
    if (listener())
        listener()(e);
    else
        QAccessible::updateAccessibility(&e);
}

// Qt calls this for an object whose interface it needs. A null result leaves the object to other
// factories and Qt's own handling.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* v = dynamic_cast<ControlView*>(object)) return new ControlAccessible(v);
    // Named by its caption, as Qt names a window.
    if (auto* w = dynamic_cast<MainWindow*>(object)) return new QAccessibleWidget(w, QAccessible::Window);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

void listenToAccessibleChanges(std::function<void(QAccessibleEvent&)> l) { listener() = std::move(l); }

// Compares the view's present state, read through its accessible interface, with the snapshot kept
// in the view, and raises an event for each difference. The first call only records, as there is
// nothing to compare with.
void tellAccessibleChange(ControlView& v) {
    // The snapshot stays as it was while nobody listens, so the next call with a client compares
    // against that older state.
    if (!QAccessible::isActive() && !listener()) return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&v);
    if (!iface) return;
    ControlView::Told now;
    now.known = true;
    now.name = iface->text(QAccessible::Name);
    now.description = iface->text(QAccessible::Description);
    if (QAccessibleValueInterface* value = iface->valueInterface()) now.value = value->currentValue().toDouble();
    now.checked = iface->state().checked;
    auto* list = dynamic_cast<kit::ListBox*>(&v.control());
    if (list) {
        // For a list the value is the selected row's index, replacing any value read above.
        now.value = list->listIndex();
        for (int k = 0; k < list->listCount(); ++k) now.rows << QString::fromStdString(list->list(k));
    }
    ControlView::Told was = v.told;
    // Stored before any event is raised, so a listener that calls back in here does not find the
    // same differences again.
    v.told = now;
    if (!was.known) return;
    if (now.name != was.name) {
        QAccessibleEvent e(&v, QAccessible::NameChanged);
        raise(e);
    }
    if (now.description != was.description) {
        QAccessibleEvent e(&v, QAccessible::DescriptionChanged);
        raise(e);
    }
    if (list && now.rows != was.rows) {
        // Rows added are announced, rows renamed (a move) told, rows removed a reorder.
        for (int k = 0; k < now.rows.size(); ++k) {
            // Rows are compared by index. From A, B to A, C, D, row 0 is skipped, row 1 is told as
            // renamed and row 2 as created.
            if (k < was.rows.size() && now.rows[k] == was.rows[k]) continue;
            QAccessibleInterface* row = iface->child(k);
            if (!row) continue;
            QAccessibleEvent e(row, k < was.rows.size() ? QAccessible::NameChanged : QAccessible::ObjectCreated);
            raise(e);
        }
        // Removing B from A, B, C first tells row 1 as renamed to C, then the reorder tells that
        // the list got shorter.
        if (now.rows.size() < was.rows.size()) {
            QAccessibleEvent e(&v, QAccessible::ObjectReorder);
            raise(e);
        }
    }
    // A selection that was cleared, index -1, raises no event.
    if (now.value != was.value && list) {
        // The selected row, as a list view tells it.
        if (list->listIndex() >= 0) {
            iface->child(list->listIndex());  // registers the row before the event names it
            QAccessibleEvent e(&v, v.hasFocus() ? QAccessible::Focus : QAccessible::Selection);
            e.setChild(list->listIndex());
            raise(e);
        }
    } else if (now.value != was.value) {
        QAccessibleValueChangeEvent e(&v, now.value);
        raise(e);
    }
    if (now.checked != was.checked) {
        // This state marks which flag changed, not its new value; a client reads that from the
        // interface.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent e(&v, changed);
        raise(e);
    }
}

}  // namespace ui
