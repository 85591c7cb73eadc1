#pragma once

// The heap allocations of the test program, counted by its own operator new.
#include <functional>

namespace PsTest {

// Allocations made by f.
long allocationsDuring(const std::function<void()>& f);

} // namespace PsTest
