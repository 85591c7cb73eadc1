#include "curve_editor/plot_ed_accessible.h"

#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_widget.h"
#include "qt_ext/accessible_events.h"
#include "utils/curves/plot.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <map>
#include <utility>

namespace {

QString number(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6);
}

PlotEdWidget* widgetOf(QWidget* canvas)
{
    return canvas ? qobject_cast<PlotEdWidget*>(canvas->parentWidget()) : nullptr;
}

class CanvasAccessible;

// A curve of the canvas, or (key set) one of its keys; both are looked up by index each time.
class PlotItemAccessible : public QAccessibleInterface {
public:
    PlotItemAccessible(QWidget* canvas, size_t plot, QtExt::FocusedItem key)
        : canvas_(canvas)
        , plot_(plot)
        , key_(key)
    {
    }

    PlotEdWidget* widget() const { return widgetOf(canvas_.data()); }
    const Plot* plot() const
    {
        const PlotEdWidget* w = widget();
        return w && plot_ < w->plotCount() ? w->plot(plot_).get() : nullptr;
    }
    bool isValid() const override
    {
        const Plot* p = plot();
        return p && (!key_ || *key_ < p->numKeys());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return canvas_ && canvas_->window() ? canvas_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override
    {
        const Plot* p = plot();
        return key_ || !p ? 0 : static_cast<int>(p->numKeys());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const PlotEdWidget* w = widget();
        const Plot* p = plot();
        if (!w || !p || !isValid()) {
            return {};
        }
        if (key_) {
            return t == QAccessible::Name ? plotKeyAccessibleName(p->key(*key_), *key_, p->numKeys()) : QString();
        }
        if (t == QAccessible::Name) {
            return w->plotEntry(plot_).name;
        }
        if (t == QAccessible::Description) {
            return QStringLiteral("%1 keys").arg(p->numKeys());
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const PlotEdWidget* w = widget();
        const Plot* p = plot();
        if (!w || !p || !key_ || !isValid() || !canvas_) {
            return canvas_ ? QRect(canvas_->mapToGlobal(QPoint(0, 0)), canvas_->size()) : QRect();
        }
        const PlotKey& k = p->key(*key_);
        const QPoint at = w->unitsToPixelsInt(glm::vec2(k.time(), k.inValue()));
        return QRect(canvas_->mapToGlobal(at) - QPoint(4, 4), QSize(9, 9));
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const PlotEdWidget* w = widget();
        if (!w || !isValid() || !canvas_->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        const bool active = w->activePlotIndex() == plot_;
        if (key_) {
            s.selected = active && (w->isKeySelected({*key_, PlotKeySide::Whole}) || w->isKeySelected({*key_, PlotKeySide::In})
                                    || w->isKeySelected({*key_, PlotKeySide::Out}));
            s.focused = active && canvas_->hasFocus() && w->focusedKey() == key_;
        } else {
            s.expandable = true;
            s.expanded = true;
            s.selected = active;
            s.focused = active && canvas_->hasFocus() && !w->focusedKey();
        }
        return s;
    }

private:
    QPointer<QWidget> canvas_;
    size_t plot_;
    QtExt::FocusedItem key_;
};

// The canvas: a tree of the curves; its focus is the active curve's first selected key, else the
// active curve.
class CanvasAccessible : public QAccessibleWidget {
public:
    explicit CanvasAccessible(QWidget* canvas)
        : QAccessibleWidget(canvas, QAccessible::Tree)
    {
    }
    ~CanvasAccessible() override
    {
        for (const auto& [key, id] : items_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // The interface of a curve (no key) or of one of its keys, made at its first use.
    QAccessibleInterface* item(size_t plot, QtExt::FocusedItem key) const
    {
        const std::pair<size_t, long long> id(plot, key ? static_cast<long long>(*key) : -1);
        if (const auto found = items_.find(id); found != items_.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* made = new PlotItemAccessible(widget(), plot, key);
        items_[id] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? QStringLiteral("Curves") : own;
        }
        const PlotEdWidget* w = widgetOf(widget());
        const auto* paste = w ? w->stateMachine().currentAs<PlotEdStates::KeyPaste>() : nullptr;
        if (t == QAccessible::Description && paste) {
            return QStringLiteral("Pasting %1 keys at time %2: Return places them, Escape cancels")
                .arg(paste->keyCount())
                .arg(number(paste->position()));
        }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override
    {
        const PlotEdWidget* w = widgetOf(widget());
        return w ? static_cast<int>(w->plotCount()) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < childCount() ? item(static_cast<size_t>(index), std::nullopt) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (item(static_cast<size_t>(i), std::nullopt) == child) {
                return i;
            }
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        const PlotEdWidget* w = widgetOf(widget());
        const boost::optional<size_t> active = w ? w->activePlotIndex() : boost::none;
        if (!active || *active >= w->plotCount()) {
            return nullptr;
        }
        return item(*active, w->focusedKey());
    }

private:
    mutable std::map<std::pair<size_t, long long>, QAccessible::Id> items_;
};

QAccessibleInterface* PlotItemAccessible::parent() const
{
    QAccessibleInterface* canvas = canvas_ ? QAccessible::queryAccessibleInterface(canvas_.data()) : nullptr;
    if (!key_ || !canvas) {
        return canvas;
    }
    auto* ours = dynamic_cast<CanvasAccessible*>(canvas);
    return ours ? ours->item(plot_, std::nullopt) : canvas;
}

QAccessibleInterface* PlotItemAccessible::child(int index) const
{
    QAccessibleInterface* canvas = canvas_ ? QAccessible::queryAccessibleInterface(canvas_.data()) : nullptr;
    if (key_ || !canvas || index < 0 || index >= childCount()) {
        return nullptr;
    }
    auto* ours = dynamic_cast<CanvasAccessible*>(canvas);
    return ours ? ours->item(plot_, static_cast<size_t>(index)) : nullptr;
}

QAccessibleInterface* canvasFactory(const QString&, QObject* object)
{
    auto* canvas = qobject_cast<QWidget*>(object);
    if (canvas && canvas->objectName() == QLatin1String("PlotEdCanvas") && widgetOf(canvas)) {
        return new CanvasAccessible(canvas);
    }
    return nullptr;
}

} // namespace

QString plotKeyAccessibleName(const PlotKey& key, size_t index, size_t count)
{
    const QString where = QStringLiteral("Key %1 of %2: time %3").arg(index + 1).arg(count).arg(number(key.time()));
    if (key.type() == PlotKeyBroken::TypeCode) {
        return where + QStringLiteral(", value in %1, out %2").arg(number(key.inValue()), number(key.outValue()));
    }
    return where + QStringLiteral(", value %1").arg(number(key.inValue()));
}

void installPlotEdAccessibility()
{
    QAccessible::installFactory(&canvasFactory);
}

void announcePlotEdFocus(PlotEdWidget& widget)
{
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(widget.canvas());
    QAccessibleInterface* focus = canvas ? canvas->focusChild() : nullptr;
    if (!focus || !widget.canvas()->hasFocus()) {
        return;
    }
    QAccessibleEvent event(focus, QAccessible::Focus);
    QtExt::sendAccessibleEvent(event);
}

void announcePlotEdKeyChanged(PlotEdWidget& widget)
{
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(widget.canvas());
    QAccessibleInterface* focus = canvas ? canvas->focusChild() : nullptr;
    if (!focus) {
        return;
    }
    QAccessibleEvent event(focus, QAccessible::NameChanged);
    QtExt::sendAccessibleEvent(event);
}

void announcePlotEdPaste(PlotEdWidget& widget)
{
    QAccessibleEvent event(widget.canvas(), QAccessible::DescriptionChanged);
    QtExt::sendAccessibleEvent(event);
}
