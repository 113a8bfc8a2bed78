/*
 * Tests the golden-file helpers. One test checks the messages of firstDifference for a changed
 * line, changed line ends, an extra line and control bytes. The other follows matchesGolden
 * through a missing file, a rewrite, a match and a mismatch. UpdateSwitch sets QUILL_UPDATE_GOLDEN
 * for the length of a block.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/Golden.h"
#include "testing/TestFiles.h"

namespace quill::testing {
namespace {

// sets or clears QUILL_UPDATE_GOLDEN for one test
struct UpdateSwitch {
  // The previous value is remembered so the destructor can restore it; a null value unsets the
  // variable.
  explicit UpdateSwitch(const char* value) {
    // The value is copied because the pointer getenv returns may not stay valid after a later
    // setenv.
    if (const char* old = std::getenv("QUILL_UPDATE_GOLDEN")) saved = old, had = true;
    if (value) ::setenv("QUILL_UPDATE_GOLDEN", value, 1);
    else ::unsetenv("QUILL_UPDATE_GOLDEN");
  }
  ~UpdateSwitch() {
    if (had) ::setenv("QUILL_UPDATE_GOLDEN", saved.c_str(), 1);
    else ::unsetenv("QUILL_UPDATE_GOLDEN");
  }
  std::string saved;
  bool had = false;
};

TEST(Golden, FirstDifferenceNamesTheLineAndShowsLineEnds) {
  struct Case {
    std::string expected, actual, says;
  } cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n", ""},
      {"a\r\nb\r\n", "a\r\nc\r\n", "line 2: expected \"b\\r\" / actual \"c\\r\""},
      {"a\r\nb\r\n", "a\nb\n", "line 1: expected \"a\\r\" / actual \"a\""},
      {"a\r\n", "a\r\nb\r\n", "line 2: expected the end of the file / actual \"b\\r\""},
      {"a\tb\x01", "a", "line 1: expected \"a\\tb\\x01\""},
  };
  // Only part of each message is checked, so for the last case the actual side is not compared.
  for (const Case& c : cases) {
    const std::string d = firstDifference(c.expected, c.actual);
    if (c.says.empty()) EXPECT_EQ(d, "");
    else EXPECT_NE(d.find(c.says), std::string::npos) << d;
  }
}

TEST(Golden, ComparesRewritesOnRequestAndNamesAMissingFile) {
  TempDir dir;
  // The sub folder does not exist yet; the rewrite below creates it.
  const std::string golden = dir.file("sub/out.txt");  // an absolute path is taken as it is
  {
    UpdateSwitch off(nullptr);
    ::testing::AssertionResult missing = matchesGolden(golden, "x\r\n");
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("QUILL_UPDATE_GOLDEN=1"), std::string::npos);
  }
  {
    UpdateSwitch on("1");
    EXPECT_TRUE(updatingGolden());
    // While updating, matchesGolden creates the missing folder, writes the file and reports
    // success.
    EXPECT_TRUE(matchesGolden(golden, "x\r\ny\r\n"));
    EXPECT_EQ(readBytes(golden), "x\r\ny\r\n");
  }
  // This switch lasts to the end of the test, and its destructor then restores the earlier value.
  UpdateSwitch off(nullptr);
  EXPECT_FALSE(updatingGolden());
  EXPECT_TRUE(matchesGolden(golden, "x\r\ny\r\n"));
  ::testing::AssertionResult changed = matchesGolden(golden, "x\r\nz\r\n");
  EXPECT_FALSE(changed);
  // The second line is the first one that differs, "y\r" against "z\r".
  EXPECT_NE(std::string(changed.message()).find("line 2"), std::string::npos) << changed.message();
  // a failed comparison leaves the golden file alone
  EXPECT_EQ(readBytes(golden), "x\r\ny\r\n");
}

}  // namespace
}  // namespace quill::testing
