#pragma once

// The shape of a block kind, here and in the editor. A kind declares only what is its own (its
// name, properties, connectors, legacy readers); the CRTP bases below supply the rest, down to the
// export dispatch that hands the block to the target's overload for its kind.
//
// The editor's per-kind classes follow the same shape. A block's renderer and its editor are found
// by its kind's saved name in two tables made from the list of kinds (block_kinds.h), one row
// per kind in the list's order, each naming the kind's class of its own: a kind without a renderer,
// or without a line for its editor, fails to build. A kind's renderer declares only what it shows
// (icon, caption, lines) and a kind's editor only its rows (label, description, limits, property,
// setter); the category bases do the painting and the layout. Every edit goes through one commit
// helper, Ple::MainWnd::commitEdit(): commit the current resource, then update all windows.

#include "particle_layout_model/graph/block.h"

#include <concepts>
#include <cstdint>
#include <memory>

namespace Plm {

// A kind's export dispatch: the block, as its kind, handed to the checker's and the writer's entry
// for the kind's place in the list (block_kinds.h). Defined once for every kind of the list in
// export/block_kind_dispatch.cpp, the one source of the export side that reads the list, so a kind
// missing from the list fails to link.
template <typename Kind>
bool checkBlockKind(EmitterExportValidityChecker& checker, const Kind& block);
template <typename Kind>
void writeBlockKind(EmitterExportWriterBase& writer, const Kind& block, unsigned int key);

// The export dispatch every block kind shares: checkExport and writeExport hand the block, as
// Derived, to the dispatch above, so that no kind writes them. BlockKind builds on it; a kind that
// builds the rest of its skeleton itself derives from it directly.
template <typename Derived, typename Base>
class BlockKindExport : public Base {
public:
    bool checkExport(EmitterExportValidityChecker& checker) const override
    {
        return checkBlockKind(checker, static_cast<const Derived&>(*this));
    }
    void writeExport(EmitterExportWriterBase& writer, unsigned int key) const override
    {
        writeBlockKind(writer, static_cast<const Derived&>(*this), key);
    }

protected:
    using Base::Base;
    BlockKindExport() = default;
};

// The skeleton every block kind shares, supplied from what the kind declares: `KindName` (its
// factory name, also the name of its body group), a private `static const auto& propList()` (its
// properties in storage order) and, when its stored revision is not 0, `BodyRevision`. The kind
// befriends this base, builds itself with initialiseKind()/copyKind() and overrides only what
// differs (legacy readers, extra reflection). The members that need the property list are defined
// in block_kind_impl.h, which the kind's source includes before instantiating the base explicitly.
template <typename Derived, typename Base>
class BlockKind : public BlockKindExport<Derived, Base> {
public:
    using LoadTag = Block::LoadTag;

    // An empty block for a loader to fill.
    explicit BlockKind(LoadTag tag)
        : BlockKindExport<Derived, Base>(tag)
    {
    }

    // A new block with its properties at their defaults (a kind built from arguments has its own).
    // A template, so that the constraint is checked at the call, once Derived is complete.
    template <typename Kind = Derived>
    static std::unique_ptr<Kind> create()
        requires std::default_initializable<Kind>
    {
        return std::make_unique<Kind>();
    }
    static const utils::HashedString& staticFactoryName();

    const utils::HashedString& factoryName() const override { return staticFactoryName(); }
    // The category's own step first where it has one (the function category's pinned state and
    // "block_func" section), then the kind's part.
    // Merges every property of the list.
    void syncReflection(const ReflectionSources& sources) override;
    // Fresh identifiers, the same property values.
    std::unique_ptr<Block> clone() const override;
    // A group named after the kind at the current revision, then the properties in list order.
    void saveBody(Sl::Saver& saver) const override;
    // Reads the current revision only; a kind with legacy revisions overrides this.
    void loadBody(Sl::Loader& loader) override;

protected:
    BlockKind() = default;

    // For the kind's default constructor: properties at their defaults, then the connectors.
    void initialiseKind();
    // For the kind's copy constructor: the property values of the source.
    void copyKind(const Derived& source);

    static constexpr uint32_t bodyRevision()
    {
        if constexpr (requires { Derived::BodyRevision; }) {
            return Derived::BodyRevision;
        } else {
            return 0;
        }
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

} // namespace Plm
