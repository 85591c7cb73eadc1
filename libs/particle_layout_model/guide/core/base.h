#pragma once

#include "particle_layout_model/graph/connector_ref.h"

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace Sl {
class Saver;
} // namespace Sl

namespace Plm {

class EmitterGuide;

namespace Eg {

class Event;
class Value;

// Tags of the constructors that make a guide object without its parts and blocks, named after
// what fills it right after: syncReflection, from the same object of a reflection source's guide
// (createEmpty makes such objects; a class's create function may complete one instead);
struct SyncTag {};
// or loadAndRebuild, from a body the kind cache stored, which also builds the blocks anew. It
// differs from SyncTag only where a kind first takes something over from its section.
struct RestoreTag {};

// The contract through which the guide drives its sections, their kinds, values and custom
// values: re-read from the emitter's blocks, write back, remove the generated blocks, save, take
// over a reflection source's state, receive events, list the values held. An object holds parts
// (kinds, values, nested parts), which forEachPart walks; events and the value list go through
// them by default. Destroying an object never touches the emitter: its blocks stay until
// removeBlocks.
class Base : private boost::noncopyable {
public:
    using PartVisitor = std::function<void(Base&)>;

    virtual ~Base();

    // Completes what a load left pending for an emitter without reflection source; forwards to
    // the parts. Nothing by default.
    virtual void onReflectionDetached();
    // True while the object describes the emitter's blocks as they are.
    virtual bool isValid() const = 0;
    // Re-reads the object from its blocks and recomputes the valid flag; never repairs.
    virtual void readFromEmitter() = 0;
    // Makes the object's links and settings in the emitter; nothing while not valid.
    virtual void writeToEmitter() = 0;
    // Removes every block the object and its parts generated.
    virtual void removeBlocks() = 0;
    // The output that carries the object's value, or none.
    virtual boost::optional<ConnectorRef> outputConnector() const = 0;
    // The object's body: one unnamed group with the class's revision.
    virtual void save(Sl::Saver& saver) const = 0;
    // Takes over the state of the same object of a reflection source's guide; source has this
    // object's dynamic class.
    virtual void syncReflection(const Base& source) = 0;
    // Receives a guide event; by default every part receives it.
    virtual void onEvent(const Event& event);
    // Appends every value the object holds, through all its parts; by default the parts' values.
    virtual void collectValues(std::vector<Value*>& values) const;
    // Forgets the ids of the generated blocks (the blocks stay). Nothing by default.
    virtual void clearBlockIds();
    // Calls visit with each part the object holds, in a fixed order; parts not there are skipped.
    // No parts by default.
    virtual void forEachPart(const PartVisitor& visit) const;

    EmitterGuide& guide() const { return *guide_; }

protected:
    explicit Base(EmitterGuide& guide);

private:
    EmitterGuide* guide_;
};

// A guide object that can be copied from a reflection source's guide of another class: first an
// empty object of the source's class, then syncReflection.
class ReflectableBase : public Base {
public:
    // A new object of this dynamic class for the guide, made with SyncTag.
    virtual std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const = 0;

protected:
    using Base::Base;
};

// Calls visit with each of the parts that is there, in argument order.
template <typename... Parts>
void visitParts(const Base::PartVisitor& visit, const std::unique_ptr<Parts>&... parts)
{
    ((parts ? visit(*parts) : void()), ...);
}

// Takes over a source part into the member that owns the matching part: an absent source empties
// the member; a missing part or one of another dynamic class is replaced by create(source) (the
// previous part is destroyed without removeBlocks); then the part syncs from the source.
template <typename T, typename Create>
void syncPart(std::unique_ptr<T>& member, const T* source, Create&& create)
{
    if (!source) {
        member.reset();
        return;
    }
    if (!member || typeid(*member) != typeid(*source)) {
        member = create(*source);
    }
    member->syncReflection(*source);
}

// The same for a part whose class derives from ReflectableBase: the new part comes from the
// source's createEmpty for the guide.
template <typename T>
void syncPart(std::unique_ptr<T>& member, const T* source, EmitterGuide& guide)
{
    syncPart(member, source, [&guide](const T& from) {
        std::unique_ptr<ReflectableBase> created = from.createEmpty(guide);
        return std::unique_ptr<T>(static_cast<T*>(created.release()));
    });
}

} // namespace Eg
} // namespace Plm
