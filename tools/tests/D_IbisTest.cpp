// The IBIS import window, offscreen: which file it loads, its text, the
// component and the pin table, and the names other windows take from it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include "testing/TestFiles.h"
#include "tools/ui/D_Ibis.h"

using namespace quill;

namespace {

// In this file the [Comment Char] and [Pin Mapping] keywords must not be read as [Component] or
// [Pin]. Row 2 has words past its model, and a comment line sits among the rows.
const std::vector<std::string> kChip = {
    "[IBIS Ver]   3.2",
    "[Comment Char] |_char",
    "[Component]  Q8",
    "| pin  signal  model",
    "[Pin]  signal_name  model_name  R_pin",
    "1  VDD   POWER",
    "2  A0    in_buf  0.1 (ohm)",
    "| a remark",
    "3  Y     out_buf",
    "[Pin Mapping] pulldown_ref",
    "1  GNDBUS  NC",
};

}  // namespace

TEST(TFormIbis, LoadsTheNetlistsOwnFileThenDefaultAndSaysWhatWasMissing) {
  quill::testing::TempDir dir;
  TFormIbis w;
  EXPECT_EQ(w.windowTitle(), "Import Ibis ");
  EXPECT_EQ(w.StringIO->horizontalHeaderItem(0)->text(), QString::fromUtf8("N\u00b0"));
  EXPECT_EQ(w.StringIO->horizontalHeaderItem(1)->text(), "Name");

  // nothing there: two lines, no pins
  w.UpdateOptions("chip.v");
  // With neither candidate present, the component keeps its default "unknown" and both misses are
  // reported.
  EXPECT_EQ(w.pinCount(), 0u);
  EXPECT_EQ(w.EditComponent->text(), "unknown");
  EXPECT_TRUE(w.RichEditIbis->toPlainText().contains("\"chip.IBS\" not found.")) << w.RichEditIbis->toPlainText().toStdString();
  EXPECT_TRUE(w.RichEditIbis->toPlainText().contains("\"default.ibs\" not found."));
  EXPECT_EQ(w.LabelPinNumber->text(), "Pin number: 0");

  // With only default.ibs present, it is loaded and the title names it.
  quill::testing::writeLines("default.ibs", {"[IBIS Ver] 3.2", "[Component] Other", "[Pin]", "7 Z model"});
  w.UpdateOptions("chip.v");
  EXPECT_EQ(w.fileName(), "default.ibs");
  EXPECT_EQ(w.windowTitle(), "Import ibis file \"default.ibs\"");
  EXPECT_EQ(w.pinNames(), std::vector<std::string>{"Z"});

  // the netlist's own file comes first
  quill::testing::writeLines("chip.IBS", kChip);
  // Once chip.IBS exists it is taken before default.ibs, since the candidates are tried in order.
  w.UpdateOptions("chip.v");
  EXPECT_EQ(w.fileName(), "chip.IBS");
  EXPECT_EQ(w.EditComponent->text(), "Q8");
  EXPECT_TRUE(w.RichEditIbis->toPlainText().startsWith("[IBIS Ver]"));
  // Three rows: the [Pin Mapping] row is not added, and row 2 keeps in_buf as its model despite
  // the words that follow it.
  ASSERT_EQ(w.StringIO->rowCount(), 3);
  EXPECT_EQ(w.StringIO->item(1, 0)->text(), "2");
  EXPECT_EQ(w.StringIO->item(1, 1)->text(), "A0");
  EXPECT_EQ(w.StringIO->item(1, 2)->text(), "in_buf");
  EXPECT_EQ(w.LabelPinNumber->text(), "Pin number: 3");
  // the pin names, not the later mapping's bus names
  EXPECT_EQ(w.pinNames(), (std::vector<std::string>{"VDD", "A0", "Y"}));
}

TEST(TFormIbis, ChoosePinsShowsTheWindowModallyAndCloseReturns) {
  quill::testing::TempDir dir;
  quill::testing::writeLines("default.ibs", kChip);
  TFormIbis w;
  // The zero-delay timer runs once choosePins has shown the window modally; it checks the window
  // and closes it, and that is what lets choosePins return its names.
  QTimer::singleShot(0, &w, [&w] {
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isModal());
    w.sbClose->click();
  });
  EXPECT_EQ(w.choosePins(), (std::vector<std::string>{"VDD", "A0", "Y"}));
  EXPECT_FALSE(w.isVisible());
}
