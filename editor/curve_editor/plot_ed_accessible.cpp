/*
 * Presents the curve canvas to screen readers as a tree of canvas, curves and key parts, and sends
 * events when focus, name or description change. The factory makes a CanvasAccessible for the
 * canvas widget, which creates a PlotItemAccessible for a curve or key part at its first use and
 * keeps its id. Items hold just the canvas pointer and indices and ask the PlotEdWidget anew on
 * each call, so they outlive edits and turn invalid when their index is gone. The announce
 * functions for focus and key changes find their target through the canvas's focusChild.
 */
#include "curve_editor/plot_ed_accessible.h"

#include "curve_editor/plot_ed_states.h"
#include "curve_editor/plot_ed_widget.h"
#include "qt_ext/accessible_events.h"
#include "utils/curves/plot.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <boost/optional.hpp>

#include <map>
#include <utility>
#include <vector>

namespace {

// Six significant digits hide the noise of float to double conversion: 0.1f is read as "0.1", not
// as 0.100000001490116.
QString number(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6);
}

// Null when there is no canvas or its direct parent is not a PlotEdWidget; callers check for this.
PlotEdWidget* widgetOf(QWidget* canvas)
{
    return canvas ? qobject_cast<PlotEdWidget*>(canvas->parentWidget()) : nullptr;
}

class CanvasAccessible;

// A curve of the canvas, or (key set) one of its keys as a click picks it (PlotEdWidget::keyParts:
// a broken key's sides are two, a tangent handle is one); both are looked up by index each time.
class PlotItemAccessible : public QAccessibleInterface {
public:
    PlotItemAccessible(QWidget* canvas, size_t plot, QtExt::FocusedItem key)
        : canvas_(canvas)
        , plot_(plot)
        , key_(key)
    {
    }

