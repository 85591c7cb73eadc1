#pragma once

#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/refl.h"

#include "utils/curves/path.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Plm::Eg {

class MultiValue;
class ValueFactory;

// One terminator of the termination section: it builds its own terminating block.
class TerminationBase : public Base {
public:
    static constexpr uint8_t MaxLifeType = 0;
    static constexpr uint8_t PathType = 1;

    // A terminator of the same class made with SyncTag for the guide (fresh id, no blocks);
    // syncReflection fills it.
    virtual std::unique_ptr<TerminationBase> createEmpty(EmitterGuide& guide) const = 0;
    // The terminating block ("term_less" or "term_path").
    virtual const boost::uuids::uuid& blockId() const = 0;
    virtual uint8_t type() const = 0;

    const boost::uuids::uuid& id() const { return id_; }
    void setId(const boost::uuids::uuid& id) { id_ = id; }

    // The id group, then the kind's group.
    void save(Sl::Saver& saver) const final;

protected:
    // A fresh id.
    explicit TerminationBase(EmitterGuide& guide);
    // Reads the id group.
    TerminationBase(EmitterGuide& guide, Sl::Loader& loader);

    virtual void saveKind(Sl::Saver& saver) const = 0;

private:
    boost::uuids::uuid id_{};
};

// Ends a particle once its age exceeds a maximum life ("term_less" fed by the particle age and the
// maximum life), and offers the age divided by the maximum life ("a / b") to the curves over
// particle life.
class TerminationMaxLife final : public TerminationBase {
public:
    static constexpr const char* RatioExpression = "a / b";

    // The "term_less" and "a / b" blocks and the maximum life value's blocks; linked at the next
    // write-back.
    explicit TerminationMaxLife(EmitterGuide& guide);
    // No blocks and no maximum life value, not valid.
    TerminationMaxLife(EmitterGuide& guide, SyncTag);
    TerminationMaxLife(EmitterGuide& guide, Sl::Loader& loader);
    // From the parts of an older stored form; reads itself from the emitter.
    TerminationMaxLife(EmitterGuide& guide, std::unique_ptr<MultiValue> maxLife,
                       std::unique_ptr<ValueFactory> factory, const boost::uuids::uuid& ratioBlockId,
                       const boost::uuids::uuid& termLessBlockId);
    ~TerminationMaxLife() override;

    // The factory of the maximum life value ("Max Life", a fixed 2 by default).
    static std::unique_ptr<ValueFactory> createFactory(EmitterGuide& guide);

    MultiValue& maxLife() const { return *maxLife_; }
    const boost::uuids::uuid& termLessBlockId() const { return termLessBlockId_; }
    const boost::uuids::uuid& ratioBlockId() const { return ratioBlockId_; }
    // Output 0 of the ratio block, or none without it.
    boost::optional<ConnectorRef> lifeRatioRef() const;

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;
    std::unique_ptr<TerminationBase> createEmpty(EmitterGuide& guide) const override;
    const boost::uuids::uuid& blockId() const override { return termLessBlockId_; }
    uint8_t type() const override { return MaxLifeType; }

protected:
    void saveKind(Sl::Saver& saver) const override;

private:
    bool valid_ = false;
    boost::uuids::uuid termLessBlockId_{};
    boost::uuids::uuid ratioBlockId_{};
    std::unique_ptr<ValueFactory> factory_;
    std::unique_ptr<MultiValue> maxLife_;
};

// Ends a particle when it crosses a 2D path held by a "term_path" block; the path is edited on
// the block, the guide mirrors it.
class TerminationPath final : public TerminationBase {
public:
    // The "term_path" block with its default path.
    explicit TerminationPath(EmitterGuide& guide);
    // No block, not valid.
    TerminationPath(EmitterGuide& guide, SyncTag);
    TerminationPath(EmitterGuide& guide, Sl::Loader& loader);
    ~TerminationPath() override;

    const Refl<Path<glm::vec2>>& pathRefl() const { return path_; }
    // Drops the local change of the path here and on the block.
    void resetPathOverride();

    bool isValid() const override { return valid_; }
    void readFromEmitter() override;
    void writeToEmitter() override {}
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void syncReflection(const Base& source) override;
    std::unique_ptr<TerminationBase> createEmpty(EmitterGuide& guide) const override;
    const boost::uuids::uuid& blockId() const override { return termPathBlockId_; }
    uint8_t type() const override { return PathType; }

protected:
    void saveKind(Sl::Saver& saver) const override;

private:
    bool valid_ = false;
    boost::uuids::uuid termPathBlockId_{};
    Refl<Path<glm::vec2>> path_;
};

// When particles die: terminators in any number and order. Adding or removing one sends
// EventTerminationChanged.
class Termination final : public Base {
public:
    // A count stored as uint16.
    static constexpr size_t MaxEntries = 65535;

    // Empty, with a fresh list revision.
    explicit Termination(EmitterGuide& guide);
    Termination(EmitterGuide& guide, Sl::Loader& loader);
    ~Termination() override;
    // An empty section that the guide's reflection sync fills.
    static std::unique_ptr<Termination> newInstance(EmitterGuide& guide);
    // One max-life entry from the parts of an older stored form; it reads itself from the emitter,
    // now and after every syncReflection.
    static std::unique_ptr<Termination> fromLegacyMaxLife(EmitterGuide& guide, std::unique_ptr<MultiValue> maxLife,
                                                          std::unique_ptr<ValueFactory> factory,
                                                          const boost::uuids::uuid& ratioBlockId,
                                                          const boost::uuids::uuid& termLessBlockId);

    size_t size() const { return entries_.size(); }
    TerminationBase& at(size_t index) const { return *entries_[index].terminator; }
    const boost::optional<boost::uuids::uuid>& sourceIdAt(size_t index) const { return entries_[index].sourceId; }
    size_t countOfType(uint8_t type) const;
    const boost::uuids::uuid& listRevision() const { return listRevision_; }
    bool storedFlag() const { return storedFlag_; }

    // Appends a path terminator for type 1, a max-life one for any other type; false when the
    // section already holds the most entries it can store.
    bool addTerminator(uint8_t type);
    // Removes the entry and its blocks; false for an index out of range.
    bool removeAt(size_t index);

    bool isValid() const override { return true; }
    void readFromEmitter() override;
    void writeToEmitter() override;
    void removeBlocks() override;
    boost::optional<ConnectorRef> outputConnector() const override { return boost::none; }
    void save(Sl::Saver& saver) const override;
    void syncReflection(const Base& source) override;
    void forEachPart(const PartVisitor& visit) const override;

private:
    struct Entry {
        boost::optional<boost::uuids::uuid> sourceId;
        std::unique_ptr<TerminationBase> terminator;
    };

    std::unique_ptr<TerminationBase> createTerminator(uint8_t type);
    void listChanged();

    bool storedFlag_ = false;
    std::vector<Entry> entries_;
    boost::uuids::uuid listRevision_{};
    bool rereadOnAssign_ = false;
};

// The maximum life of guides stored before the termination section: the value with its factory.
struct LegacyMaxLife {
    std::unique_ptr<ValueFactory> factory;
    std::unique_ptr<MultiValue> value;

    static LegacyMaxLife load(EmitterGuide& guide, Sl::Loader& loader);
};

} // namespace Plm::Eg
