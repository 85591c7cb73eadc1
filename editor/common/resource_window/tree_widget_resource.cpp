/*
 * Provides what the rows of the effect tree share: access to the entry, the dots over a reflected
 * one, and the properties that the style sheet reads. refresh() compares the model with the cached
 * flag and repaints only on a difference, while paintOverlay() works from that flag alone. Derived
 * rows call both base versions before adding their own part.
 */
#include "common/resource_window/tree_widget_resource.h"

#include "common/accessors/system_resource_accessor.h"
#include "common/properties/object_props_editor.h"
#include "common/resource_window/system.h"
#include "common/resource_window/tree.h"

#include "particle_layout_model/effect/system_resource.h"
#include "qt_ext/repolish.h"

#include <QPainter>

namespace Ple::Sw {

namespace {

// The dot pattern over a reflected entry.
const QColor ReflectedPattern(0xC0, 0xC0, 0xC0);

} // namespace

TreeWidgetResource::TreeWidgetResource(QWidget* parent, Tree* tree, std::shared_ptr<SystemResourceAccessor> accessor)
    : TreeItemWidget(parent)
    , tree_(tree)
    , mainWnd_(tree->mainWnd())
    , accessor_(std::move(accessor))
{
    setCursor(Qt::PointingHandCursor);
}

TreeWidgetResource::~TreeWidgetResource() = default;

bool TreeWidgetResource::refresh()
{
    const Plm::SystemResource* resource = accessor_->systemResource();
    const bool reflected = resource && resource->isReflected();
    if (reflected != reflected_) {
        // The dots are painted rather than styled, so a change needs a repaint of its own.
        reflected_ = reflected;
        update();
    }
    const boost::optional<boost::uuids::uuid> selected = tree_->system()->selectedEmitterId();
    // Without a selection no row is activated.
    QtExt::setPropertyIfChanged(this, "activated", selected && *selected == accessor_->id());
    const ObjectPropsEditor* editor = propsEditor();
    QtExt::setPropertyIfChanged(this, "editing", editor && editor->isEditing());
    // Nothing handled here affects the height.
    return false;
}

void TreeWidgetResource::setExportCompilers(const ExportCompilers& compilers)
{
    Q_UNUSED(compilers);
}

void TreeWidgetResource::paintOverlay(QPainter& painter)
{
    if (!reflected_) {
        return;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QBrush(ReflectedPattern, Qt::Dense6Pattern));
    painter.restore();
}

} // namespace Ple::Sw

#include "moc_tree_widget_resource.cpp"
