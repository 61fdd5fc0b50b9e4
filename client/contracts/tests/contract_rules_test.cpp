#include <gtest/gtest.h>
TEST(ContractRules, Placeholder) { SUCCEED(); }
