/*
 * Builds the rows that choose the attached emitter, the behaviour on terminate and the draw order.
 * The attached emitter is stored as an id but shown as a numbered item, so one list of candidates,
 * computed when the rows are made, supplies both the items and the changer that translates between
 * the two. The draw order row is refreshed when made, on its own change and before every re-read,
 * because its state depends on the preview's renderer as well as on the block.
 */
#include "common/block_editors/param/param_emitter.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"

#include <QString>

#include <algorithm>

namespace Ple::Be {

namespace {

using Plm::BlockParamEmitter;
using DrawOrder = BlockParamEmitter::EnumDrawOrder;
using Items = std::vector<PropertyBrowserObject::EnumItem>;

const Items& drawOrderItems()
{
    static const Items items{{static_cast<int>(DrawOrder::AfterParent), "After parent"},
                             {static_cast<int>(DrawOrder::BeforeParent), "Before parent"}};
    return items;
}

const char* const Gpu33AfterParentText =
    "<p><b>GPU33:</b> Draw order is not supported. Attached emitters always render after parent.<p>Controls whether "
    "attached emitter renders before or after parent particles.";
const char* const Gpu33BeforeParentText =
    "<p><b>GPU33:</b> \"Before parent\" is not supported. Change to \"After parent\" to remove validation error.<p>"
    "Controls whether attached emitter renders before or after parent particles.";
const char* const DrawOrderText = "<p>Controls whether attached emitter renders before or after parent particles.";

} // namespace

std::vector<boost::uuids::uuid> ParamEmitter::offeredEmitters(const Plm::Block& block)
{
    std::vector<boost::uuids::uuid> ids;
    const Plm::Emitter* own = block.emitter();
    const Plm::System* effect = own ? own->system() : nullptr;
    // A block without an emitter, or an emitter without an effect, is offered nothing.
    if (!effect) {
        return ids;
    }
    for (const Plm::Emitter& other : effect->emitterList()) {
        // Reflection is tested both ways because either emitter may be the one that reflects. The
        // last test keeps two emitters from attaching each other.
        const bool refused = &other == own || other.isReflectedBy(own->id()) || own->isReflectedBy(other.id())
                             || other.attachesEmitter(own->id());
        if (!refused) {
            ids.push_back(other.id());
        }
    }
    return ids;
}

void ParamEmitter::initPropertiesImpl(PropertyBrowser*)
{
    BlockParamEmitter* block = fetchBlockAs<BlockParamEmitter>();
    if (!block) {
        return;
    }
    // Read through the block's base: its own emitterId names the attached emitter.
    const Plm::Block& base = *block;
    std::vector<boost::uuids::uuid> ids = offeredEmitters(base);
    // An item's number is its position in ids plus one: with A and B offered, 0 is None, 1 is A
    // and 2 is B. The changer counts the same way, so ids must keep its order.
    Items items{{0, "None"}};
    const Plm::System* effect = base.emitter() ? base.emitter()->system() : nullptr;
    for (size_t k = 0; k < ids.size(); ++k) {
        // The effect can't be null here, since without one ids is empty and the loop doesn't run.
        const Plm::Emitter* emitter = effect->findEmitter(ids[k]);
        items.push_back({static_cast<int>(k + 1), emitter ? emitter->name() : std::string()});
    }
    // This moves ids into the changer, so the items have to be built before it.
    addEnumRow<int>(nullptr, QStringLiteral("Connected emitter"),
                    std::make_unique<EmitterChanger>(
                        changerOf(block->emitterIdProp(), *block, &BlockParamEmitter::setEmitterId), std::move(ids)),
                    items);
    addRow(nullptr, QStringLiteral("On terminate"),
           changerOf(block->onTerminateProp(), *block, &BlockParamEmitter::setOnTerminate));
    drawOrderProp_ = addEnumRow(nullptr, QStringLiteral("Draw order"),
                                changerOf(block->drawOrderProp(), *block, &BlockParamEmitter::setDrawOrder),
                                drawOrderItems());
    updateDrawOrderProp();
    setPropChangedHandler(drawOrderProp_, [this] { updateDrawOrderProp(); });
}

void ParamEmitter::syncRows()
{
    updateDrawOrderProp();
}

void ParamEmitter::forgetRows()
{
    drawOrderProp_ = nullptr;
}

void ParamEmitter::updateDrawOrderProp()
{
    // A null row pointer means the rows are gone, so a call after forgetRows does nothing.
    const BlockParamEmitter* block = drawOrderProp_ ? fetchBlockAs<BlockParamEmitter>() : nullptr;
    if (!block) {
        return;
    }
    const bool gpu = previewUsesGpu33();
    const bool afterParent = block->drawOrder() == DrawOrder::AfterParent;
    // On GPU33 the row is locked only at "After parent". "Before parent" stays editable so that
    // the user can leave it, after which the change handler locks the row.
    setPropEnabled(drawOrderProp_, !(gpu && afterParent));
    describe(drawOrderProp_, !gpu ? DrawOrderText : afterParent ? Gpu33AfterParentText : Gpu33BeforeParentText);
}

ParamEmitter::EmitterChanger::EmitterChanger(std::unique_ptr<Wrapped> changer,
                                             std::vector<boost::uuids::uuid> emitterIds)
    : changer_(std::move(changer))
    , emitterIds_(std::move(emitterIds))
{
}

ParamEmitter::EmitterChanger::~EmitterChanger() = default;

const int* ParamEmitter::EmitterChanger::value() const
{
    const boost::optional<boost::uuids::uuid>& id = *changer_->value();
    if (!id) {
        cachedValue_ = 0;
    } else {
        // For an id outside the list, find returns the end: with two offered emitters the value is
        // 2 + 1 = 3, which matches no item.
        const auto found = std::find(emitterIds_.begin(), emitterIds_.end(), *id);
        cachedValue_ = static_cast<int>(found - emitterIds_.begin()) + 1;
    }
    return &*cachedValue_;
}

void ParamEmitter::EmitterChanger::setOverride(const int& value)
{
    if (value <= 0) {
        changer_->setOverride(boost::none);
    } else if (static_cast<size_t>(value) <= emitterIds_.size()) {
        // With two offered emitters, 2 stores the id at index 1. A 3 fails the test above, so an
        // attached emitter that isn't offered is not overwritten.
        changer_->setOverride(emitterIds_[static_cast<size_t>(value) - 1]);
    }
}

} // namespace Ple::Be
