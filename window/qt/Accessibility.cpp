#include "window/qt/Accessibility.h"

#include "window/qt/CalibrationWindow.h"
#include "window/qt/PictureView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>
#include <mutex>

namespace quenz {

namespace {

constexpr char HiddenProperty[] = "quenzAccessibleHidden";
constexpr char HandleProperty[] = "quenzMovableHandle";

bool IsHidden(const QObject* object)
{
    return object->property(HiddenProperty).toBool();
}

// A plain top-level widget would be a "filler"; this one is the tool's frame,
// and its children are the controls a person can read, without the layers
// that only draw.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = children();
        return index >= 0 && index < shown.size()
                   ? QAccessible::queryAccessibleInterface(shown[index])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(children().indexOf(static_cast<QWidget*>(child->object())));
    }

    // The topmost control under the point, as the mouse would find it.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QWidget* hit = widget()->childAt(widget()->mapFromGlobal(QPoint(x, y)));
        while (hit && hit->parentWidget() != widget())
            hit = hit->parentWidget();
        return hit && !IsHidden(hit) ? QAccessible::queryAccessibleInterface(hit) : nullptr;
    }

private:
    QList<QWidget*> children() const
    {
        QList<QWidget*> shown;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !IsHidden(child))
                shown << child;
        }
        return shown;
    }
};

// A grip is what one drags to move something; AT-SPI knows no movable state,
// so the role carries it there, the state everywhere else.
class HandleAccessible : public QAccessibleWidget {
public:
    explicit HandleAccessible(QWidget* handle) : QAccessibleWidget(handle, QAccessible::Grip) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.movable = true;
        return state;
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (object->property(HandleProperty).toBool())
        return new HandleAccessible(widget);
    if (className == QLatin1String(CalibrationWindow::staticMetaObject.className()))
        return new WindowAccessible(widget);
    if (className == QLatin1String(PictureView::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(Factory); });
}

void PresentAsMovableHandle(QWidget* handle)
{
    handle->setProperty(HandleProperty, true);
    // A widget announces itself while it is being built, and Qt keeps the
    // interface it made then; that one knows nothing of the handle.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(handle);
    if (made && made->role() != QAccessible::Grip)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void HideFromAccessibility(QWidget* widget)
{
    widget->setProperty(HiddenProperty, true);
}

} // namespace quenz
