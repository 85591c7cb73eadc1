/*
 * Edits a point between two paths, with a button and a reflected frame for each path. A button
 * selects the block that holds its path, and a frame's discard drops the override of that path
 * alone and commits. The paths themselves are not edited here; a refresh updates the frames and
 * the marks on the buttons.
 */
#include "common/guide/values/value_point_between_paths.h"

#include "ui_value_point_between_paths.h"

#include "common/guide/frames/reflected_widget.h"

#include "particle_layout_model/guide/values/position_shapes.h"

#include "utils/qt_ext/qt_ext_signals.h"

namespace Ple::Eg {

template class ValueOf<Plm::Eg::PointBetweenPaths>;

ValuePointBetweenPaths::ValuePointBetweenPaths(EmitterGuide* panel, QWidget* container,
                                               Plm::Eg::Value::ValuesBase* model)
    : ValueOf(panel)
    , form_(std::make_unique<Ui_EmitterGuide_ValuePointBetweenPaths>())
{
    form_->setupUi(container);
    // The form must be set up first, as binding refreshes the frames and buttons at once.
    setModel(model);
    QT_CHECKED_CONNECT(form_->buttonEditPath0, SIGNAL(clicked()), this, SLOT(editPath0Pressed()));
    QT_CHECKED_CONNECT(form_->buttonEditPath1, SIGNAL(clicked()), this, SLOT(editPath1Pressed()));
    QT_CHECKED_CONNECT(form_->path0Refl, SIGNAL(discarded()), this, SLOT(path0Discarded()));
    QT_CHECKED_CONNECT(form_->path1Refl, SIGNAL(discarded()), this, SLOT(path1Discarded()));
}

ValuePointBetweenPaths::~ValuePointBetweenPaths() = default;

void ValuePointBetweenPaths::updateFromModel()
{
    if (const Plm::Eg::PointBetweenPaths* point = model()) {
        showRefl(*form_->path0Refl, point->firstPathRefl());
        showRefl(*form_->path1Refl, point->secondPathRefl());
        // At most one button is marked as long as the two paths have different block ids.
        markEditing(*form_->buttonEditPath0, point->firstPathBlockId());
        markEditing(*form_->buttonEditPath1, point->secondPathBlockId());
    }
}

void ValuePointBetweenPaths::editPath0Pressed()
{
    // Passes the getter, not an id, so the block is looked up at the press and after the check for
    // a model.
    selectBlockOf(&Plm::Eg::PointBetweenPaths::firstPathBlockId);
}

void ValuePointBetweenPaths::editPath1Pressed()
{
    selectBlockOf(&Plm::Eg::PointBetweenPaths::secondPathBlockId);
}

void ValuePointBetweenPaths::path0Discarded()
{
    discard([](Plm::Eg::PointBetweenPaths& point) { point.resetFirstOverride(); });
}

void ValuePointBetweenPaths::path1Discarded()
{
    discard([](Plm::Eg::PointBetweenPaths& point) { point.resetSecondOverride(); });
}

} // namespace Ple::Eg

#include "moc_value_point_between_paths.cpp"
