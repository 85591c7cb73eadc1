/*
 * Shows a texture grid's columns, rows and frame index on a page it adds to the group's content
 * widget, and writes the user's edits back. Model data comes in through refresh(), which fills the
 * spin boxes under refreshing_; an edit goes out through countChanged() or discardCount(), which
 * call a member function of the model and then commit on the panel. The frame index has its own
 * MultiValue editor, bound and refreshed alongside. Until setModel() has bound a grid, the slots
 * do nothing.
 */
#include "common/guide/sections/tex_mapping_grid.h"

#include "ui_emitter_guide.h"
#include "ui_texgrid.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/shown_value.h"

#include "particle_layout_model/guide/sections/tex_mapping.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <QVBoxLayout>

#include <cmath>

namespace Ple::Eg {

TexMappingGrid::TexMappingGrid(EmitterGuide* panel, const std::shared_ptr<Ui_EmitterGuide>& panelForm)
    : panel_(panel)
    , page_(new QWidget(panelForm->textureGridContent))
    , form_(std::make_shared<Ui_EmitterGuide_Texgrid>())
{
    // The content widget keeps its own layout and margins; the form fills a page inside it.
    QWidget* host = panelForm->textureGridContent;
    // A widget takes only one layout, so one is made just for a host that has none; a grid built
    // later in the same host reuses it.
    if (!host->layout()) {
        new QVBoxLayout(host);
    }
    host->layout()->addWidget(page_);
    form_->setupUi(page_);
    frameIndex_ = std::make_unique<MultiValue>(panel_, form_->frameIndex, ValueLimits().setMinimum(0.0));
    // Whole numbers of frames; the form's maximum stays.
    const ValueLimits counts = ValueLimits().setMinimum(1.0).setDragSteps(1.0, 1.0).setDecimals(0);
    counts.applyTo(*form_->gridWidth);
    counts.applyTo(*form_->gridHeight);
    QT_CHECKED_CONNECT(form_->gridWidth, SIGNAL(delayedValueChanged(double)), this, SLOT(gridWidthChanged()));
    QT_CHECKED_CONNECT(form_->gridWidthRefl, SIGNAL(discarded()), this, SLOT(discardGridWidth()));
    QT_CHECKED_CONNECT(form_->gridHeight, SIGNAL(delayedValueChanged(double)), this, SLOT(gridHeightChanged()));
    QT_CHECKED_CONNECT(form_->gridHeightRefl, SIGNAL(discarded()), this, SLOT(discardGridHeight()));
}

TexMappingGrid::~TexMappingGrid()
{
    // The editor works on a widget of the form, so it goes while the page still exists.
    frameIndex_.reset();
    // Gone from the content widget before a next grid fills it.
    page_->hide();
    page_->setParent(nullptr);
    // Deletion waits for the event loop, so a signal of one of the page's widgets that is still
    // being handled keeps its sender.
    page_->deleteLater();
    form_.reset();
}

void TexMappingGrid::setModel(Plm::Eg::Base* model)
{
    model_ = dynamic_cast<Plm::Eg::TexMappingGrid*>(model);
    frameIndex_->setModel(model_ ? model_->value() : nullptr);
    refresh();
}

void TexMappingGrid::updateFromModel()
{
    refresh();
    if (model_) {
        frameIndex_->updateFromModel();
    }
}

void TexMappingGrid::refresh()
{
    // While this is set, countChanged() ignores the spin boxes, so a value shown can't come back
    // as an edit.
    const utils::ScopedValue<bool> refreshing(refreshing_, true);
    const bool reflected = model_ && panel_->isEmitterReflected();
    // Null also when no model is bound, so the frames don't keep pointing into the previous one.
    form_->gridWidthRefl->setRefl(reflected ? &model_->columnsRefl() : nullptr);
    form_->gridHeightRefl->setRefl(reflected ? &model_->rowsRefl() : nullptr);
    if (model_) {
        showValue(*form_->gridWidth, static_cast<double>(model_->columns()));
        showValue(*form_->gridHeight, static_cast<double>(model_->rows()));
    }
}

void TexMappingGrid::countChanged(const QDoubleSpinBoxExt& spin, bool (Plm::Eg::TexMappingGrid::*set)(unsigned int))
{
    // A fraction is cut off, so 3.7 gives 3; the spin boxes' minimum of 1 keeps negative numbers
    // away from the unsigned cast. When the setter returns false, nothing is committed.
    if (model_ && !refreshing_ && (model_->*set)(static_cast<unsigned int>(std::trunc(spin.value())))) {
        panel_->commitEdit();
    }
}

void TexMappingGrid::discardCount(void (Plm::Eg::TexMappingGrid::*reset)())
{
    if (model_) {
        (model_->*reset)();
        panel_->commitEdit();
    }
}

void TexMappingGrid::gridWidthChanged()
{
    countChanged(*form_->gridWidth, &Plm::Eg::TexMappingGrid::setColumns);
}

void TexMappingGrid::discardGridWidth()
{
    discardCount(&Plm::Eg::TexMappingGrid::resetColumns);
}

void TexMappingGrid::gridHeightChanged()
{
    countChanged(*form_->gridHeight, &Plm::Eg::TexMappingGrid::setRows);
}

void TexMappingGrid::discardGridHeight()
{
    discardCount(&Plm::Eg::TexMappingGrid::resetRows);
}

} // namespace Ple::Eg

#include "moc_tex_mapping_grid.cpp"
