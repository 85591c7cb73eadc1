#pragma once

// The fixture of the tests that run both simulations: on Mesa, in the GPU33 context that the tests
// of the process share, the GL state the renderer leaves put back after each test.
#include "gl/testing/gl_test.h"

#include <gtest/gtest.h>

namespace DiffTest {

class OnMesa : public gl::testing::GlTest {
protected:
    void TearDown() override;
};

// The same for a table's test: one case per row.
template <typename Row>
class OnMesaRows : public OnMesa, public testing::WithParamInterface<Row> {};

} // namespace DiffTest
