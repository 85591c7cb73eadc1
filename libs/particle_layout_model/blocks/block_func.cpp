/*
 * Compiles a value block after the blocks feeding it, and keeps its scheme fields through
 * reflection, saving and loading. The five context methods differ only in the request they pass to
 * compileWithInputs, which hands it on to the inputs so that the whole walk stays in one context.
 * Subclasses can change what is emitted through addOperations without repeating the cycle and
 * target checks.
 */
#include "particle_layout_model/blocks/block_func.h"

#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/export_chain_builder.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/vector_serializers.h"

namespace Plm {

namespace {

// Written by saveBody and understood by loadBody, which also accepts 0 and 1; a change to the
// stored fields needs a new number and a branch there.
constexpr uint32_t FuncSectionRevision = 2;
constexpr int32_t MaxHomeForce = 2;

} // namespace

BlockFunc::BlockFunc(LoadTag tag)
    : Block(tag)
{
}

BlockFunc::BlockFunc(const BlockFunc& other)
    : Block()
    , position_(other.position_)
    , pinned_(other.pinned_)
    , homeForce_(other.homeForce_)
{
}

void BlockFunc::compileForGenerator(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForGenerator);
}

void BlockFunc::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForInit);
}

void BlockFunc::compileForUpdate(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForUpdate);
}

void BlockFunc::compileForTerminator(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForTerminator);
}

void BlockFunc::compileForConstructor(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForConstructor);
}

void BlockFunc::compileWithInputs(ExportChainBuilder& builder, const Link* link, CompileRequest request) const
{
    // This test must come before the push below, or the block would find itself on the stack. A
    // null link skips it, as there is no link to report.
    if (link && builder.isVisiting(*this, 0)) {
        builder.reportCircularLink(*link);
        return;
    }
    EmitterExportCompilerBase* compiler = builder.compiler();
    if (!compiler || !checkExport(*compiler)) {
        builder.markInvalid(*this);
        return;
    }
    // The block stays on the visiting stack only while its inputs compile, so a link leading back
    // here is caught, yet a later request from another consumer is not mistaken for a cycle.
    builder.pushVisiting(*this, 0);
    compileInputs(builder, request);
    builder.popVisiting(*this, 0);
    addOperations(builder);
}

void BlockFunc::addOperations(ExportChainBuilder& builder) const
{
    builder.addOperation(*this, 0);
}

void BlockFunc::syncReflection(const ReflectionSources& sources)
{
    // The emitter source wins whenever it is set; if it is not a function block, the system source
    // is not tried and the fields stay as they are.
    const Block* source = sources.emitterSource ? sources.emitterSource : sources.systemSource;
    const BlockFunc* func = source ? source->asFunc() : nullptr;
    if (!func) {
        return;
    }
    pinned_ = func->pinned_;
    homeForce_ = func->homeForce_;
    // Tests the value just copied, so a block whose source is unpinned keeps its own position.
    if (pinned_) {
        position_ = func->position_;
    }
}

void BlockFunc::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group("block_func", saver, FuncSectionRevision);
    Sl::saveVec2("position", saver, position_);
    saver.writeBool("pinned", pinned_);
    saver.writeUInt8("homeForce", static_cast<uint8_t>(homeForce_));
}

void BlockFunc::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, FuncSectionRevision);
    Sl::loadVec2(loader, position_);
    // Set before the version checks because older sections lack these fields: version 0 ends after
    // the position and so loads as pinned with no pull.
    pinned_ = true;
    homeForce_ = 0;
    if (group.version == 0) {
        return;
    }
    if (group.version == 1) {
        // The stored bool is passed over to reach the next byte, so version 1 also stays pinned; a
        // following 2 is kept as the home force, while 5 becomes 0.
        loader.skipBool();
    } else {
        loader.readBool(&pinned_);
    }
    uint8_t homeForce = 0;
    loader.readUInt8(&homeForce);
    // Only the three known pulls; anything else is no pull.
    homeForce_ = homeForce <= MaxHomeForce ? homeForce : 0;
}

void BlockFunc::setPinned(bool pinned)
{
    if (pinned != pinned_) {
        pinned_ = pinned;
        touchUnchanged();
    }
}

void BlockFunc::setHomeForce(int32_t homeForce)
{
    if (homeForce != homeForce_) {
        homeForce_ = homeForce;
        touchUnchanged();
    }
}

} // namespace Plm
