// The simulation window and the floating-well warning under the offscreen
// platform: the Simulate command opens the window modally, it runs at once
// and draws; keys and the close button stop a run; the tabs show their
// controls; printing goes to a PDF file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "testing/DataFiles.h"
#include "core/MskFile.h"
#include "core/RuleFile.h"
#include "platform/FakeDialogs.h"
#include "platform/MemorySurface.h"
#include "platform/ui/QtSurface.h"
#include "workbench/tests/SimulationWindowFixture.h"
#include "workbench/ui/SimulationWindows.h"

using namespace quill;

namespace {

using quill::testing::dataFile;

// Adds a runner for modal commands and a shortcut to the status panels.
struct Fixture : quill::testing::SimulationWindowFixture {
  using SimulationWindowFixture::SimulationWindowFixture;
  // runs the command; while its modal window is open, check is called every
  // 10 ms until it returns true, then the window is closed
  void whileOpen(Command c, std::function<bool()> check) {
    // The timer lives in this frame while execute runs the modal loop, which is why execute comes
    // last.
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Ticks before the window shows are skipped and not counted.
      if (!form().isVisible()) return;
      // check runs on each tick; after more than 3000 ticks the EXPECT fails and the window is
      // closed anyway.
      if (check() || ++ticks > 3000) {
        EXPECT_LE(ticks, 3000) << "the window did not get where the test waits for";
        poll.stop();
        // A running simulation is stopped through btnCloseClick first, since closing during a run
        // stops it instead of closing.
        if (form().logic().running()) form().logic().btnCloseClick();
        // The click is deferred to the next turn of the event loop so it happens outside this
        // handler; the modal loop then ends and execute returns.
        QTimer::singleShot(0, [this] { form().btnClose->click(); });
      }
    });
    poll.start(10);
    f.execute(c);
  }
  std::string panel(int i) const { return status.text(i); }
};

}  // namespace

// Each case answers one ask; the last, with no button, closes the window.
TEST(TFormWell, AnswersWithTheButtonPressedAndCancelsWhenClosed) {
  TFormWell w;
  EXPECT_EQ(w.windowTitle(), "Well Polarization Warning");
  struct Case {
    QPushButton* button;
    WellAnswer answer;
    const char* caption;
  } cases[] = {{w.btnRun(), WellAnswer::Run, "Simulate as it (Risk of damage)"},
               {w.btnPolarize(), WellAnswer::Polarize, "Polarize Nwell to VDD (Safe)"},
               {w.btnCancel(), WellAnswer::Cancel, "Cancel simulation"},
               {nullptr, WellAnswer::Cancel, ""}};
  for (const Case& c : cases) {
    // Queued before ask, which does not return until answered; the lambda runs inside ask's loop
    // and presses the case's button.
    QTimer::singleShot(0, &w, [&] {
      EXPECT_TRUE(w.isVisible());
      if (c.button) c.button->click();
      else w.close();
    });
    EXPECT_EQ(w.ask(2, "Warning: 2 N-well region(s) floating"), c.answer);
    // The label keeps the warning text after the answer.
    EXPECT_EQ(w.LabelWarning()->text(), "Warning: 2 N-well region(s) floating");
    if (c.button) {
      EXPECT_EQ(c.button->text(), c.caption);
    }
  }
}

TEST(TFormSimul, TheSimulateCommandOpensTheWindowWhichRunsAndDraws) {
  Fixture x;
  QImage shot;
  std::string caption;
  x.whileOpen(Command::SimVoltageTime, [&] {
    // Nothing is captured until the status shows the end of the run.
    if (x.panel(0).find("ns simulation in ") == std::string::npos) return false;
    // The picture is grabbed while the window is still open.
    shot = x.form().DrawSimu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    caption = x.form().btnClose->text().toStdString();
    return true;
  });
  EXPECT_FALSE(x.form().isVisible());
  // The palette got "hide" then "show", in that order, around the window's time on screen.
  EXPECT_EQ(x.palette, (std::vector<std::string>{"hide", "show"}));
  EXPECT_EQ(x.form().windowTitle().toStdString(), "Analog simulation of " + x.ctx.db.fileName);
  EXPECT_EQ(caption, "Close");
  EXPECT_EQ(x.form().ComboStart->currentText(), "in");
  EXPECT_EQ(x.form().ComboEval->currentText(), "out");
  EXPECT_EQ(x.form().EditDt->text(), "1");
  EXPECT_TRUE(x.form().LabelWatts->text().startsWith("P="));
  // both traces are on the picture in their colours
  ASSERT_FALSE(shot.isNull());
  const SimulationPlot& p = x.sim.window().plot();
  // More than 100 pixels of each trace's exact colour show that each trace is drawn.
  for (const Trace& t : p.traces) {
    const QRgb c = toQRgb(p.traceColour(t));
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int xx = 0; xx < shot.width(); ++xx) n += shot.pixel(xx, y) == c;
    EXPECT_GT(n, 100) << x.ctx.db.fileName;
  }
}

