/*
 * Times a scope on the steady clock, which changes to the system time do not move, and hands the
 * result to the registry on destruction.
 */
#include "preview/media/scoped_profile_timer.h"

#include "preview/media/profile_registry.h"

namespace Ple::Preview {

ScopedProfileTimer::ScopedProfileTimer(const char* label)
    : label_(label)
    , start_(std::chrono::steady_clock::now())
{
}

ScopedProfileTimer::~ScopedProfileTimer()
{
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    // Dividing nanoseconds keeps the fraction: 1500 ns become 1.5.
    const double us = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000.0;
    ProfileRegistry::instance().record(label_, us);
}

} // namespace Ple::Preview
