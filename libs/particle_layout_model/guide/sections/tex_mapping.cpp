/*
 * Chooses how an emitter's quads use their texture: the whole of it, or one cell of a grid picked
 * by a frame index value. The section holds one kind object and its code in mode_, and passes
 * reading, writing and block removal on to that kind. The kinds keep no copy of the texture
 * operation; they set it on the quads block and compare against it when reading. Reading decides
 * validity, and writing is skipped while the section is invalid. Switching the type goes through a
 * cache, so a kind can be restored from stored data or built anew.
 */
#include "particle_layout_model/guide/sections/tex_mapping.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/core/guide_blocks.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/value_defaults.h"
#include "particle_layout_model/guide/values/value_factory.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

namespace {

constexpr uint32_t SectionRevision = 1;
constexpr uint32_t SectionCacheRevision = 1;
constexpr uint32_t NoneRevision = 0;
constexpr uint32_t GridRevision = 4;
// Stored grid revisions: reflected counts from 1, a trailing bool in 2 and 3, the value list from 3.
constexpr uint32_t GridReflectedCountsRevision = 1;
constexpr uint32_t GridValueListRevision = 3;

using TexOp = Ps::EnumConstructorQuadsTexOp;

// Does nothing when the guide has no quads block, so callers need not check for one.
void setQuadsTexOp(const EmitterGuide& guide, TexOp op)
{
    if (BlockConstructQuads* quads = quadsBlock(guide)) {
        quads->setTexOp(op);
    }
}

// Calls make with a null pointer of the kind class of the code (the whole texture for every code
// but the grid's).
template <typename Make>
std::unique_ptr<TexMappingKind> forKind(uint8_t code, Make&& make)
{
    // The pointer carries only a type for the generic lambdas to deduce; there is no object behind
    // it, so make must not dereference it.
    if (code == TexMapping::Grid) {
        return make(static_cast<TexMappingGrid*>(nullptr));
    }
    return make(static_cast<TexMappingNone*>(nullptr));
}

// The constructors used here set the texture operation on the quads block at once, unlike those
// that loadKind uses.
std::unique_ptr<TexMappingKind> createKind(EmitterGuide& guide, uint8_t code)
{
    return forKind(code, [&guide](auto* kind) -> std::unique_ptr<TexMappingKind> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return std::make_unique<Kind>(guide);
    });
}

std::unique_ptr<TexMappingKind> restoreKind(EmitterGuide& guide, uint8_t code, Sl::Loader& loader)
{
    return forKind(code, [&guide, &loader](auto* kind) -> std::unique_ptr<TexMappingKind> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return restoredKind<Kind>(loader, guide);
    });
}

// Reads the kind's stored state and leaves the texture operation on the quads block as it is.
std::unique_ptr<TexMappingKind> loadKind(EmitterGuide& guide, uint8_t code, Sl::Loader& loader)
{
    return forKind(code, [&guide, &loader](auto* kind) -> std::unique_ptr<TexMappingKind> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return std::make_unique<Kind>(guide, loader);
    });
}

} // namespace

// Whole texture.

TexMappingNone::TexMappingNone(EmitterGuide& guide)
    : TexMappingKind(guide)
{
    setQuadsTexOp(guide, TexOp::WholeTexture);
}

TexMappingNone::TexMappingNone(EmitterGuide& guide, Sl::Loader& loader)
    : TexMappingKind(guide)
{
    loadBody(loader);
}

// Leaves the quads block untouched; valid_ gets its value from syncReflection.
TexMappingNone::TexMappingNone(EmitterGuide& guide, SyncTag)
    : TexMappingKind(guide)
{
}

TexMappingNone::TexMappingNone(EmitterGuide& guide, RestoreTag)
    : TexMappingNone(guide, SyncTag{})
{
}

void TexMappingNone::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, NoneRevision);
    loader.readBool(&valid_);
}

// loadBody only fills the members, so the texture operation has to be set on the block separately.
void TexMappingNone::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
    setQuadsTexOp(guide(), TexOp::WholeTexture);
}

