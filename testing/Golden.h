// Golden files: the expected bytes of a written file, kept in a folder's
// tests/data/. A mismatch names the first differing line; running the tests
// with QUILL_UPDATE_GOLDEN=1 rewrites the golden files instead, so that the
// change shows in the version history as a diff.
//
//   EXPECT_TRUE(matchesGolden("exchange/tests/data/inverter.cir", text));
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace quill::testing {

// QUILL_UPDATE_GOLDEN is set to 1
bool updatingGolden();

// Compares actual with the golden file (a path below the source root, or
// an absolute one), or
// rewrites the file when updating. A missing golden file fails and says how
// to create it.
::testing::AssertionResult matchesGolden(const std::string& relativePath, const std::string& actual);

// Where two texts first differ, as "line N: expected ... / actual ..."
// (control characters shown escaped); empty when they are equal.
std::string firstDifference(const std::string& expected, const std::string& actual);

}  // namespace quill::testing
