/*
 * Implements a block whose curves are a list of separately allocated properties, sized by the
 * "num_tracks" property. The property table covers the count alone, so construction, copying,
 * reflection, saving and loading handle the tracks by hand. The shared rule is that the list
 * length equals the effective count, which is why code that changes the count also resizes or
 * refills the list. The count also decides the output type, so setNumTracks() rebuilds the
 * connectors after resizing.
 */
#include "particle_layout_model/blocks/func/block_func_curves.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm {

namespace {

// A group of a byte count "num_items" and the bytes, unnamed.
void saveBytes(const char* name, Sl::Saver& saver, const std::vector<uint8_t>& bytes)
{
    Sl::SaverGroup group(name, saver, 0);
    saver.writeUInt32("num_items", static_cast<uint32_t>(bytes.size()));
    for (uint8_t byte : bytes) {
        saver.writeUInt8(nullptr, byte);
    }
}

std::vector<uint8_t> loadBytes(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    uint32_t count = 0;
    loader.readUInt32(&count);
    // One byte at a time: the stored count never sizes the list up front.
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        loader.readUInt8(&byte);
        bytes.push_back(byte);
    }
    return bytes;
}

} // namespace

const auto& BlockFuncCurves::propList()
{
    static const PropList list(propField("num_tracks", &BlockFuncCurves::numTracks_, 1u));
    return list;
}

BlockFuncCurves::BlockFuncCurves()
{
    // The table sets the count to its default of 1, and resizeTracks(1) has to agree with that
    // default. The connectors come last because their output type is read from the count.
    propList().initialise(*this);
    resizeTracks(1);
    updateConnectors();
}

BlockFuncCurves::BlockFuncCurves(const BlockFuncCurves& other)
    : BlockKind(other)
{
    copyKind(other);
    for (const auto& track : other.tracks_) {
        // A track property is bound to its owning block, so the copy gets new properties tied to
        // this block instead of the source's.
        tracks_.push_back(std::make_unique<Prop<Plot>>(*this, *track));
    }
}

std::unique_ptr<PropChanger<Plot>> BlockFuncCurves::trackChanger(unsigned int index)
{
    // The callback holds this block's address and the index. It must not run once the block is
    // gone or the count has dropped to the index or below.
    return makePropChanger(*tracks_[index], [this, index](const boost::optional<Plot>& curve) { setTrack(index, curve); });
}

void BlockFuncCurves::setNumTracks(const boost::optional<unsigned int>& count)
{
    numTracks_.setOverride(count);
    // The size comes from the effective value and not from the argument, which may be none when
    // the override is being cleared.
    resizeTracks(numTracks_.value());
    updateConnectors();
    touch(true);
}

void BlockFuncCurves::setTrack(unsigned int index, const boost::optional<Plot>& curve)
{
    tracks_[index]->edit(curve);
}

void BlockFuncCurves::resizeTracks(unsigned int count)
{
    if (tracks_.size() > count) {
        // Shrinking destroys the curves: going from 3 tracks to 1 and back to 3 leaves tracks 1
        // and 2 empty. References to the removed properties become invalid, while growing keeps
        // existing ones valid because the list stores pointers.
        tracks_.resize(count);
    }
    while (tracks_.size() < count) {
        tracks_.push_back(std::make_unique<Prop<Plot>>(*this, Plot()));
    }
}

void BlockFuncCurves::updateConnectors()
{
    EnumConnectorType output = EnumConnectorType::Vec3;
    if (numTracks() == 1) {
        output = EnumConnectorType::Float;
    } else if (numTracks() == 2) {
        output = EnumConnectorType::Vec2;
    }
    setConnectors({inputConnector(EnumConnectorType::Float, InputKey), outputConnector(output, OutputKey)});
}

void BlockFuncCurves::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProp(*this, sources, &BlockFuncCurves::numTracks_);
    // The merged count has to be applied before the loop, which walks the resized list.
    resizeTracks(numTracks_.value());
    // A source of another kind, or one with fewer tracks, takes no part in track j.
    const auto track = [](const Block* source, size_t j) -> const PropBaseTyped<Plot>* {
        // dynamic_cast turns a null source into null as well, so an absent source needs no test of
        // its own. For a block with 3 tracks, a source with 2 yields null at j = 2.
        const auto* curves = dynamic_cast<const BlockFuncCurves*>(source);
        return curves && j < curves->tracks_.size() ? curves->tracks_[j].get() : nullptr;
    };
    for (size_t j = 0; j < tracks_.size(); ++j) {
        mergeReflectedProp<Plot>(*tracks_[j], {track(sources.systemSource, j), track(sources.emitterSource, j),
                                               track(sources.directSource, j)});
    }
}

void BlockFuncCurves::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group(KindName, saver, 0);
    // The count has to precede the tracks, since loadBody() uses it to know how many to read.
    numTracks_.save("num_tracks", saver);
    for (const auto& track : tracks_) {
        track->save("track", saver);
    }
    saveBytes("curve_ed_save", saver, curveEdSave_);
}

void BlockFuncCurves::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    numTracks_.load(loader);
    // Existing tracks are dropped first, because the loop appends and the list would otherwise end
    // up longer than the count.
    tracks_.clear();
    for (unsigned int i = 0; i < numTracks_.value(); ++i) {
        tracks_.push_back(std::make_unique<Prop<Plot>>(*this, Plot()));
        tracks_.back()->load(loader);
    }
    curveEdSave_ = loadBytes(loader);
}

template class BlockKind<BlockFuncCurves, BlockFunc>;

} // namespace Plm
