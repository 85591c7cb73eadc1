// Precompiled for the targets that name it (PRECOMPILE ... gmock): gMock.
// Links: GTest::gmock
#include <gmock/gmock.h>
