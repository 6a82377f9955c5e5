#include <gtest/gtest.h>

#include "machine/Machine.h"

TEST(Smoke, Builds) { EXPECT_EQ(sizeof(GlobalValues), 9u); }
