#pragma once
// What assistive tools see of a control's view: its role, name, state and
// actions (AccessibleControl.cpp), its value (AccessibleValues.cpp) and a
// list box's rows (AccessibleRows.cpp). Accessible*.cpp only.
#include <QAccessible>
#include <QAccessibleWidget>
#include <vector>

#include "kit/Controls.h"
#include "ui/Views.h"

namespace ui::a11y {

class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ControlAccessible(ControlView* v) : QAccessibleWidget(v, roleOf(v->control())), view_(v) {}
    ~ControlAccessible() override {
        for (QAccessible::Id id : rows_) QAccessible::deleteAccessibleInterface(id);
    }

    // A list box's rows come first among its children, then its scroll bar
    // (AccessibleRows.cpp).
    int rowCount() const;
    QAccessibleInterface* row(int i) const;
    int childCount() const override;
    QAccessibleInterface* child(int i) const override;
    int indexOfChild(const QAccessibleInterface* c) const override;

    static QAccessible::Role roleOf(kit::Control& c);

    kit::Control& model() const;

    void* interface_cast(QAccessible::InterfaceType t) override;

    QString text(QAccessible::Text t) const override;

    QAccessible::State state() const override;

    QStringList actionNames() const override;

    void doAction(const QString& action) override;

    // The value interface, for sliders, the wheel, spins, gauges and switches
    // of more than two positions (AccessibleValues.cpp).
    bool hasValue() const;

    QVariant currentValue() const override;
    QVariant minimumValue() const override;
    QVariant maximumValue() const override;
    QVariant minimumStepSize() const override;

    // A value set by the client goes through the user's own actions, so the
    // handlers run as for the mouse.
    void setCurrentValue(const QVariant& v) override;

private:
    mutable std::vector<QAccessible::Id> rows_;
    void step(int by);

    ControlView* view_;
};

}  // namespace ui::a11y
