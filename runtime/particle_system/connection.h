#pragma once

namespace Ps {

class EmitterInst;

// An output of an operation, untyped. Not copyable; lives in the system block.
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    virtual ~Connection() = default;

    // Address of the current value for the instance (and its particle being evaluated).
    virtual const void* value(EmitterInst& inst) const = 0;
};

// An output of value type T.
template <typename T>
class InputDesc : public Connection {
public:
    const void* value(EmitterInst& inst) const override { return data(inst); }
    virtual const T* data(EmitterInst& inst) const = 0;
};

} // namespace Ps
