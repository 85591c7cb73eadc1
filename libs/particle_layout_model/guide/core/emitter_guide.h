#pragma once

#include "particle_layout_model/graph/connector_ref.h"
#include "particle_layout_model/guide/core/base.h"
#include "particle_layout_model/guide/core/event.h"

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace Sl {
class Loader;
class Saver;
} // namespace Sl

namespace Plm {

class Block;
class BlockFunc;
class Emitter;

namespace Eg {
class Base;
class Color;
class CustomValueList;
class Generation;
class PositionChange;
class PositionStart;
class Rotation;
class Size;
class Termination;
class TexMapping;
class Transparency;
class Value;
} // namespace Eg

// The form-style model of one emitter: sections and custom values that keep a block graph in the
// emitter. Every change takes an update lock; the sections are written into the emitter once,
// when the last lock of a batch is released, and re-read after every other change of the emitter.
// Walks go over the custom values, then the sections in guide order (sections()); parts that are
// not there are skipped.
class EmitterGuide : private boost::noncopyable {
public:
    using Uuid = boost::uuids::uuid;

    // A global block that several guide parts use; valid while the block exists.
    struct SharedBlockRef {
        bool valid = false;
        uint32_t refCount = 0;
        Uuid id{};
    };

    // The heap handle behind an update lock.
    class UpdateLockHandle {
    public:
        explicit UpdateLockHandle(EmitterGuide& guide)
            : guide(&guide)
        {
        }
        EmitterGuide* guide;
    };
    struct UpdateLockRelease {
        void operator()(UpdateLockHandle* handle) const { EmitterGuide::releaseUpdateLock(handle); }
    };
    // Held for the whole of a change; releasing the last lock writes the guide back, also when the
    // holder leaves by an exception.
    using UpdateLock = std::unique_ptr<UpdateLockHandle, UpdateLockRelease>;

    // A guide for a new emitter: the guide's own blocks and the default sections, written into
    // the emitter once.
    explicit EmitterGuide(Emitter& emitter);
    // Members empty and every part null: for an emitter made as a reflection copy, filled by the
    // reflection sync before any other use.
    EmitterGuide(Emitter& emitter, Eg::SyncTag);
    // A stored guide read back; the serializer's exceptions pass through.
    EmitterGuide(Emitter& emitter, Sl::Loader& loader);
    ~EmitterGuide();

    // The stored body. Saving needs every part: a guide made with SyncTag and not yet filled by
    // its reflection sync throws std::logic_error.
    void save(Sl::Saver& saver) const;
    // True when the custom values and every section are there.
    bool isComplete() const;
    // The revision of the stored body, for undo generations that share it: it stays while the
    // body stays the same and is new once the body differs. Needs isComplete().
    const Uuid& bodyRevision() const;
    // After a load: the body read was stored under this revision.
    void setBodyRevision(const Uuid& revision);

    Emitter& emitter() const { return *emitter_; }
    const Emitter& constEmitter() const { return *emitter_; }

    // The parts; null while not there. A part handed out may be changed: the guide's stored body
    // is then compared afresh (bodyRevision).
    Eg::CustomValueList* customValues() const { return changeable(customValues_); }
    const Eg::CustomValueList* customValuesConst() const { return customValues_.get(); }
    Eg::Generation* generation() const { return changeable(generation_); }
    Eg::Termination* termination() const { return changeable(termination_); }
    Eg::PositionStart* positionStart() const { return changeable(positionStart_); }
    const Eg::PositionStart* positionStartConst() const { return positionStart_.get(); }
    Eg::PositionChange* positionChange() const { return changeable(positionChange_); }
    const Eg::PositionChange* positionChangeConst() const { return positionChange_.get(); }
    Eg::Rotation* rotation() const { return changeable(rotation_); }
    Eg::Size* size() const { return changeable(size_); }
    Eg::Transparency* transparency() const { return changeable(transparency_); }
    Eg::Color* color() const { return changeable(color_); }
    Eg::TexMapping* texMapping() const { return changeable(texMapping_); }

