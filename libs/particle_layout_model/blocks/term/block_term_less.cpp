#include "particle_layout_model/blocks/term/block_term_less.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockTermLess::propList()
{
    using B = BlockTermLess;
    static const PropList list(propField("lesser", &B::lesser_, 0.0f, ExternalMode::External),
                               propField("greater", &B::greater_, 1.0f));
    return list;
}

BlockTermLess::BlockTermLess()
{
    propList().initialise(*this);
    updateConnectors();
}

BlockTermLess::BlockTermLess(LoadTag tag)
    : BlockTerminator(tag)
{
}

BlockTermLess::BlockTermLess(const BlockTermLess& other)
    : BlockTerminator()
{
    propList().copy(*this, other);
}

std::unique_ptr<BlockTermLess> BlockTermLess::create()
{
    return std::make_unique<BlockTermLess>();
}

const utils::HashedString& BlockTermLess::staticFactoryName()
{
    static const utils::HashedString name("term_less");
    return name;
}

void BlockTermLess::setLesserExternal(bool external)
{
    lesser_.setExternal(external);
    touch(true);
}

void BlockTermLess::setGreaterExternal(bool external)
{
    greater_.setExternal(external);
    touch(true);
}

void BlockTermLess::updateConnectors()
{
    std::vector<Connector> connectors;
    if (lesser_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, LesserKey));
    }
    if (greater_.isExternal()) {
        connectors.push_back(inputConnector(EnumConnectorType::Float, GreaterKey));
    }
    setConnectors(std::move(connectors));
}

bool BlockTermLess::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkTermLess(*this);
}

void BlockTermLess::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
}

void BlockTermLess::syncReflection(const ReflectionSources& sources)
{
    mergeReflectedProps(*this, sources, propList());
}

std::unique_ptr<Block> BlockTermLess::clone() const
{
    return std::make_unique<BlockTermLess>(*this);
}

void BlockTermLess::saveBody(Sl::Saver& saver) const
{
    Sl::SaverGroup group("term_less", saver, 0);
    propList().save(*this, saver);
}

void BlockTermLess::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    propList().load(*this, loader);
}

} // namespace Plm