TEST(TFormSimul, KeysAndTheCloseButtonStopARunningSimulation) {
  Fixture x;
  x.sim.window().ComboTimeChange(12);  // 500 ns: long enough to catch it running
  // The stage advances at most one step per tick, and each step waits for the state the previous
  // one caused.
  enum { Start, Paused, Resumed, Stopping, Done } stage = Start;
  std::string during;
  bool stillOpen = false;
  x.whileOpen(Command::SimVoltageTime, [&] {
    SimulationWindow& l = x.form().logic();
    switch (stage) {
      case Start:
        if (!l.running()) return false;
        during = x.form().btnClose->text().toStdString();
        // P pauses; the next stage waits for the status that starts with "Pause simulation at time
        // ".
        QTest::keyClick(&x.form(), Qt::Key_P);
        stage = Paused;
        return false;
      case Paused:
        if (x.panel(0).rfind("Pause simulation at time ", 0) != 0) return false;
        // A second P resumes the run.
        QTest::keyClick(&x.form(), Qt::Key_P);
        stage = Resumed;
        return false;
      case Resumed:
        x.form().close();  // refused while running: it stops the run instead
        // Read right after close, this records that the window stayed open.
        stillOpen = x.form().isVisible();
        stage = Stopping;
        return false;
      case Stopping:
        // Waits until the refused close has stopped the run.
        if (l.running()) return false;
        stage = Done;
        return true;
      case Done: break;
    }
    return true;
  });
  EXPECT_EQ(during, "Stop");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(stage, Done);
  EXPECT_EQ(x.panel(0).rfind("Simulation stopped at time ", 0), 0u) << x.panel(0);

  // the S key, in either case, stops as well
  Fixture y;
  y.sim.window().ComboTimeChange(12);
  bool sent = false;
  y.whileOpen(Command::SimVoltageTime, [&] {
    if (!sent && y.form().logic().running()) {
      QTest::keyClick(&y.form(), Qt::Key_S);
      sent = true;
    }
    // Done only once S was sent and the run has ended.
    return sent && !y.form().logic().running();
  });
  EXPECT_EQ(y.panel(0).rfind("Simulation stopped at time ", 0), 0u) << y.panel(0);
}

TEST(TFormSimul, EachTabShowsItsOwnControls) {
  Fixture x;
  struct Case {
    int tab;
    const char* group;
    const char* start;
    const char* step;
    bool stepEnabled;
  };
  TFormSimul& f = x.form();
  // Shown without a run, since selectModeFromCommand only switches the tab.
  f.show();  // no run: the tab comes from a mode command
  const Case cases[] = {
      {0, "Display", "between...", "Step(ps)", true},
      {1, "Current", "Available I", "Step(ps)", true},
      {2, "Select", "X Axis", "Precis(V)", true},
      {3, "Frequency", "Trigger", "Step(ps)", true},
      {4, "Synchro", "with input", "Step(ps)", false},
  };
  for (const Case& c : cases) {
    // Each case gives the tab and the titles, label and step state it should show.
    x.sim.window().selectModeFromCommand(c.tab);
    EXPECT_EQ(f.SimulMode->currentIndex(), c.tab);
    EXPECT_EQ(f.GroupDelay->title(), c.group);
    EXPECT_EQ(f.LabelStartAndTrig->text(), c.start);
    EXPECT_EQ(f.GroupStep->title(), c.step);
    EXPECT_EQ(f.GroupStep->isEnabled(), c.stepEnabled);
    // The current lists show on tab 1 only, the trigger and frequency controls on tab 3, the X
    // scale and slope on tab 2, the eye combo on tab 4.
    EXPECT_EQ(f.ComboListI->isHidden(), c.tab != 1);
    EXPECT_EQ(f.ComboCurrent->isHidden(), c.tab != 1);
    EXPECT_EQ(f.EditTrigger->isHidden(), c.tab != 3);
    EXPECT_EQ(f.ComboFreq->isHidden(), c.tab != 3);
    EXPECT_EQ(f.ComboXScale->isHidden(), c.tab != 2);
    EXPECT_EQ(f.ComboEye->isHidden(), c.tab != 4);
    EXPECT_EQ(f.GroupCtk->isHidden(), c.tab == 4);
    // The FFT button is hidden on tabs 2 and 4, the circuit group on tab 4 only.
    EXPECT_EQ(f.sbFft->isHidden(), c.tab == 2 || c.tab == 4);
    EXPECT_EQ(f.CheckSlope->isHidden(), c.tab != 2);
  }
  EXPECT_EQ(f.SimulMode->tabText(3), "Frequency vs.time");
  f.hide();
}

