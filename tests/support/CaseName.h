#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kxtest
{

/** Names each case of a parameterised test after its `name` member, so that a failure
    says which case failed: INSTANTIATE_TEST_SUITE_P (..., kxtest::caseName<MyCase>).
*/
template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace kxtest
