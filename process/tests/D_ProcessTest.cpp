/*
 * Drives the two- and three-dimensional process forms through Qt. It opens each form, clicks its
 * buttons and checks the cut, the status line, the box states, pixels of the rendered picture and
 * the files written from the structure page. Host counts how often the form hides and shows the
 * palette and supplies a black background, colour output and a fixed region.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "process/tests/ProcessFixture.h"
#include "process/ui/D_Process2d.h"
#include "process/ui/D_Process3d.h"

namespace quill {
namespace {

using testing::ProcessFixture;

struct Host {
  int hidden = 0, shown = 0;
  Rect region{0, 0, 20, 20};
  ProcessHost make() {
    ProcessHost h;
    h.hidePalette = [this] { ++hidden; };
    h.showPalette = [this] { ++shown; };
    h.background = [] { return rgb(0, 0, 0); };
    h.monochrome = [] { return false; };
    h.region = [this] { return region; };
    return h;
  }
};

// QImage rows count from the top. This turns a row counted from the bottom, as the section gives
// it, into an image row.
Colour imagePixel(const QImage& img, int column, int rowFromBottom) {
  const QRgb p = img.pixel(column, img.height() - 1 - rowFromBottom);
  return rgb(qRed(p), qGreen(p), qBlue(p));
}

TEST(TFormProcess2d, OpensOnTheCutNavigatesAndGivesTheBoxesBack) {
  ProcessFixture f;
  const int metal = f.box(0, 0, 20, 10, kMetal);
  const int own = f.box(30, 0, 40, 10, kMetal2);
  const int off = f.box(0, 40, 20, 50, kPoly);
  f.db.box(own).state = 3;
  Host host;
  TFormProcess2d form(f.t.ctx, host.make());
  form.resize(1000, 600);
  // The line from (40,5) to (0,5) becomes the cut -30..70, the drawn ends plus 30 lambda each way.
  form.openOn(40, 5, 0, 5);
  QApplication::processEvents();
  EXPECT_EQ(host.hidden, 1);
  EXPECT_EQ(form.cut(), (CrossSectionCut{-30, 5, 70, 5}));
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Horizontal cross-section");
  EXPECT_EQ(f.db.box(metal).state, 2);
  EXPECT_EQ(f.db.box(own).state, 2);
  EXPECT_EQ(f.db.box(off).state, 1);
  EXPECT_EQ(form.section().width(), form.paintArea()->width());
  // the metal in its colour at its height, as the paint area shows it
  const QImage img = form.picture();
  const CrossSection& cs = form.section();
  const auto& L = f.db.layers;
  EXPECT_EQ(imagePixel(img, cs.column(10), cs.row(cs.heightUnits(L[kMetal].height + L[kMetal].thickness / 2))),
            rgb(0, 0, 255));
  EXPECT_EQ(imagePixel(img, cs.column(35), cs.row(cs.heightUnits(L[kMetal2].height + L[kMetal2].thickness / 2))),
            rgb(0, 40, 255));

  QTest::mouseClick(form.sbzoomout, Qt::LeftButton);
  // Zoom out adds a fifth of the 100-lambda length, 20, at each end.
  EXPECT_EQ(form.cut(), (CrossSectionCut{-50, 5, 90, 5}));
  QTest::mouseClick(form.sbRight, Qt::LeftButton);
  // The cut is now 140 long, so Right moves it by 28.
  EXPECT_EQ(form.cut(), (CrossSectionCut{-22, 5, 118, 5}));
  QTest::mouseClick(form.sbUp, Qt::LeftButton);
  EXPECT_EQ(form.verticalShift(), -25);
  form.CheckDielectricInfos->setChecked(true);
  bool er = false;
  // Ticking the dielectric box recomputes the section, and at least one label then starts with
  // "er=".
  for (const auto& t : form.section().texts()) er = er || t.text.rfind("er=", 0) == 0;
  EXPECT_TRUE(er);
  QTest::mouseClick(form.paintArea(), Qt::LeftButton, {}, QPoint(12, 34));
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Click at location 12,34");

  QTest::mouseClick(form.sbOk, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  // OK hides the form, shows the palette once and gives the boxes their earlier states back.
  EXPECT_EQ(host.shown, 1);
  EXPECT_EQ(f.db.box(metal).state, 1);
  EXPECT_EQ(f.db.box(own).state, 3);
}

TEST(TFormProcess2d, LayerListAndTheStructurePage) {
  ProcessFixture f;
  f.box(0, 0, 20, 10, kMetal);
  testing::TempDir dir;
  f.tech.ruleFilePath = dir.file("tech.rul");
  f.db.fileName = dir.file("cell.msk");
  Host host;
  TFormProcess2d form(f.t.ctx, host.make());
  // Opened on a single point, the cut is vertical. The last argument opens the structure page, at
  // index 1.
  form.openOn(10, 5, 10, 5, true);  // a point: vertical
  EXPECT_EQ(form.Pages->currentIndex(), 1);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Vertical cross-section");
  // two metal levels: metal2 down to option, then the two oxides
  ASSERT_EQ(form.LayerGrid->rowCount(), 12);
  EXPECT_EQ(form.LayerGrid->item(0, 0)->text(), "metal2");
  EXPECT_EQ(form.LayerGrid->item(9, 0)->text(), "option");
  EXPECT_EQ(form.LayerGrid->item(10, 0)->text(), "thin oxide");
  EXPECT_EQ(form.LayerGrid->item(10, 1)->text(), "0.0200");
  // The default mesh is lambda 0.5 divided by 5, written with three decimals.
  EXPECT_EQ(form.EditMeshX->text(), "0.100");

  // The ".str" file takes the rule file's name. The ".in" and ".ini" files take the mask file's
  // name.
  QTest::mouseClick(form.sbGenerateStruct, Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::exists(dir.file("tech.str")));
  EXPECT_TRUE(form.Memo->toPlainText().startsWith("-- Dielectrics"));
  QTest::mouseClick(form.sbGenerateInFile, Qt::LeftButton);
  EXPECT_TRUE(std::filesystem::exists(dir.file("cell.in")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("cell.ini")));
  EXPECT_TRUE(form.Memo->toPlainText().contains("NCond = 1"));
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Create \"" + dir.file("cell.in") + "\" to describe this 2D structure");
  form.reject();
  EXPECT_EQ(host.shown, 1);
}

TEST(TFormProcess3d, OpensSteppingAndFollowsTheList) {
  ProcessFixture f;
  f.box(5, 5, 15, 15, kMetal);
  Host host;
  TFormProcess3d form(f.t.ctx, host.make());
  form.resize(1100, 700);
  form.Open();
  QApplication::processEvents();
  EXPECT_TRUE(form.sbAuto->isChecked());
  // Open starts automatic stepping on a 2000 ms timer.
  EXPECT_TRUE(form.Timer.isActive());
  EXPECT_EQ(form.Timer.interval(), 2000);
  EXPECT_EQ(host.hidden, 1);
  EXPECT_EQ(form.grid().sizeText(), "4x4");
  EXPECT_EQ(form.ListSteps->count(), static_cast<int>(form.steps().size()));
  EXPECT_EQ(form.ListSteps->currentRow(), 0);

  form.TimerTick();
  EXPECT_EQ(form.ListSteps->currentRow(), 1);
  // One tick moves the list to its second row. That row holds process step 3.
  EXPECT_EQ(form.currentStep(), 3);
  EXPECT_EQ(f.t.status.text(StatusMessage::Main), "Process step 03 N- diffusion");
  while (form.currentStep() < 18) form.TimerTick();
  EXPECT_EQ(form.currentStep(), 18);
  const QImage img = form.picture();
  const ProcessPixel p = processPixel(form.grid(), img.width(), img.height(), f.tech, 10, 5,
                                      f.db.layers[kMetal].height + f.db.layers[kMetal].thickness / 2);
  // The sample point is found with processPixel at x 10, y 5 and the metal's middle height.
  EXPECT_EQ(imagePixel(img, p.column, p.row), rgb(158, 158, 174));
  form.CheckWhite->setChecked(false);
  // With the white background off, the corner pixel takes the host's black.
  EXPECT_EQ(imagePixel(form.picture(), 3, 3), rgb(0, 0, 0));

  // Clicking the checked auto button releases it and stops the timer.
  QTest::mouseClick(form.sbAuto, Qt::LeftButton);  // up: the stepping stops
  EXPECT_FALSE(form.Timer.isActive());
  QTest::mouseClick(form.sbOk, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(host.shown, 1);
}

}  // namespace
}  // namespace quill
