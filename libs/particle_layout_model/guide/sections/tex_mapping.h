#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/kind_cache.h"
#include "particle_layout_model/guide/core/refl.h"

#include <cstdint>
#include <memory>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// A kind of the texture mapping section.
class TexMappingKind : public ReflectableBase {
public:
    // Reads a body its save wrote into an object made with RestoreTag and sets the quads block up
    // for the kind again (with fresh blocks).
    virtual void loadAndRebuild(Sl::Loader& loader) = 0;

protected:
    using ReflectableBase::ReflectableBase;
};

// Kind 0: every quad maps the whole texture.
class TexMappingNone final : public TexMappingKind {
public:
    // Sets the quads block's "tex_op" to 0.
    explicit TexMappingNone(EmitterGuide& guide);
    // Valid; the quads block stays as it is.
    TexMappingNone(EmitterGuide& guide, SyncTag);
    TexMappingNone(EmitterGuide& guide, RestoreTag);
    TexMappingNone(EmitterGuide& guide, Sl::Loader& loader);

    bool isValid() const override { return valid_; }
    // Valid while the quads block maps the whole texture.
    void readFromEmitter() override;
    void writeToEmitter() override {}
    void removeBlocks() override {}
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;
    void loadAndRebuild(Sl::Loader& loader) override;

private:
    void loadBody(Sl::Loader& loader);

    bool valid_ = true;
};

// Kind 1: every quad maps one cell of a grid cut from the texture, chosen by a frame index value
// linked into the quads block's input 6.
class TexMappingGrid final : public TexMappingKind {
public:
    static constexpr int32_t FrameIndexKey = 6;

    // One column, one row and a fixed frame index 0; the quads block maps a grid.
    explicit TexMappingGrid(EmitterGuide& guide);
    // Not valid, no frame index; clears the count overrides of this guide's quads block.
    TexMappingGrid(EmitterGuide& guide, SyncTag);
    // Valid, one column and one row, no frame index; the quads block stays as it is.
    TexMappingGrid(EmitterGuide& guide, RestoreTag);
    TexMappingGrid(EmitterGuide& guide, Sl::Loader& loader);
    ~TexMappingGrid() override;

    // The factory of the frame index values ("Tex. index"); no binding.
    static std::unique_ptr<ValueFactory> createFactory(EmitterGuide& guide);

    unsigned int columns() const { return columns_.effective(); }
    unsigned int rows() const { return rows_.effective(); }
    Refl<unsigned int>& columnsRefl() { return columns_; }
    Refl<unsigned int>& rowsRefl() { return rows_; }
    // The frame index; null only in an object made by createEmpty before its syncReflection.
    MultiValue* value() const { return value_.get(); }
    // The count becomes the override and goes to the quads block; false when unchanged.
    bool setColumns(unsigned int n);
    bool setRows(unsigned int n);
    // Drops the override here and on the quads block.
    void resetColumns();
    void resetRows();

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    // The frame index's blocks; the quads block maps the whole texture again.
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void save(Sl::Saver& saver) const override;
    // The counts take the source's as sources (the own overrides stay); nothing is written to the
    // quads block.
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;
    void loadAndRebuild(Sl::Loader& loader) override;

private:
    void loadBody(Sl::Loader& loader);
    bool setCount(Refl<unsigned int>& count, unsigned int n, bool isColumns);
    void resetCount(Refl<unsigned int>& count, bool isColumns);
    // "tex_op" 1 and both effective counts on the quads block.
    void applyGridToQuads() const;

    bool valid_ = true;
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> value_;
    Refl<unsigned int> columns_;
    Refl<unsigned int> rows_;
};

// How each particle quad maps its texture: the whole texture or a cell of a grid. Drives the
// guide's quads constructor block; the kinds switched away from are kept in a kind cache.
class TexMapping final : public ReflectableBase {
public:
    static constexpr uint8_t None = 0;
    static constexpr uint8_t Grid = 1;

    // A new guide's section: the whole texture.
    explicit TexMapping(EmitterGuide& guide);
    // No kind.
    TexMapping(EmitterGuide& guide, SyncTag);
    TexMapping(EmitterGuide& guide, Sl::Loader& loader);
    // Around a kind read from an older guide body.
    TexMapping(EmitterGuide& guide, std::unique_ptr<TexMappingGrid> grid);
    TexMapping(EmitterGuide& guide, std::unique_ptr<TexMappingNone> none);
    ~TexMapping() override;

    uint8_t mode() const { return mode_; }
    TexMappingKind* current() const { return kind_.get(); }
    const KindCache& kindCache() const { return kindCache_; }
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed) { collapsed_ = collapsed; }
    // Switches the kind (1 grid, any other code the whole texture); false for the current code.
    bool setType(uint8_t code);

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& saver) const override;
    // Takes the source's flags, kind and cache; the collapsed state stays.
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;

private:
    bool valid_ = true;
    uint8_t mode_ = None;
    std::unique_ptr<TexMappingKind> kind_;
    bool collapsed_ = false;
    KindCache kindCache_;
};

} // namespace Plm::Eg