// Valid only while the block exists and still has the whole-texture operation; if the operation is
// changed to the grid on the block, the next read makes this kind invalid.
void TexMappingNone::readFromEmitter()
{
    const BlockConstructQuads* quads = quadsBlock(guide());
    valid_ = quads && quads->texOp() == TexOp::WholeTexture;
}

void TexMappingNone::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, NoneRevision);
    saver.writeBool(nullptr, valid_);
}

// The cast is unchecked: source must be of this same class, as the objects made by createEmpty
// are.
void TexMappingNone::syncReflection(const Base& source)
{
    valid_ = static_cast<const TexMappingNone&>(source).valid_;
}

std::unique_ptr<ReflectableBase> TexMappingNone::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<TexMappingNone>(guide, SyncTag{});
}

// Grid.

TexMappingGrid::TexMappingGrid(EmitterGuide& guide)
    : TexMappingKind(guide)
    , factory_(createFactory(guide))
    , columns_(1u)
    , rows_(1u)
{
    // Passes the counts to the block, so columns_ and rows_ must already hold their starting 1 x
    // 1.
    applyGridToQuads();
    value_ = std::make_unique<MultiValue>(guide, *factory_, 1);
}

TexMappingGrid::TexMappingGrid(EmitterGuide& guide, Sl::Loader& loader)
    : TexMappingKind(guide)
    , factory_(createFactory(guide))
{
    loadBody(loader);
}

// value_ stays null until loadAndRebuild runs; save needs it to be set.
TexMappingGrid::TexMappingGrid(EmitterGuide& guide, RestoreTag)
    : TexMappingKind(guide)
    , factory_(createFactory(guide))
    , columns_(1u)
    , rows_(1u)
{
}

// Passes none for both counts, as resetCount does, and leaves the texture operation alone. value_
// stays null until syncReflection.
TexMappingGrid::TexMappingGrid(EmitterGuide& guide, SyncTag)
    : TexMappingKind(guide)
    , valid_(false)
    , factory_(createFactory(guide))
{
    if (BlockConstructQuads* quads = quadsBlock(guide)) {
        quads->setTexOpGridCols(boost::none);
        quads->setTexOpGridRows(boost::none);
    }
}

TexMappingGrid::~TexMappingGrid() = default;

// Runs while the constructors are still initialising members, so it works from guide alone.
std::unique_ptr<ValueFactory> TexMappingGrid::createFactory(EmitterGuide& guide)
{
    // The frame index curve repeats after its last key.
    Plot curve;
    curve.setLoopedFront(true);
    curve.addKey(PlotKeySmooth(0.0f, 0.0f));
    curve.addKey(PlotKeySmooth(1.0f, 1.0f));
    auto factory = ValueFactory::make(guide, 10, ValueKind::Fixed, glm::vec3(0.0f), sameRanges(0.0f, 1.0f),
                                      sameCurves(curve), straightPath());
    factory->setName("Tex. index", false);
    return factory;
}

void TexMappingGrid::applyGridToQuads() const
{
    if (BlockConstructQuads* quads = quadsBlock(guide())) {
        quads->setTexOp(TexOp::Grid);
        quads->setTexOpGridCols(columns());
        quads->setTexOpGridRows(rows());
    }
}

// Reads the fields in the order save writes them, with the layout chosen by the stored revision.
// Revision 0 has two plain numbers for the counts; 1 has reflected counts; 2 adds a trailing bool;
// 3 also has the value list; 4 keeps the list and drops the bool. factory_ must exist before the
// call, because the value is loaded through it.
void TexMappingGrid::loadBody(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, GridRevision);
    loader.readBool(&valid_);
    // Destroys the old value before the new one is loaded; the assignment alone would destroy it
    // only afterwards.
    value_.reset();
    value_ = loadMultiValue(*factory_, loader, group.version >= GridValueListRevision);
    if (group.version >= GridReflectedCountsRevision) {
        loadRefl(loader, columns_);
        loadRefl(loader, rows_);
    } else {
        uint32_t columns = 0;
        uint32_t rows = 0;
        loader.readUInt32(&columns);
        loader.readUInt32(&rows);
        columns_ = Refl<unsigned int>(columns);
        rows_ = Refl<unsigned int>(rows);
    }
    // The bool has no member to go to, but it still has to be consumed in these two revisions.
    if (group.version == 2 || group.version == 3) {
        loader.skipBool();
    }
}