TEST(TFormSimul, PrintingGoesToThePrinterOnALightBackground) {
  Fixture x;
  QTemporaryDir dir;
  const QString pdf = dir.filePath("simulation.pdf");
  // The print dialog is replaced by a callback that points the printer at a PDF file and returns
  // true as if accepted.
  x.form().setPrintDialog([&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  });
  x.view.ToggleBackground();  // white
  x.whileOpen(Command::SimVoltageTime, [&] {
    // Print only once the run has ended and the status shows it.
    if (x.form().logic().running() || x.panel(0).find("ns simulation in ") == std::string::npos) return false;
    EXPECT_EQ(x.form().sbPrint->toolTip(), "Print the simulation");
    x.form().sbPrint->click();
    return true;
  });
  EXPECT_EQ(x.panel(0), " Simulation image sent to printer");
  // A PDF over 1000 bytes shows the image was written.
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

TEST(TFormSimul, SimulationOnTheLayoutRedrawsTheDrawingAreaAsItRuns) {
  Fixture x;
  int drawn = 0;
  // Counts the layout redraws; more than 5 happen during one run.
  x.sim.layoutDrawn = [&] { ++drawn; };
  // With no modal window, execute returns once the run has ended.
  x.f.execute(Command::SimOnLayout);
  EXPECT_GT(drawn, 5);
  EXPECT_FALSE(x.form().isVisible());  // no window of its own
  EXPECT_NE(x.panel(0).find("ns simulation in "), std::string::npos) << x.panel(0);
}

// The settle field: typed before a run, the measurements start after it
// (past the inverter's last input edge at 9.95 ns no delay starts), it
// shows in the time modes only, and a text that is no number keeps the value.
TEST(TFormSimul, TheSettleFieldStartsTheMeasurementsLater) {
  Fixture x;
  TFormSimul& f = x.form();
  EXPECT_EQ(f.EditSettle->text(), "0");
  f.EditSettle->selectAll();
  QTest::keyClicks(f.EditSettle, "9.97");
  // The typed text reaches settleText as the keys arrive, before any run.
  EXPECT_EQ(x.sim.window().settleText, "9.97");
  bool hadFall = true, hadRise = true;
  x.whileOpen(Command::SimVoltageTime, [&] {
    if (x.panel(0).find("ns simulation in ") == std::string::npos) return false;
    hadFall = x.sim.window().engine().results.hasFall;
    hadRise = x.sim.window().engine().results.hasRise;
    return true;
  });
  // The field is read in nanoseconds: 9.97 becomes 9.97e-9 s, both in the window and in the
  // engine's settings.
  EXPECT_DOUBLE_EQ(x.sim.window().settle(), 9.97e-9);
  EXPECT_DOUBLE_EQ(x.sim.window().engine().settings.settle, 9.97e-9);
  // The measurements start at 9.97 ns, after the last input edge at 9.95 ns, so no fall or rise is
  // found.
  EXPECT_FALSE(hadFall);
  EXPECT_FALSE(hadRise);
  EXPECT_EQ(f.EditSettle->text(), "9.97");
  EXPECT_FALSE(f.EditSettle->isHidden());

  f.EditSettle->selectAll();
  // "soon" is no number, so the next run keeps 9.97e-9 s and the field shows 9.97 again.
  QTest::keyClicks(f.EditSettle, "soon");
  x.whileOpen(Command::SimVoltageTime,
              [&] { return x.panel(0).find("ns simulation in ") != std::string::npos; });
  EXPECT_DOUBLE_EQ(x.sim.window().settle(), 9.97e-9);
  EXPECT_EQ(f.EditSettle->text(), "9.97");
}
