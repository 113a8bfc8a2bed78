// The process views in the main window under the offscreen platform: the
// 3D window from its tool button, the cross-section from Analysis/Generate
// 2D structure, from state 33's line and from the pop-up's point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "testing/DataFiles.h"
#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "process/ui/D_Process2d.h"
#include "process/ui/D_Process3d.h"
#include "workbench/tests/MainWindowFixture.h"
#include "workbench/ui/Frame.h"

using namespace quill;

namespace {

using quill::testing::dataFile;

struct Window : quill::testing::MainWindowFixture {
  template <class T>
  T* form(const char* name) {
    return frame.findChild<T*>(QString::fromLatin1(name));
  }
};

// What the modal cross-section shows, read while it is open, then closed.
struct SectionSeen {
  bool open = false;
  CrossSectionCut cut;
  int page = -1;
  int dimmed = 0;
  std::string status;
};

// reads and closes the window once it waits modally
void closeWhenShown(Window& w, SectionSeen& seen) {
  auto* t = new QTimer(&w.frame);
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, &w.frame, [&w, &seen, t] {
    auto* f = w.form<TFormProcess2d>("FormProcess2d");
    if (!f || QApplication::activeModalWidget() != f) return;
    t->stop();
    t->deleteLater();
    seen.open = true;
    seen.cut = f->cut();
    seen.page = f->Pages->currentIndex();
    for (int i = 1; i <= w.ctx.db.boxCount(); ++i) seen.dimmed += w.ctx.db.box(i).state == 2;
    seen.status = w.frame.status().text(StatusMessage::Main);
    QTest::mouseClick(f->sbOk, Qt::LeftButton);
  });
  t->start();
}

}  // namespace

TEST(ProcessViews, ThreeDWindowFromItsToolButton) {
  Window w;
  QAction* a = w.frame.action(QStringLiteral("sbFactory"));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isEnabled());
  a->trigger();
  QCoreApplication::processEvents();
  auto* f = w.form<TFormProcess3d>("FormProcess3d");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Process View in 3D"));
  EXPECT_TRUE(f->Timer.isActive());
  EXPECT_EQ(f->grid().region, w.frame.view().viewWindow());
  f->TimerTick();
  EXPECT_EQ(w.frame.status().text(StatusMessage::Main), "Process step 03 N- diffusion");
  QTest::mouseClick(f->sbOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  EXPECT_FALSE(f->Timer.isActive());
}

TEST(ProcessViews, CrossSectionFromTheMenuTheLineAndThePopUp) {
  Window w;
  // Analysis/Generate 2D structure: 50 lambda from the layout's left, on the structure page
  SectionSeen menu;
  closeWhenShown(w, menu);
  w.f().execute(Command::Generate2D);
  EXPECT_TRUE(menu.open);
  w.ctx.db.computeBoundingBox();
  const Rect bb = w.ctx.db.boundingBox();
  const std::int32_t yc = (bb.y1 + bb.y2) / 2;
  EXPECT_EQ(menu.cut, (CrossSectionCut{bb.x1 - 30, yc, bb.x1 + 80, yc}));
  EXPECT_EQ(menu.page, 1);
  EXPECT_GT(menu.dimmed, 0);
  EXPECT_EQ(menu.status, "Horizontal cross-section");
  for (int i = 1; i <= w.ctx.db.boxCount(); ++i) EXPECT_EQ(w.ctx.db.box(i).state, 1) << i;
  EXPECT_EQ(w.f().mode(), kModeBox);

  // state 33: the line dragged gives the cut
  w.f().execute(Command::CrossSection2D);
  EXPECT_EQ(w.f().mode(), kModeCrossSection);
  StateHandler* h = w.f().handler(kModeCrossSection);
  ASSERT_NE(h, nullptr);
  SectionSeen line;
  closeWhenShown(w, line);
  h->release(w.f(), {0, 14}, {22, 14});
  EXPECT_TRUE(line.open);
  EXPECT_EQ(line.cut, (CrossSectionCut{-30, 14, 52, 14}));
  EXPECT_EQ(line.page, 1);  // the page last shown stays
  EXPECT_EQ(w.f().mode(), kModeBox);

  // the pop-up's point: vertical, 30 lambda each way
  ASSERT_EQ(w.f().popupActions.count(PopupItem::CrossSection), 1u);
  SectionSeen point;
  closeWhenShown(w, point);
  w.f().popupActions[PopupItem::CrossSection]({11, 20});
  EXPECT_TRUE(point.open);
  EXPECT_EQ(point.cut, (CrossSectionCut{11, -10, 11, 50}));
  EXPECT_EQ(point.status, "Vertical cross-section");
}
