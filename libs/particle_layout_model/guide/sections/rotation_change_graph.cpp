/*
 * Adds a value that varies over a particle's life to the owner's starting angle by means of an
 * expression block. The part holds the block's id and the value, while the angle belongs to the
 * owner and is asked for on each read and write. Both directions handle the value first, because
 * its output connector is the second operand, and then the two links into the expression. The
 * expression's output is the changed angle that the owner passes on.
 */
#include "particle_layout_model/guide/sections/rotation_change_graph.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Eg {

namespace {

// Sets the defaults of the added value: the curve runs from 0 up to 90 at 0.5 and back to 0 at 1,
// so at both ends the sum equals the starting angle.
std::unique_ptr<ValueFactory> makeGraphFactory(EmitterGuide& guide)
{
    Plot curve;
    curve.addKey(PlotKeySmooth(0.0f, 0.0f));
    curve.addKey(PlotKeySmooth(0.5f, 90.0f));
    curve.addKey(PlotKeySmooth(1.0f, 0.0f));
    curve.setLoopedFront(true);
    return ValueFactory::make(guide, RotationControlledBase::ChangeLevel, ValueKind::OverParticleLife, glm::vec3(0.0f),
                              sameRanges(0.0f, 360.0f), sameCurves(curve), straightPath());
}

} // namespace

RotationChangeGraph::RotationChangeGraph(EmitterGuide& guide, RotationControlled& owner)
    : RotationChangeGraph(guide, owner, SyncTag{})
{
    // The delegated constructor has already made factory_, which the value needs, and left the
    // part invalid, so the flag is set here to let writeToEmitter work.
    valid_ = true;
    value_ = std::make_unique<MultiValue>(guide, *factory_, 1);
    createBlocks();
}

RotationChangeGraph::RotationChangeGraph(EmitterGuide& guide, RotationControlled& owner, SyncTag)
    : RotationControlledBase(guide)
    , owner_(&owner)
    , factory_(makeGraphFactory(guide))
{
}

RotationChangeGraph::RotationChangeGraph(EmitterGuide& guide, RotationControlled& owner, RestoreTag)
    : RotationChangeGraph(guide, owner, SyncTag{})
{
}

RotationChangeGraph::RotationChangeGraph(EmitterGuide& guide, RotationControlled& owner, Sl::Loader& loader)
    : RotationControlledBase(guide)
    , owner_(&owner)
    , factory_(makeGraphFactory(guide))
{
    // No expression block is made on this path; the id read is kept, and exprBlock finds the block
    // only if the guide holds one under it.
    loadBody(loader);
}

RotationChangeGraph::~RotationChangeGraph() = default;

BlockFuncExpression* RotationChangeGraph::exprBlock() const
{
    // Looked up on each call instead of keeping a pointer, since a rebuild or a removal changes
    // which block the id leads to.
    return findBlock<BlockFuncExpression>(guide(), exprBlockId_);
}

void RotationChangeGraph::createBlocks()
{
    auto expression = BlockFuncExpression::create();
    // Input indexes start at 0 but the link keys at 1: input 0, "a", is key 1 for the angle, and
    // input 1, "b", is key 2 for the value.
    expression->setNumInputs(2u);
    expression->setInputName(0, std::string("a"));
    expression->setInputName(1, std::string("b"));
    expression->setInputType(0, EnumConnectorType::Float);
    expression->setInputType(1, EnumConnectorType::Float);
    expression->setExpression(std::string("a + b"));
    exprBlockId_ = addPlacedBlock(guide(), std::move(expression));
}

void RotationChangeGraph::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
    // The body supplies the flag and the value's settings; the expression id it carried is
    // overwritten by that of a new block.
    rebuildBlocks();
}

void RotationChangeGraph::rebuildBlocks()
{
    createBlocks();
    if (value_) {
        value_->createBlocks();
    }
}

void RotationChangeGraph::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, ChangeRevision);
    loader.readBool(&valid_);
    Sl::loadUuid(loader, exprBlockId_);
    // Groups older than FirstWithValueList hold the value in another form, so the loader function
    // is told which one to expect.
    value_ = loadMultiValue(*factory_, loader, group.version >= FirstWithValueList);
}

void RotationChangeGraph::readFromEmitter()
{
    // Starts as false so that each early return below leaves the part invalid.
    valid_ = false;
    if (!value_) {
        return;
    }
    // The value has to refresh its own state before its validity and its output can be relied on.
    value_->readFromEmitter();
    const boost::optional<ConnectorRef> output = value_->outputConnector();
    if (!value_->isValid() || !output) {
        return;
    }
    const BlockFuncExpression* expression = exprBlock();
    const boost::optional<ConnectorRef> angle = owner_->angleOutput();
    if (!expression || !angle) {
        return;
    }
    // The text is compared exactly: "b + a" would give the same sum but still makes the part
    // invalid.
    if (expression->numInputs() != 2 || expression->inputType(0) != EnumConnectorType::Float ||
        expression->inputType(1) != EnumConnectorType::Float || expression->expression() != "a + b") {
        return;
    }
    valid_ = linkedInto(guide(), angle, expression, 1) && linkedInto(guide(), output, expression, 2);
}

void RotationChangeGraph::writeToEmitter()
{
    if (!valid_ || !value_) {
        return;
    }
    // Goes first so that the value has written its own part before its output is linked into key
    // 2.
    value_->writeToEmitter();
    const BlockFuncExpression* expression = exprBlock();
    linkInto(guide(), owner_->angleOutput(), expression, 1);
    linkInto(guide(), value_->outputConnector(), expression, 2);
}

void RotationChangeGraph::removeBlocks()
{
    if (value_) {
        value_->removeBlocks();
    }
    removeBlock<BlockFuncExpression>(guide(), exprBlockId_);
}

boost::optional<ConnectorRef> RotationChangeGraph::outputConnector() const
{
    const BlockFuncExpression* expression = exprBlock();
    // Nothing is offered while the part is invalid, even if the expression block exists.
    if (!valid_ || !expression) {
        return boost::none;
    }
    return expression->findConnectorRef(BlockFuncExpression::OutputKey);
}

void RotationChangeGraph::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, ChangeRevision);
    saver.writeBool(nullptr, valid_);
    Sl::saveUuid(nullptr, saver, exprBlockId_);
    value_->save(saver);
}

void RotationChangeGraph::syncReflection(const Base& source)
{
    const auto& other = static_cast<const RotationChangeGraph&>(source);
    valid_ = other.valid_;
    if (valid_) {
        exprBlockId_ = guide().counterpartBlockId(other.guide(), other.exprBlockId_);
    }
    // Runs for an invalid source too, so the value follows the source while the expression id is
    // left alone.
    syncPart(value_, other.value_.get(), *factory_);
}

void RotationChangeGraph::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, value_);
}

void RotationChangeGraph::clearBlockIds()
{
    exprBlockId_ = {};
    if (value_) {
        value_->clearBlockIds();
    }
}

std::unique_ptr<RotationControlledBase> RotationChangeGraph::createEmpty(EmitterGuide& guide,
                                                                        RotationControlled& owner) const
{
    // Takes the guide and owner passed in, not those of this part, because the copy lives in
    // another section and gets its state from syncReflection.
    return std::make_unique<RotationChangeGraph>(guide, owner, SyncTag{});
}

} // namespace Plm::Eg