    PlotEdWidget* widget() const { return widgetOf(canvas_.data()); }
    // Null once the widget is gone or the curve index is past the end. The widget owns the curve,
    // so the pointer is used within one call and not kept.
    const Plot* plot() const
    {
        const PlotEdWidget* w = widget();
        return w && plot_ < w->plotCount() ? w->plot(plot_).get() : nullptr;
    }
    bool isValid() const override
    {
        // A key item needs its part to exist as well: the item for part 5 turns invalid when the
        // curve shrinks to five parts.
        const Plot* p = plot();
        return p && (!key_ || part());
    }
    // The key part of the item; none for a curve or a part that is gone.
    boost::optional<PlotKeyRef> part() const
    {
        const PlotEdWidget* w = widget();
        if (!key_ || !plot()) {
            return boost::none;
        }
        // key_ is a position in keyParts, not a key index, since a broken key takes two positions.
        // After keys are added or removed the same item may therefore describe another part.
        const std::vector<PlotKeyRef> parts = w->keyParts(plot_);
        return *key_ < parts.size() ? boost::make_optional(parts[*key_]) : boost::none;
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
        // Key parts are leaves; a curve has one child for each of its parts.
        return key_ || !p ? 0 : static_cast<int>(widget()->keyParts(plot_).size());
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            // Comparing pointers works because the canvas caches its items, so child(i) returns
            // the same interface each time.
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
        // isValid() makes sure that part() holds a value, which the dereference below relies on.
        if (!w || !p || !isValid()) {
            return {};
        }
        if (key_) {
            const PlotKeyRef ref = *part();
            return t == QAccessible::Name ? plotKeyPartAccessibleName(*p, ref) : QString();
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
    // A key part gives a 9 x 9 square centred on its mark: canvas pixel (100, 50) covers 96..104
    // by 46..54, moved to screen coordinates. A curve has no box of its own and answers with the
    // whole canvas.
    QRect rect() const override
    {
        const PlotEdWidget* w = widget();
        const Plot* p = plot();
        if (!w || !p || !key_ || !isValid() || !canvas_) {
            return canvas_ ? QRect(canvas_->mapToGlobal(QPoint(0, 0)), canvas_->size()) : QRect();
        }
        const glm::vec2 pixels = w->keyPartPixels(plot_, *part());
        const QPoint at = QPointF(pixels.x, pixels.y).toPoint();
        return QRect(canvas_->mapToGlobal(at) - QPoint(4, 4), QSize(9, 9));
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const PlotEdWidget* w = widget();
        // A widget was found through canvas_, so canvas_ is not null when isVisible() is called on
        // it.
        if (!w || !isValid() || !canvas_->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        // An empty optional is unequal to any index, so with no active curve no item counts as
        // active.
        const bool active = w->activePlotIndex() == plot_;
        if (key_) {
            const PlotKeyRef ref = *part();
            // isKeySelected takes no curve and speaks for the active one, hence the test of active
            // first. A whole key also counts as selected when just one of its sides is; a side or
            // handle has to be selected itself.
            s.selected = active
                         && (ref.side != PlotKeySide::Whole
                                 ? w->isKeySelected(ref)
                                 : w->isKeySelected({ref.key, PlotKeySide::Whole}) || w->isKeySelected({ref.key, PlotKeySide::In})
                                       || w->isKeySelected({ref.key, PlotKeySide::Out}));
            s.focused = active && canvas_->hasFocus() && w->focusedKeyPart() == key_;
        } else {
            s.expandable = true;
            s.expanded = true;
            s.selected = active;
            // The curve has the focus when no key holds it, so a curve and its key do not both
            // claim it.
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
    // Registered items belong to Qt's cache and are not deleted with the map, so they are removed
    // by id here; otherwise they would stay registered after the canvas is gone.
    ~CanvasAccessible() override
    {
        for (const auto& [key, id] : items_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // The interface of a curve (no key) or of one of its keys, made at its first use.
    QAccessibleInterface* item(size_t plot, QtExt::FocusedItem key) const
    {
        // -1 stands for the curve itself: curve 2 is (2, -1) and its first key part (2, 0).
        const std::pair<size_t, long long> id(plot, key ? static_cast<long long>(*key) : -1);
        if (const auto found = items_.find(id); found != items_.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* made = new PlotItemAccessible(widget(), plot, key);
        // Registration hands ownership of the interface to Qt; the map keeps the id alone.
        items_[id] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? QStringLiteral("Curves") : own;
        }
        // The description is replaced while KeyPaste is the current state. At other times the base
        // class answers.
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
        // With no focused key part the optional is empty, and item() then returns the curve
        // itself.
        return item(*active, w->focusedKeyPart());
    }

private:
    mutable std::map<std::pair<size_t, long long>, QAccessible::Id> items_;
};

// A key's parent is its curve and a curve's parent is the canvas. Should the canvas have an
// interface of another class, the cast fails and the key falls back to the canvas.
QAccessibleInterface* PlotItemAccessible::parent() const
{
    QAccessibleInterface* canvas = canvas_ ? QAccessible::queryAccessibleInterface(canvas_.data()) : nullptr;
    if (!key_ || !canvas) {
        return canvas;
    }
    auto* ours = dynamic_cast<CanvasAccessible*>(canvas);
    return ours ? ours->item(plot_, std::nullopt) : canvas;
}

// Children come from the canvas's item cache, so the same index yields the same interface that
// indexOfChild compares with.
QAccessibleInterface* PlotItemAccessible::child(int index) const
{
    QAccessibleInterface* canvas = canvas_ ? QAccessible::queryAccessibleInterface(canvas_.data()) : nullptr;
    if (key_ || !canvas || index < 0 || index >= childCount()) {
        return nullptr;
    }
    auto* ours = dynamic_cast<CanvasAccessible*>(canvas);
    return ours ? ours->item(plot_, static_cast<size_t>(index)) : nullptr;
}

// Qt offers objects of all kinds to a factory; null means that this one is not handled here. The
// parent is checked too, because CanvasAccessible gets its data through it.
QAccessibleInterface* canvasFactory(const QString&, QObject* object)
{
    auto* canvas = qobject_cast<QWidget*>(object);
    if (canvas && canvas->objectName() == QLatin1String("PlotEdCanvas") && widgetOf(canvas)) {
        return new CanvasAccessible(canvas);
    }
    return nullptr;
}

} // namespace

QString plotKeyAccessibleName(const PlotKey& key, size_t index, size_t count, PlotKeySide side)
{
    // The index counts from zero and is spoken from one: index 1 of 4 is "Key 2 of 4".
    const QString of = QStringLiteral("Key %1 of %2").arg(index + 1).arg(count);
    const QString time = number(key.time());
    switch (side) {
    case PlotKeySide::In:
        return QStringLiteral("%1, in side: time %2, value %3").arg(of, time, number(key.inValue()));
    case PlotKeySide::Out:
        return QStringLiteral("%1, out side: time %2, value %3").arg(of, time, number(key.outValue()));
    case PlotKeySide::Whole:
    // A PlotKey does not hold handle positions, so a handle is named here like the whole key;
    // plotKeyPartAccessibleName deals with handles before it calls this.
    case PlotKeySide::InHandle:
    case PlotKeySide::OutHandle:
        break;
    }
    if (key.type() == PlotKeyBroken::TypeCode) {
        return QStringLiteral("%1: time %2, value in %3, out %4")
            .arg(of, time, number(key.inValue()), number(key.outValue()));
    }
    return QStringLiteral("%1: time %2, value %3").arg(of, time, number(key.inValue()));
}

QString plotKeyPartAccessibleName(const Plot& plot, PlotKeyRef part)
{
    const PlotKey& key = plot.key(part.key);
    if (!part.isHandle()) {
        return plotKeyAccessibleName(key, part.key, plot.numKeys(), part.side);
    }
    // A handle is a control point of a segment, so the spoken time and value are those of that
    // point and not of the key.
    const glm::vec2 at = plot.controlPoint(part.handleSegment(), part.handleSegmentSide());
    return QStringLiteral("Key %1 of %2, %3 handle: time %4, value %5")
        .arg(part.key + 1)
        .arg(plot.numKeys())
        .arg(part.side == PlotKeySide::InHandle ? QStringLiteral("in") : QStringLiteral("out"), number(at.x), number(at.y));
}

void installPlotEdAccessibility()
{
    QAccessible::installFactory(&canvasFactory);
}

void announcePlotEdFocus(PlotEdWidget& widget)
{
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(widget.canvas());
    QAccessibleInterface* focus = canvas ? canvas->focusChild() : nullptr;
    // Without the focus test, a change of selection made while another widget has the focus would
    // pull the screen reader to the canvas.
    if (!focus || !widget.canvas()->hasFocus()) {
        return;
    }
    QAccessibleEvent event(focus, QAccessible::Focus);
    QtExt::sendAccessibleEvent(event);
}

// Unlike announcePlotEdFocus this does not ask for keyboard focus: the name of the current item
// has changed wherever the focus is.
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
    // The event is sent for the canvas widget itself, since the paste text is the description of
    // the canvas and not of a curve or key.
    QAccessibleEvent event(widget.canvas(), QAccessible::DescriptionChanged);
    QtExt::sendAccessibleEvent(event);
}
