// The main of every test program: its caches, settings and data go to folders of the test run's
// own (utils/testing/test_home.h), then GoogleTest and GoogleMock run its tests.
#include "utils/testing/test_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const utils::testing::TestHome home;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
