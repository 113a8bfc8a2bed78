// The main window over a bundled layout under the offscreen platform, bound
// to a context with recording dialogs: what the window tests of the
// workbench's features start from.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <string>

#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "testing/DataFiles.h"
#include "workbench/ui/Frame.h"

namespace quill::testing {

struct MainWindowFixture {
  Tmdiframe frame;
  FakeDialogs dialogs;
  DebugLog debug;
  FakeClock clock;
  FakeRandom random;
  AppContext ctx{Services{frame.status(), dialogs, debug, clock, random}};

  explicit MainWindowFixture(const std::string& layout = "inverter.msk") {
    frame.bind(ctx);
    frame.resize(900, 700);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    loadRuleFile(ctx.tech, ctx.db.layers, dataFile("default.rul"), frame.status(), debug);
    EXPECT_TRUE(frame.controller().openLayoutFile(dataFile(layout)));
    frame.createToolWindows();
    QCoreApplication::processEvents();
  }
  ~MainWindowFixture() { frame.unbind(); }
  MainWindowFixture(const MainWindowFixture&) = delete;
  MainWindowFixture& operator=(const MainWindowFixture&) = delete;
  FrameController& f() { return frame.controller(); }
};

}  // namespace quill::testing
