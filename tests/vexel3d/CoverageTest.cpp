#include <gtest/gtest.h>

#include "tests/vexel3d/support/Scenes.h"

TEST(Placeholder, Builds) {
    SUCCEED();
}
