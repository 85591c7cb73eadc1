/*
 * Edits change the model first and the scene follows: moveFunctionBlocks and moveAnchor write
 * positions or displacements, then call syncFuncPositions or layoutAll. Blocks are passed as ids
 * and looked up again on each call, so one that has gone since placedFunctionBlocks noted its
 * position is noticed rather than reached through an old pointer. unlinkInput works on the model
 * alone and makes no call on a scene.
 */
#include "common/scheme/edit/scheme_edits.h"

#include "common/scheme/emitter.h"

#include "particle_layout_model/blocks/block_func.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"

#include <algorithm>

namespace Ple::Es {

std::vector<PlacedBlock> placedFunctionBlocks(const Plm::Emitter& model, const std::vector<boost::uuids::uuid>& ids)
{
    std::vector<PlacedBlock> placed;
    for (const boost::uuids::uuid& id : ids) {
        const Plm::Block* block = model.findBlock(id);
        if (const Plm::BlockFunc* func = block ? block->asFunc() : nullptr) {
            placed.push_back({id, func->position()});
        }
    }
    return placed;
}

bool moveFunctionBlocks(Emitter& scene, const std::vector<PlacedBlock>& blocks, const glm::vec2& offset)
{
    Plm::Emitter* model = scene.plmEmitter();
    std::vector<Plm::BlockFunc*> funcs;
    // All blocks are resolved before the first one moves, so a missing block returns false with
    // the model untouched. A null model fails the same way, though only if the list has entries.
    for (const PlacedBlock& placed : blocks) {
        Plm::Block* block = model ? model->findBlock(placed.id) : nullptr;
        Plm::BlockFunc* func = block ? block->asFunc() : nullptr;
        if (!func) {
            return false;
        }
        funcs.push_back(func);
    }
    for (size_t i = 0; i < funcs.size(); ++i) {
        // The offset counts from the stored start, not from the current position, so repeated
        // calls in one drag don't add up: from x 10, offsets 3 and then 5 end at 15, not 18.
        funcs[i]->setPosition(blocks[i].start + offset);
    }
    scene.syncFuncPositions(true);
    return true;
}

std::optional<SchemeAnchor> rowOf(const Plm::Emitter& model, const boost::uuids::uuid& id)
{
    if (model.paramBlocks().contains(id)) {
        return SchemeAnchor::Params;
    }
    if (model.generatorBlocks().contains(id) || model.globBlocks().contains(id)) {
        return SchemeAnchor::Globals;
    }
    if (model.positionerBlocks().contains(id) || model.terminatorBlocks().contains(id)
        || model.constructBlocks().contains(id)) {
        return SchemeAnchor::Constructs;
    }
    return std::nullopt;
}

glm::vec2 anchorDisplacement(const Plm::Emitter& model, SchemeAnchor anchor)
{
    switch (anchor) {
    case SchemeAnchor::Globals:
        return model.globalsLayoutDisp();
    case SchemeAnchor::Params:
        return model.paramsLayoutDisp();
    case SchemeAnchor::Constructs:
        break;
    }
    return model.constructsLayoutDisp();
}

void moveAnchor(Emitter& scene, SchemeAnchor anchor, const glm::vec2& displacement)
{
    Plm::Emitter* model = scene.plmEmitter();
    if (!model) {
        return;
    }
    switch (anchor) {
    case SchemeAnchor::Globals:
        model->setGlobalsLayoutDisp(displacement);
        break;
    case SchemeAnchor::Params:
        model->setParamsLayoutDisp(displacement);
        break;
    case SchemeAnchor::Constructs:
        model->setConstructsLayoutDisp(displacement);
        break;
    }
    scene.layoutAll(true);
}

bool unlinkInput(Plm::Emitter& model, const Plm::ConnectorRef& input)
{
    const std::vector<Plm::Link>& own = model.links();
    // Looked up before the removal, because afterwards the list could no longer tell whether there
    // was a link to take off.
    if (std::none_of(own.begin(), own.end(), [&input](const Plm::Link& link) { return link.input == input; })) {
        return false;
    }
    model.removeLinksAt(input);
    return true;
}

} // namespace Ple::Es
