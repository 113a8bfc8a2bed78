// The editor's model: features are kept in order and taken down in the
// reverse order, a feature of its own registers a state and a command and
// both go with it.
#include <gtest/gtest.h>

#include "testing/TestFiles.h"
#include "platform/MemorySurface.h"
#include "workbench/EditorModel.h"

using namespace quill;

namespace {
struct NoHelp : HelpOpener {
  bool open(const std::string&) override { return false; }
};

// A feature with a state and a command of its own, as a new tool brings them.
struct Marker : StateHandler {
  FrameController& f;
  std::vector<std::string>& log;
  std::string name;
  Command command = Command::None;
  std::vector<Rect> marked;
  Marker(FrameController& frame, std::vector<std::string>& l, std::string n, int mode)
      : f(frame), log(l), name(std::move(n)) {
    ModeRow row;
    row.mode = mode;
    row.name = "Mark";
    row.prompt = "Drag over the area to mark...";
    row.gesture = Gesture::Drag;
    row.rubber = RubberKind::Rect;
    row.backToBox = true;
    f.registerMode(row, this);
    command = f.addCommand({Command::None, "&Analysis", "", "Mark area", "", "mnuMark", false, false},
                           [this, mode] { f.setMode(mode); });
  }
  ~Marker() override {
    f.registerHandler(60, nullptr);
    f.registerCommand(command, nullptr);
    log.push_back(name);
  }
  void release(FrameController&, LambdaPoint a, LambdaPoint b) override { marked.push_back({a.x, a.y, b.x, b.y}); }
};
}  // namespace

TEST(EditorModel, FeaturesRegisterThemselvesAndGoInReverseOrder) {
  quill::testing::TestContext t;
  MemorySurface surface{200, 100};
  FrameWindow window;
  NoHelp help;
  std::vector<std::string> log;
  {
    EditorModel model(t.ctx, &surface, window, help);
    FrameController& f = model.frame();
    // the features without windows are there from the start
    for (Command c : {Command::Drc, Command::CleanLayout, Command::ExtractCircuit, Command::Cut, Command::Undo,
                      Command::GenContacts})
      EXPECT_TRUE(f.menuEntry(c)) << static_cast<int>(c);
    EXPECT_TRUE(f.enabled(Command::Drc));
    EXPECT_TRUE(f.enabled(Command::Cut));

    Marker& first = model.add<Marker>(f, log, "first", 60);
    model.add<Marker>(f, log, "second", 61);
    EXPECT_EQ(model.find<Marker>(), &first);
    ASSERT_TRUE(f.enabled(first.command));
    f.execute(first.command);
    EXPECT_EQ(f.mode(), 60);
    EXPECT_EQ(t.status.text(StatusMessage::Main), "Drag over the area to mark...");
    f.mouseDown({0, 0}, FrameController::Button::Left);
    f.mouseMove({100, 50});
    f.mouseUp({100, 50}, FrameController::Button::Left);
    EXPECT_EQ(first.marked.size(), 1u);
    EXPECT_EQ(f.mode(), kModeBox);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
}
