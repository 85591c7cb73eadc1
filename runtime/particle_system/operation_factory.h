#pragma once

#include "particle_system/constructor.h"
#include "particle_system/generator.h"
#include "particle_system/operation.h"
#include "particle_system/terminator.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <type_traits>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class EmitterBuildContext;
class OperationRegistry;

// Builds operations of one type id from the effect description. The emitter loader opens the
// operation's group; create reads its contents and builds the operation in the system block,
// measure skips the same items and returns exactly the bytes create allocates.
class OperationFactory {
public:
    OperationFactory() = default;
    OperationFactory(const OperationFactory&) = delete;
    OperationFactory& operator=(const OperationFactory&) = delete;
    virtual ~OperationFactory() = default;

    virtual boost::optional<OperationRole> role() const;
    virtual Operation* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator) const = 0;
    virtual uint32_t measure(Sl::Loader& loader) const = 0;
};

// The role that an operation class plays by its base class.
template <typename Op>
constexpr boost::optional<OperationRole> roleOf()
{
    if constexpr (std::is_base_of_v<Generator, Op>) {
        return OperationRole::Generator;
    } else if constexpr (std::is_base_of_v<Terminator, Op>) {
        return OperationRole::Terminator;
    } else if constexpr (std::is_base_of_v<Constructor, Op>) {
        return OperationRole::Constructor;
    } else {
        return boost::none;
    }
}

// The type id that the registry and the effect writer use for an operation class.
template <typename Op>
constexpr uint8_t operationTypeId()
{
    return Op::operationTypeId();
}

// The factory of one operation class, which provides
//   static Op* create(Sl::Loader&, EmitterBuildContext&, BlockAllocator&);
//   static uint32_t measure(Sl::Loader&);
template <typename Op>
class OperationFactoryTyped final : public OperationFactory {
public:
    OperationFactoryTyped(const OperationRegistry* registry, int32_t typeId)
        : registry_(registry)
        , typeId_(typeId)
        , role_(roleOf<Op>())
    {
    }

    boost::optional<OperationRole> role() const override { return role_; }
    Operation* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator) const override
    {
        return Op::create(loader, context, allocator);
    }
    uint32_t measure(Sl::Loader& loader) const override { return Op::measure(loader); }

    const OperationRegistry* registry() const { return registry_; }
    int32_t typeId() const { return typeId_; }

private:
    const OperationRegistry* registry_;
    int32_t typeId_;
    boost::optional<OperationRole> role_;
};

} // namespace Ps
