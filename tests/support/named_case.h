// Cases of a parameterised test that carry a `name`. GoogleTest prints a
// case by its name in every failure instead of its bytes, once the test's
// namespace says
//   using named_case::PrintTo;
// (GoogleTest finds PrintTo by argument-dependent lookup), and CaseName names
// each instantiated test after its case, where the names are identifiers.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace named_case {

template <typename T>
concept Named = requires(const T& c) {
  std::string(c.name);
};

template <Named T>
void PrintTo(const T& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace named_case

struct CaseName {
  template <named_case::Named T>
  std::string operator()(const testing::TestParamInfo<T>& info) const {
    return std::string(info.param.name);
  }
};
