/*
 * Puts the shared context's GL state back before the base fixture tears down.
 */
#include "differential/testing/on_mesa.h"

#include "gpu33/v1.0/runtime/renderer/testing/gpu_context.h"

namespace DiffTest {

void OnMesa::TearDown()
{
    ::GPU33::Testing::resetGlState();
    GlTest::TearDown();
}

} // namespace DiffTest