    // The guide's own blocks.
    const Uuid& particleTimeBlockId() const { return lifeTimeId_; }
    bool hasParticleTimeBlock() const { return lifeTimeValid_; }
    const Uuid& positionerBlockId() const { return positionerId_; }
    bool hasPositionerBlock() const { return positionerValid_; }
    // Returned whether or not the reference is valid.
    const Uuid& constructBlockId() const { return constructId_; }
    bool hasConstructBlock() const { return constructValid_; }

    // Update lock. Nested locks are allowed; only the outermost release writes back (a lock taken
    // and released inside a running write-back runs a nested write-back).
    [[nodiscard]] UpdateLock lockUpdates();
    void unlockUpdates();
    // The handle's deleter: unlockUpdates, then frees the handle.
    static void releaseUpdateLock(UpdateLockHandle* handle);
    int32_t lockCount() const { return lockCount_; }
    bool isWritingBack() const { return writingBack_; }

    // Re-reads every part after a change of the emitter, unless locked or writing back.
    void onEmitterChanged();
    // A part replaced one of its parts by one of another kind: the next outermost release runs
    // the value check first.
    void markStructureChanged()
    {
        structureChanged_ = true;
        maybeChanged_ = true;
    }
    bool isStructureChanged() const { return structureChanged_; }

    // Delivers the event to the custom values and every section; an event sent during a delivery
    // is queued (a copy) and delivered afterwards, first in, first out.
    template <typename E>
    void sendEvent(const E& event)
    {
        static_assert(std::is_base_of_v<Eg::Event, E>, "guide events derive from Plm::Eg::Event");
        sendEventCopy(std::make_unique<E>(event));
    }

    // For an emitter without reflection source: the sections complete pending load work, under one
    // update lock.
    void onReflectionDetached();

    // Parameter order: the first placing of a param block during a write-back puts it right after
    // the one placed before it (or at the front of the emitter's "param_blocks" list); placed
    // blocks stay where they are. An id the list does not hold changes nothing.
    void placeParamBlock(const Uuid& id);
    // Forgets placed ids that left the emitter's "param_blocks" list.
    void prunePlacedParams();
    const std::map<Uuid, bool>& placedParams() const { return placedParams_; }
    const boost::optional<Uuid>& lastPlacedParam() const { return lastPlacedParam_; }

    // Shared global blocks: acquire creates the block on first use or counts one more user and
    // returns its id; release counts one user less and the last one removes the block (when it is
    // still there). Each runs under one update lock. A release without a reference does nothing.
    Uuid acquireEmitterDirBlock();
    void releaseEmitterDirBlock();
    Uuid acquireEmitterPosBlock();
    void releaseEmitterPosBlock();
    Uuid acquireEmitterRotBlock();
    void releaseEmitterRotBlock();
    Uuid acquireTimeBlock();
    void releaseTimeBlock();
    Uuid acquireSystemTimeBlock();
    void releaseSystemTimeBlock();
    const boost::optional<SharedBlockRef>& emitterDirBlock() const { return emitterDirBlock_; }
    const boost::optional<SharedBlockRef>& emitterPosBlock() const { return emitterPosBlock_; }
    const boost::optional<SharedBlockRef>& emitterRotBlock() const { return emitterRotBlock_; }
    const boost::optional<SharedBlockRef>& timeBlock() const { return timeBlock_; }
    const boost::optional<SharedBlockRef>& systemTimeBlock() const { return systemTimeBlock_; }

    // Gives a function block a random place in the scheme between the emitter's layout offsets.
    void applyLayoutDisp(BlockFunc& block) const;
    // a + (b - a) * u with u in [0, 1) built from four rand() bytes of 0 to 254.
    static float randomInRange(float a, float b);
    // The u of randomInRange for the 32-bit number n: n * 2^-32 in float, below 1.
    static float unitFromBits(uint32_t n);

    // The connector that carries the particles' maximum life, or none.
    boost::optional<ConnectorRef> lifeTimeBlock() const;

