// Precompiled for the targets that name it (PRECOMPILE ... gtest): GoogleTest.
// Links: GTest::gtest
#include <gtest/gtest.h>