// loadBody comes first: it creates value_ and fills the counts that the next two calls use.
void TexMappingGrid::loadAndRebuild(Sl::Loader& loader)
{
    loadBody(loader);
    value_->createBlocks();
    applyGridToQuads();
}

void TexMappingGrid::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, GridRevision);
    saver.writeBool(nullptr, valid_);
    value_->save(saver);
    saveRefl(saver, nullptr, columns_);
    saveRefl(saver, nullptr, rows_);
}

bool TexMappingGrid::setColumns(unsigned int n)
{
    return setCount(columns_, n, true);
}

bool TexMappingGrid::setRows(unsigned int n)
{
    return setCount(rows_, n, false);
}

void TexMappingGrid::resetColumns()
{
    resetCount(columns_, true);
}

void TexMappingGrid::resetRows()
{
    resetCount(rows_, false);
}

// Compares with the effective count, so entering the number already in force creates no override.
// With an effective count of 4, setting 4 returns false and changes nothing; setting 8 stores an
// override and sends 8 to the block. isColumns must match the count passed in, since it picks the
// block's setter.
bool TexMappingGrid::setCount(Refl<unsigned int>& count, unsigned int n, bool isColumns)
{
    if (n == count.effective()) {
        return false;
    }
    // Held until the function returns, so the count and the block change under the same lock.
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    count.setOverride(n);
    if (BlockConstructQuads* quads = quadsBlock(guide())) {
        if (isColumns) {
            quads->setTexOpGridCols(count.effective());
        } else {
            quads->setTexOpGridRows(count.effective());
        }
    }
    return true;
}

// Hands the block none rather than the effective number, because a number would be set there the
// way setCount sets an override.
void TexMappingGrid::resetCount(Refl<unsigned int>& count, bool isColumns)
{
    const EmitterGuide::UpdateLock lock = guide().lockUpdates();
    count.resetOverride();
    if (BlockConstructQuads* quads = quadsBlock(guide())) {
        if (isColumns) {
            quads->setTexOpGridCols(boost::none);
        } else {
            quads->setTexOpGridRows(boost::none);
        }
    }
}

void TexMappingGrid::readFromEmitter()
{
    // Cleared first, so that each early return below leaves the kind invalid.
    valid_ = false;
    if (!value_) {
        return;
    }
    value_->readFromEmitter();
    const auto output = value_->outputConnector();
    const BlockConstructQuads* quads = quadsBlock(guide());
    if (!value_->isValid() || !output || !quads) {
        return;
    }
    // The counts are taken before validity is decided, so they follow the block even when its
    // operation is no longer the grid or the frame index link is gone.
    columns_.readFrom(const_cast<BlockConstructQuads*>(quads)->texOpGridColsProp());
    rows_.readFrom(const_cast<BlockConstructQuads*>(quads)->texOpGridRowsProp());
    valid_ = quads->texOp() == TexOp::Grid && linkedInto(guide(), output, quads, FrameIndexKey);
}

// An invalid grid writes nothing, so a link found missing by the last read is not restored here.
// The value writes first, and its output connector is fetched after that for the link.
void TexMappingGrid::writeToEmitter()
{
    if (!valid_ || !value_) {
        return;
    }
    value_->writeToEmitter();
    linkInto(guide(), value_->outputConnector(), quadsBlock(guide()), FrameIndexKey);
}

// Removes the value's blocks but keeps value_ itself, then puts the quads back on the whole
// texture so they no longer use the grid.
void TexMappingGrid::removeBlocks()
{
    if (value_) {
        value_->removeBlocks();
    }
    setQuadsTexOp(guide(), TexOp::WholeTexture);
}

boost::optional<ConnectorRef> TexMappingGrid::outputConnector() const
{
    return value_ ? value_->outputConnector() : boost::none;
}