    // Takes over the source guide of the emitter this one reflects: custom values and sections
    // (replaced by empty ones of the source's classes where they differ), then the block
    // references and placed parameters with every block id mapped to its counterpart here.
    void syncReflection(const EmitterGuide& source);

    // The id of this emitter's block that reflects the source guide's emitter block sourceId
    // (same system id, else same emitter id); the nil uuid when the id is not among the source
    // emitter's blocks or nothing matches here.
    Uuid counterpartBlockId(const EmitterGuide& source, const Uuid& sourceId) const;
    static Uuid counterpartBlockId(const Emitter& emitter, const EmitterGuide& source, const Uuid& sourceId);

    // A part walked after the sections in every walk (re-read, write-back, events, values), not
    // owned; lets tests drive the root's protocol before sections exist. Null by default.
    void setTestPart(Eg::Base* part)
    {
        testPart_ = part;
        maybeChanged_ = true;
    }

private:
    static constexpr size_t SectionCount = 9;

    // The body as save writes it.
    std::vector<uint8_t> bodyBytes() const;
    template <typename Part>
    Part* changeable(const std::unique_ptr<Part>& part) const
    {
        maybeChanged_ = true;
        return part.get();
    }
    using Sections = std::array<Eg::Base*, SectionCount>;

    // The sections in guide order: generation, termination, position start, position change,
    // rotation, size, transparency, color, texture mapping; null where not there.
    Sections sections() const;
    // Calls visit with every section there, in guide order, then with the test part.
    void forEachSection(const Eg::Base::PartVisitor& visit) const;
    // Builds every member from the stream; bodies of revisions 0 to 6 are read.
    void load(Sl::Loader& loader);
    void sendEventCopy(std::unique_ptr<Eg::Event> event);
    void dispatchEvent(const Eg::Event& event);
    void writeBack();
    void revalidateValues();
    // The values of every part, custom values first.
    std::vector<Eg::Value*> collectValues() const;
    Uuid acquireShared(boost::optional<SharedBlockRef>& ref, std::unique_ptr<Block> (*create)());
    void releaseShared(boost::optional<SharedBlockRef>& ref);
    void linkPositioner();
    bool positionerLinked() const;

    Emitter* emitter_;
    std::unique_ptr<Eg::CustomValueList> customValues_;
    std::unique_ptr<Eg::Generation> generation_;
    std::unique_ptr<Eg::Termination> termination_;
    std::unique_ptr<Eg::PositionStart> positionStart_;
    std::unique_ptr<Eg::PositionChange> positionChange_;
    std::unique_ptr<Eg::Rotation> rotation_;
    std::unique_ptr<Eg::Size> size_;
    std::unique_ptr<Eg::Transparency> transparency_;
    std::unique_ptr<Eg::Color> color_;
    std::unique_ptr<Eg::TexMapping> texMapping_;
    bool lifeTimeValid_ = false;
    Uuid lifeTimeId_{};
    bool positionerValid_ = false;
    Uuid positionerId_{};
    bool constructValid_ = false;
    Uuid constructId_{};
    boost::optional<SharedBlockRef> emitterDirBlock_;
    boost::optional<SharedBlockRef> emitterPosBlock_;
    boost::optional<SharedBlockRef> emitterRotBlock_;
    boost::optional<SharedBlockRef> timeBlock_;
    boost::optional<SharedBlockRef> systemTimeBlock_;
    int32_t lockCount_ = 0;
    bool writingBack_ = false;
    std::map<Uuid, bool> placedParams_;
    boost::optional<Uuid> lastPlacedParam_;
    bool placingCustomValues_ = false;
    std::list<std::unique_ptr<Eg::Event>> pendingEvents_;
    bool dispatching_ = false;
    bool structureChanged_ = false;
    Eg::Base* testPart_ = nullptr;
    // Whether the body may differ from bodyBytes_, stored as bodyRevision_.
    mutable bool maybeChanged_ = true;
    mutable Uuid bodyRevision_{};
    mutable std::vector<uint8_t> bodyBytes_;
};

} // namespace Plm
