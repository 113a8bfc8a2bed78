// The Design Rules window shows the records as they are when it opens.
#include <gtest/gtest.h>

#include <QTest>

#include "core/RulesGrid.h"
#include "core/ui/D_Rules.h"

using namespace quill;

namespace {
// Returns a marker string when the cell holds no item, so a missing cell fails the comparison with
// a readable value.
QString cell(const TFormRules& w, int r, int c) {
  const QTableWidgetItem* it = w.StringRules->item(r, c);
  return it ? it->text() : QStringLiteral("<none>");
}
}  // namespace

// Opens the same window object twice. After the technology records change while the window is
// hidden, the second opening must show the new name, row count and metal layers, so the grid is
// refilled on each show.
TEST(TFormRules, ShowsTheTechnologyEachTimeItOpens) {
  TechnologyRules tech;
  LayerTable layers;
  tech.technologyName = "cmos 0.25\xB5m";  // CP1252 micro sign
  tech.ruleFilePath = "cmos025.rul";
  tech.ruleRef(R501) = 3;
  TFormRules w(tech, layers);
  w.show();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Design rules for cmos 0.25\u00B5m"));
  EXPECT_EQ(w.LabelTechno->text(), QString::fromUtf8("Techno: cmos 0.25\u00B5m loaded from file \"cmos025.rul\""));
  EXPECT_EQ(w.GroupRules->title(), QStringLiteral("Design rules and electrical parameters"));
  EXPECT_EQ(w.StringRules->columnCount(), 12);
  // Two header rows for names and units sit above one row for each layer.
  EXPECT_EQ(w.StringRules->rowCount(), 2 + 12);
  EXPECT_EQ(cell(w, 0, 4), QStringLiteral("Surf capa"));
  EXPECT_EQ(cell(w, 1, 4), QString::fromUtf8("af/\u00B5m2"));
  EXPECT_EQ(cell(w, 2, 0), QStringLiteral("nitride"));
  EXPECT_EQ(cell(w, 3, 0), QStringLiteral("passiv"));
  EXPECT_EQ(cell(w, 4, 0), QStringLiteral("metal2"));
  EXPECT_EQ(cell(w, 6, 0), QStringLiteral("metal"));
  EXPECT_EQ(cell(w, 6, 1), QStringLiteral("3"));
  EXPECT_EQ(cell(w, 13, 0), QStringLiteral("oxyde"));
  // read-only
  EXPECT_EQ(w.StringRules->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(w.StringRules->item(6, 1)->flags() & Qt::ItemIsEditable);

  // OK only hides the window, and the same object is shown again below.
  QTest::mouseClick(w.sbOk, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());

  // a new technology read while it was closed shows on the next opening
  tech.technologyName = "cmos6m";
  tech.metalLevels = 6;
  tech.ruleRef(RF01) = 8;
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Design rules for cmos6m"));
  // With six metal levels the grid grows from 12 to 20 layer rows. metal6 takes row 4, and oxyde
  // stays the last row.
  EXPECT_EQ(w.StringRules->rowCount(), 2 + 20);
  EXPECT_EQ(cell(w, 4, 0), QStringLiteral("metal6"));
  EXPECT_EQ(cell(w, 4, 1), QStringLiteral("8"));
  EXPECT_EQ(cell(w, 21, 0), QStringLiteral("oxyde"));
}

// ShowRule takes the code in the bracketed form the checker prints. It shows the window on the
// codes tab and selects that code's row; text naming no known code returns false and leaves
// nothing selected.
TEST(TFormRules, OpensOnTheRuleTheCheckerNamed) {
  TechnologyRules tech;
  LayerTable layers;
  tech.ruleRef(R307) = 3;
  TFormRules w(tech, layers);
  EXPECT_TRUE(w.ShowRule("(r307)"));
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.TabRules->currentWidget(), w.TabCodes);
  const QList<QTableWidgetItem*> sel = w.StringCodes->selectedItems();
  // The three selected cells are the code, its value and its description, all on one row.
  ASSERT_EQ(sel.size(), 3);
  EXPECT_EQ(w.StringCodes->item(sel[0]->row(), 0)->text(), QStringLiteral("r307"));
  EXPECT_EQ(w.StringCodes->item(sel[0]->row(), 1)->text(), QStringLiteral("3"));
  EXPECT_TRUE(w.StringCodes->item(sel[0]->row(), 2)->text().contains(QStringLiteral("beyond each side")));
  // every code of the list has a row, and an unknown code selects nothing
  EXPECT_EQ(w.StringCodes->rowCount(), static_cast<int>(ruleCodeCatalogue().size()));
  EXPECT_FALSE(w.ShowRule("angle"));
  EXPECT_TRUE(w.StringCodes->selectedItems().isEmpty());
}
