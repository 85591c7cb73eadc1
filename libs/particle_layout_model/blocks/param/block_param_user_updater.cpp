/*
 * Feeds a linked value into a user parameter during the update chain. The parameter is remembered
 * by id and value type, not by pointer, and is looked up in the owning emitter at each compile, so
 * it may disappear without leaving a dangling reference. A copy keeps the original's id and is
 * flagged until setParamId() gives it a binding.
 */
#include "particle_layout_model/blocks/param/block_param_user_updater.h"

#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/export_chain_builder.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

BlockParamUserUpdater::BlockParamUserUpdater(const BlockParamUser& param)
    : type_(param.valueType())
    , paramId_(param.id())
{
    // Has to follow the initialisers, since the input connector takes its type from type_.
    updateConnectors();
}

BlockParamUserUpdater::BlockParamUserUpdater(LoadTag tag)
    : BlockKindExport(tag)
{
}

// Until it is bound again, the copy still names the parameter of the original. Its connectors are
// not built here.
BlockParamUserUpdater::BlockParamUserUpdater(const BlockParamUserUpdater& other)
    : BlockKindExport()
    , type_(other.type_)
    , paramId_(other.paramId_)
    , rebindPending_(true)
{
}

const utils::HashedString& BlockParamUserUpdater::staticFactoryName()
{
    static const utils::HashedString name("param_user_updater");
    return name;
}

void BlockParamUserUpdater::setParamId(const boost::uuids::uuid& id)
{
    paramId_ = id;
    rebindPending_ = false;
}

const BlockParamUser* BlockParamUserUpdater::targetParam() const
{
    const Emitter* owning = emitter();
    // Each step passes null on, so a missing emitter, an unknown id and a block of another kind
    // all end in the same null result.
    const Block* block = owning ? owning->findBlock(paramId_) : nullptr;
    const BlockParam* param = block ? block->asParam() : nullptr;
    return param ? param->asParamUser() : nullptr;
}

void BlockParamUserUpdater::compileInit(ExportChainBuilder& /*init*/, ExportChainBuilder& /*initBurst*/) const {}

void BlockParamUserUpdater::compileUpdate(ExportChainBuilder& update) const
{
    // Without its parameter (or with one of another value type) there is nothing to write into.
    const BlockParamUser* target = targetParam();
    // Tested before the input is compiled, so an invalid updater leaves no operations of its input
    // in the chain.
    if (!target || target->valueType() != type_) {
        update.markInvalid(*this);
        return;
    }
    update.clearVisiting();
    // The input goes in ahead of the updater, which consumes its value.
    compileInputs(update, &Block::compileForUpdate);
    update.addOperation(*this, 0);
}

void BlockParamUserUpdater::updateConnectors()
{
    setConnectors({inputConnector(type_, InputKey)});
}

void BlockParamUserUpdater::syncReflection(const ReflectionSources& /*sources*/) {}

std::unique_ptr<Block> BlockParamUserUpdater::clone() const
{
    return std::make_unique<BlockParamUserUpdater>(*this);
}

void BlockParamUserUpdater::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group("block_param_user_updater", saver, 0);
    // The enumerator's number is what gets stored, so renumbering EnumConnectorType would change
    // the meaning of saved data.
    saver.writeUInt32("type", static_cast<uint32_t>(type_));
    Sl::saveUuid("param_id", saver, paramId_);
}

void BlockParamUserUpdater::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    uint32_t type = 0;
    loader.readUInt32(&type);
    // Checked before the cast, so a bad number never reaches type_. The highest known code is
    // accepted and the next one up throws, leaving type_ and paramId_ as they were.
    if (type > static_cast<uint32_t>(MaxConnectorTypeCode)) {
        throw Sl::CorruptedDataException();
    }
    type_ = static_cast<EnumConnectorType>(type);
    Sl::loadUuid(loader, paramId_);
}

boost::uuids::uuid updatedParamId(const BlockParamUserUpdater& updater)
{
    return updater.paramId();
}

} // namespace Plm
