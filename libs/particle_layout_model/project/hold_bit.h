#pragma once

#include <boost/optional/optional.hpp>

#include <cstdint>

namespace Plm {

class Project;

// A free hold bit of the project for the scope; none when all are taken. When the scope ends,
// however it ends, no file keeps a hold with the bit and the bit is free again.
class [[nodiscard]] HoldBit {
public:
    explicit HoldBit(Project& project);
    ~HoldBit();
    HoldBit(const HoldBit&) = delete;
    HoldBit& operator=(const HoldBit&) = delete;

    // The bit; none when no bit was free.
    const boost::optional<uint32_t>& bit() const { return bit_; }

private:
    Project& project_;
    boost::optional<uint32_t> bit_;
};

} // namespace Plm