// The value is synced with this object's own factory_, not the source's. The source must be a grid
// too, as the cast is unchecked.
void TexMappingGrid::syncReflection(const Base& source)
{
    const auto& other = static_cast<const TexMappingGrid&>(source);
    valid_ = other.valid_;
    syncPart(value_, other.value_.get(), *factory_);
    columns_.reflectFrom(other.columns_);
    rows_.reflectFrom(other.rows_);
}

void TexMappingGrid::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, value_);
}

std::unique_ptr<ReflectableBase> TexMappingGrid::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<TexMappingGrid>(guide, SyncTag{});
}

// Section.

TexMapping::TexMapping(EmitterGuide& guide)
    : ReflectableBase(guide)
    , kind_(std::make_unique<TexMappingNone>(guide))
{
}

// The code is read before the kind because it selects the class that reads the following data.
// Sections stored with revision 0 have no cache, and kindCache_ then stays empty.
TexMapping::TexMapping(EmitterGuide& guide, Sl::Loader& loader)
    : ReflectableBase(guide)
{
    Sl::LoaderGroup group(loader, SectionRevision);
    loader.readBool(&valid_);
    loader.readUInt8(&mode_);
    kind_ = loadKind(guide, mode_, loader);
    loader.readBool(&collapsed_);
    if (group.version >= SectionCacheRevision) {
        kindCache_.load(loader);
    }
}

// mode_ has to agree with the class of the kind handed over, since save stores it and loading
// picks the class by it.
TexMapping::TexMapping(EmitterGuide& guide, std::unique_ptr<TexMappingGrid> grid)
    : ReflectableBase(guide)
    , mode_(Grid)
    , kind_(std::move(grid))
{
}

TexMapping::TexMapping(EmitterGuide& guide, std::unique_ptr<TexMappingNone> none)
    : ReflectableBase(guide)
    , mode_(None)
    , kind_(std::move(none))
{
}

TexMapping::TexMapping(EmitterGuide& guide, SyncTag)
    : ReflectableBase(guide)
{
}

TexMapping::~TexMapping() = default;

// Choosing the current type returns false before anything is touched, so the kind and its blocks
// stay. Otherwise one callback restores the kind from stored data, another builds it with
// defaults, and the last records the new code in mode_.
bool TexMapping::setType(uint8_t code)
{
    if (code == mode_) {
        return false;
    }
    switchCachedKind(
        guide(), kindCache_, kind_, mode_, code,
        [this, code](Sl::Loader& loader) { return restoreKind(guide(), code, loader); },
        [this, code] { return createKind(guide(), code); }, [this, code](uint32_t) { mode_ = code; });
    return true;
}

void TexMapping::readFromEmitter()
{
    if (kind_) {
        kind_->readFromEmitter();
        // The section has no validity rule of its own; it takes over the kind's result.
        valid_ = kind_->isValid();
    }
}

void TexMapping::writeToEmitter()
{
    if (valid_ && kind_) {
        kind_->writeToEmitter();
    }
}

void TexMapping::removeBlocks()
{
    if (kind_) {
        kind_->removeBlocks();
    }
}

// Needs a kind: a section made with SyncTag has none until syncReflection has run.
void TexMapping::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, SectionRevision);
    saver.writeBool(nullptr, valid_);
    saver.writeUInt8(nullptr, mode_);
    kind_->save(saver);
    saver.writeBool(nullptr, collapsed_);
    kindCache_.save(saver);
}

void TexMapping::syncReflection(const Base& source)
{
    const auto& other = static_cast<const TexMapping&>(source);
    valid_ = other.valid_;
    mode_ = other.mode_;
    syncPart(kind_, other.kind_.get(), guide());
    // The source may be this very section; its cache is then left alone instead of being synced
    // from itself, while the kind is still synced.
    if (&other != this) {
        kindCache_.syncReflection(other.kindCache_);
    }
}

void TexMapping::forEachPart(const PartVisitor& visit) const
{
    visitParts(visit, kind_);
}

std::unique_ptr<ReflectableBase> TexMapping::createEmpty(EmitterGuide& guide) const
{
    return std::make_unique<TexMapping>(guide, SyncTag{});
}

} // namespace Plm::Eg
