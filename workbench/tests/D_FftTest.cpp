// The spectrum window from the simulation window's "FFT" button: it shows
// the evaluation node's samples of the run and their spectrum.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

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

using Fixture = quill::testing::SimulationWindowFixture;

}  // namespace

// The simulate command opens its window modally, so execute does not return until the window
// closes; the poll timer does all the checking from inside that modal loop.
TEST(TFormFFT, TheFftButtonShowsTheSpectrumOfTheEvaluationNode) {
  Fixture x;
  bool done = false;
  int count = 0, rows = 0, timeRows = 0, ink = 0;
  std::string title, signal, node;
  QTimer poll;
  int ticks = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!x.form().isVisible() || done) return;
    // The status text with "ns simulation in " marks a finished run; after more than 3000 ticks of
    // 10 ms the handler stops looking.
    if (x.status.text(0).find("ns simulation in ") == std::string::npos) {
      if (++ticks > 3000) done = true;
      return;
    }
    done = true;
    x.form().sbFft->click();
    TFormFFT* w = x.form().fftWindow();
    count = w->store().count();
    title = w->windowTitle().toStdString();
    signal = w->Status0->text().toStdString();
    node = w->ComboEval->currentText().toStdString();
    rows = w->StringFFT->rowCount();
    timeRows = w->StringTime->rowCount();
    // Conversion to RGB32 makes pixel() comparable with qRgb; the count is of pure black pixels on
    // the spectrum's surface.
    const QImage img = w->PaintFFT->surface().image().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int xx = 0; xx < img.width(); ++xx) ink += img.pixel(xx, y) == qRgb(0, 0, 0);
    w->close();
    // The simulation window is closed on a later turn of the event loop, after this handler
    // returns, which ends the modal loop that execute is waiting in.
    QTimer::singleShot(0, [&x] { x.form().btnClose->click(); });
  });
  poll.start(10);
  x.f.execute(Command::SimVoltageTime);
  ASSERT_TRUE(done);
  EXPECT_GT(count, 100);
  EXPECT_LE(count, 4096);
  EXPECT_EQ(timeRows, count);
  EXPECT_EQ(title, "Fast Fourier Transform of out");
  EXPECT_EQ(signal, "Selected signal:out");
  EXPECT_EQ(node, "out");
  // The spectrum table always has 512 rows here, whatever the sample count.
  EXPECT_EQ(rows, 512);
  EXPECT_GT(ink, 200);  // the spectrum's line and the texts
}
