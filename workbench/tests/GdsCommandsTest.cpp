// GDSII from the File menu, headless: Convert Into writes what gds-out
// writes, Open of a ".gds" file reads it back into a cleared layout and says
// what it could not place.
#include <gtest/gtest.h>

#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "exchange/Gds.h"
#include "platform/MemorySurface.h"
#include "testing/DataFiles.h"
#include "testing/TestFiles.h"
#include "workbench/EditorModel.h"

using namespace quill;

namespace {
struct NoHelp : HelpOpener {
  bool open(const std::string&) override { return false; }
};

struct Fixture {
  quill::testing::TestContext t;
  quill::testing::TempDir dir;
  MemorySurface surface{400, 300};
  FrameWindow window;
  NoHelp help;
  EditorModel model{t.ctx, &surface, window, help};
  FrameController& f = model.frame();
};
}  // namespace

TEST(GdsCommands, ConvertIntoThenOpenGivesTheLayoutBack) {
  Fixture x;
  using quill::testing::dataFile;
  ASSERT_TRUE(loadRuleFile(x.t.ctx.tech, x.t.ctx.db.layers, dataFile("default.rul"), x.t.status, x.t.debug));
  ASSERT_TRUE(openLayout(x.t.ctx, dataFile("inverter.msk")).opened);
  const int boxes = x.t.ctx.db.boxCount();
  x.t.dialogs.files.push_back(x.dir.file("inv.gds"));
  x.f.execute(Command::ConvertGds);
  EXPECT_NE(x.t.status.text(StatusMessage::Main).find("22 boxes"), std::string::npos) << x.t.status.text(StatusMessage::Main);

  x.t.dialogs.defaultAnswer = ConfirmResult::No;  // do not save the inverter
  x.t.dialogs.files.push_back(x.dir.file("inv.gds"));
  x.f.execute(Command::Open);
  EXPECT_EQ(x.t.ctx.db.boxCount(), boxes);
  EXPECT_EQ(x.t.ctx.db.labelCount(), 4);
  EXPECT_FALSE(x.t.ctx.db.fileNamed);  // the first save asks where
  EXPECT_TRUE(x.t.dialogs.messages.empty());

  // a file that is not a stream: said, and the layout stays empty
  quill::testing::writeBytes(x.dir.file("bad.gds"), "no stream here");
  x.t.dialogs.files.push_back(x.dir.file("bad.gds"));
  x.f.execute(Command::ImportGds);
  EXPECT_EQ(x.t.ctx.db.boxCount(), 0);
  ASSERT_FALSE(x.t.dialogs.messages.empty());
  EXPECT_NE(x.t.dialogs.messages.back().line2.find("not a GDSII"), std::string::npos);
}
