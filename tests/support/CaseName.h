// SPDX-License-Identifier: MIT
// The name gtest gives a parameterised case: the `name` its row carries, so a failure names the row.
#pragma once

#include <string>

namespace sorvelin::test {

//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, ::testing::ValuesIn(kCases), CaseName());
struct CaseName {
    template <typename Info> std::string operator()(const Info& test) const { return test.param.name; }
};

} // namespace sorvelin::test
