// The MOS viewer in the main window under the offscreen platform: state 21
// names the device under the cursor and opens the viewer on it, the pop-up's
// "MOS properties" does the same, and the simulation on the layout brings
// the small form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "sim/ui/D_ViewMos.h"
#include "testing/DataFiles.h"
#include "workbench/tests/MainWindowFixture.h"
#include "workbench/ui/Frame.h"
#include "workbench/ui/SimulationWindows.h"

using namespace quill;

namespace {

using quill::testing::dataFile;

struct Window : quill::testing::MainWindowFixture {
  TFormViewMos* viewer() { return frame.findChild<TFormViewMos*>(QStringLiteral("FormViewMos")); }
};

}  // namespace

TEST(MosViewerWindow, StateTwentyOneAndThePopUpOpenTheViewerOnTheDevice) {
  Window w;
  w.f().execute(Command::MosCharacteristics);
  EXPECT_EQ(w.f().mode(), kModeViewMos);
  EXPECT_EQ(w.frame.status().text(StatusMessage::Main),
            "Click the desired MOS channel (crossing between poly and diffusion)...");
  const ExtractedCircuit& c = w.frame.model()->circuit();
  ASSERT_EQ(c.deviceCount(Polarity::N), 1);
  ASSERT_EQ(c.deviceCount(Polarity::P), 1);
  auto centre = [&](Polarity p) {
    const LayoutBox& b = w.ctx.db.box(c.table(p)[1].gateBox);
    return LambdaPoint{(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2};
  };
  StateHandler* h = w.f().handler(kModeViewMos);
  ASSERT_NE(h, nullptr);
  h->hover(w.f(), centre(Polarity::N));
  const MosDevice& n = c.table(Polarity::N)[1];
  EXPECT_EQ(w.frame.status().text(StatusMessage::Main), mosHoverText(Polarity::N, n, w.ctx.tech.lambda));
  EXPECT_EQ(w.frame.status().text(StatusMessage::Main).rfind("n-channel MOS  W=", 0), 0u);

  EXPECT_TRUE(h->press(w.f(), centre(Polarity::P)));
  TFormViewMos* v = w.viewer();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->viewer().polarity, Polarity::P);
  EXPECT_EQ(v->viewer().device, 1);
  EXPECT_EQ(v->viewer().wLambda, c.table(Polarity::P)[1].width);
  EXPECT_FALSE(v->family().curves.empty());
  // choosing the other device in the list makes it stand out in the layout
  ASSERT_EQ(v->ComboSize->count(), 2);
  v->ComboSizeChange(0);
  EXPECT_EQ(v->viewer().polarity, Polarity::N);
  const int gate = c.table(Polarity::N)[1].gateBox;
  EXPECT_EQ(w.ctx.db.box(gate).state, 1);
  EXPECT_EQ(w.ctx.db.box(c.table(Polarity::P)[1].gateBox).state, 2);
  QTest::mouseClick(v->btnOK, Qt::LeftButton);
  EXPECT_FALSE(v->isVisible());
  EXPECT_EQ(w.f().mode(), kModeBox);
  for (int i = 1; i <= w.ctx.db.boxCount(); ++i) EXPECT_EQ(w.ctx.db.box(i).state, 1) << i;

  ASSERT_EQ(w.f().popupActions.count(PopupItem::MosProperties), 1u);
  w.f().popupActions[PopupItem::MosProperties](centre(Polarity::N));
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->viewer().polarity, Polarity::N);
  EXPECT_FALSE(v->smallForm());
}

TEST(MosViewerWindow, SimulationOnTheLayoutShowsTheSmallForm) {
  Window w;
  w.f().execute(Command::SimOnLayout);
  TFormViewMos* v = w.viewer();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->isVisible());
  EXPECT_TRUE(v->smallForm());
  EXPECT_TRUE(v->btnStartSimu->isVisible());
  // the run's last voltages give the selected device's operating point
  EXPECT_TRUE(v->LabelRunIds->text().startsWith("ids=")) << v->LabelRunIds->text().toStdString();
  // "View Ids on layout" reaches the run, which then writes the currents at the gates
  ASSERT_TRUE(v->CheckViewIds->isVisible());
  v->CheckViewIds->setChecked(true);
  FrameSimulation* sim = w.frame.model()->find<FrameSimulation>();
  ASSERT_NE(sim, nullptr);
  EXPECT_TRUE(sim->onLayout().viewIds);
  QTest::mouseClick(v->btnStartSimu, Qt::LeftButton);
  EXPECT_TRUE(v->LabelRunIds->text().startsWith("ids="));
  // the run has ended: Stop Simu closes the viewer
  QTest::mouseClick(v->btnStopSimu, Qt::LeftButton);
  EXPECT_FALSE(v->isVisible());
}
