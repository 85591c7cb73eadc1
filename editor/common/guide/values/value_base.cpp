/*
 * Shared behaviour of the value editors: a thin layer over the panel that selects blocks, commits
 * edits and marks what is reflected or being edited. The panel pointer is checked at each use, so
 * an editor without a panel still works on its model. showComponents fills the spin boxes for
 * editors of up to three components.
 */
#include "common/guide/values/value_base.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/values/shown_value.h"
#include "common/widgets/drag_spin_box.h"
#include "common/widgets/widgets_list.h"

namespace Ple::Eg {

ValueBase::ValueBase(EmitterGuide* panel)
    : QObject(nullptr)
    , panel_(panel)
{
}

ValueBase::~ValueBase() = default;

bool ValueBase::isReflection() const
{
    return panel_ && panel_->isEmitterReflected();
}

void ValueBase::showRefl(ReflectedWidget& frame, const Plm::Eg::ReflBase& refl) const
{
    frame.setRefl(isReflection() ? &refl : nullptr);
}

void ValueBase::markEditing(QWidget& button, const boost::uuids::uuid& blockId) const
{
    if (panel_) {
        setEditingProperty(&button, panel_->editedBlockId() == blockId);
    }
}

void ValueBase::selectBlock(const boost::uuids::uuid& blockId) const
{
    if (panel_) {
        panel_->selectBlock(blockId);
    }
}

void ValueBase::commitEdit() const
{
    if (panel_) {
        panel_->commitEdit();
    }
}

void ValueBase::showComponents(const std::array<QDoubleSpinBoxExt*, 3>& spins, unsigned int n,
                               const std::function<float(unsigned int)>& component)
{
    // With n = 2, boxes 0 and 1 are written and box 2 is hidden; with n = 0, box 0 stays visible
    // but keeps its old number.
    for (unsigned int i = 0; i < spins.size(); ++i) {
        if (i > 0) {
            spins[i]->setVisible(i < n);
        }
        if (i < n) {
            showValue(*spins[i], component(i));
        }
    }
}

} // namespace Ple::Eg
