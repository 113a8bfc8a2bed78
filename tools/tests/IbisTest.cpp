// The IBIS pin list: the component and the [Pin] table, keywords read past
// their fourth character, rows of three words.
#include <gtest/gtest.h>

#include "testing/TestFiles.h"
#include "tools/Ibis.h"

namespace quill {
namespace {

std::string lines(std::initializer_list<const char*> l) {
  std::string s;
  for (const char* x : l) s += std::string(x) + "\r\n";
  return s;
}

TEST(Ibis, ComponentAndPinsOfATypicalFile) {
  const IbisPinList p = readIbisText(lines({
      "[IBIS Ver]   4.2",
      "[Comment Char] |_char",
      "[Component]  Chip12 ",
      "[Manufacturer] Us",
      "[Pin]  signal_name  model_name  R_pin",
      "| a comment line",
      "1      VDD          POWER",
      "2      a0           IN    0.1 ; a remark",
      "3\tb0,OUT_MODEL) extra",
      "4      only_two",
      "[Pin Mapping] pulldown_ref pullup_ref",
      "1      GNDBUS       PWRBUS",
      "[Model] IN",
  }));
  EXPECT_EQ(p.component, "Chip12");
  ASSERT_EQ(p.pins.size(), 3u);  // [Pin Mapping]'s words are bus names, not pads
  EXPECT_EQ(p.pins[0].name, "VDD");
  EXPECT_EQ(p.pins[1].model, "IN");  // four words: the first three make the row
  EXPECT_EQ(p.pins[2].pin, "3");
  EXPECT_EQ(p.pins[2].name, "b0");
  EXPECT_EQ(p.pins[2].model, "OUT_MODEL");
  EXPECT_EQ(pinNumberCaption(p.pins.size()), "Pin number: 3");
}

TEST(Ibis, EdgeCasesOfSectionsAndKeywords) {
  struct Case {
    std::string text;
    const char* component;
    std::size_t pins;
  };
  const Case cases[] = {
      // the pin section last in the file ends at the end of the text
      {lines({"[IBIS Ver] 3.2", "[Component] X", "[Pin] a b c", "1 A M", "2 B M"}), "X", 2},
      // [Comment Char] after [Component] does not rename it
      {lines({"[IBIS Ver] 3.2", "[Component] X", "[Comment Char] |_char", "[Pin]", "1 A M"}), "X", 1},
      // any letter case, LF lines
      {"[ibis ver] 3.2\n[COMPONENT] lower\n[pin]\n1 A M\n2 B M\n3 C M\n", "lower", 3},
      // a second [Pin] section refills the table
      {lines({"[IBIS Ver] 3.2", "[Pin]", "1 A M", "2 B M", "[Pin]", "9 Z M"}), "unknown", 1},
      // the first line is never read, even when it is a keyword
      {lines({"[Component] first", "[Pin]", "1 A M"}), "unknown", 1},
      // nothing but comments and short lines
      {lines({"[IBIS Ver] 3.2", "[Pin]", "| 1 A M", "1 A"}), "unknown", 0},
  };
  for (const Case& c : cases) {
    const IbisPinList p = readIbisText(c.text);
    EXPECT_EQ(p.component, c.component) << c.text;
    EXPECT_EQ(p.pins.size(), c.pins) << c.text;
    EXPECT_TRUE(p.pinSection) << c.text;
  }
  EXPECT_FALSE(readIbisText(lines({"[IBIS Ver] 3.2", "[Component] X"})).pinSection);
  EXPECT_FALSE(readIbisText(lines({"[IBIS Ver] 3.2", "[Pin Mapping]", "1 A B"})).pinSection);
}

TEST(Ibis, CandidatesAndFiles) {
  EXPECT_EQ(ibisCandidates("dir/chip.v"), (std::vector<std::string>{"dir/chip.IBS", "dir/chip.ibs", "default.ibs"}));
  EXPECT_EQ(ibisCandidates(""), (std::vector<std::string>{"default.ibs"}));
  testing::TempDir dir;
  testing::writeLines("a.ibs", {"[IBIS Ver] 3.2", "[Component] F", "[Pin]", "1 A M"});
  IbisPinList p;
  std::string why;
  ASSERT_TRUE(readIbisFile("a.ibs", p, why)) << why;
  EXPECT_EQ(p.component, "F");
  EXPECT_FALSE(readIbisFile("missing.ibs", p, why));
  EXPECT_NE(why.find("not found."), std::string::npos);
}

}  // namespace
}  // namespace quill
