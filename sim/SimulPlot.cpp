/*
 * Turns simulation values into pixels and draws the simulation plot. The free functions build the
 * time-scale list, the X-scale choices, axis ticks, trace order and palette colours. PlotGeometry
 * maps time, voltage, current, frequency and the static-mode input voltage to pixel rows and
 * columns for each plot mode, and maps them back. SimulationPlot uses that mapping in a fixed
 * order: drawFrame clears the surface and draws the axes; beginRun stores the run's start time and
 * the curves' starting points; plotted, dcPoint and the delay and frequency handlers then add to
 * the picture while the engine runs; endRun writes the final labels. All text goes through text(),
 * which keeps every placed label in labels_ and moves or drops a new one so that none overlap;
 * drawFrame empties that list.
 */
#include "sim/SimulPlot.h"

#include <algorithm>
#include <cmath>

#include "core/Text.h"
#include "models/Stimulus.h"

namespace quill {

namespace {

constexpr Colour kGridColour = rgb(128, 128, 128);
constexpr int kTextPoints = 8;

// a pixel coordinate from a double, kept far from the int limits so that
// no line becomes endless
int pixel(double v) {
  // NaN or infinity becomes column or row 0 instead of an undefined conversion, and clamping to
  // ±1e6 keeps lround well inside int.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6)));
}

// Kinds 3 and 4 count as not driven; assignTraces lists them after the driven nodes.
bool driven(const CircuitNode& n) { return n.kind != 3 && n.kind != 4; }

}  // namespace

// ------------------------------------------------------------- scales

int timeEntryFor(double& length) {
  // A zero, negative or NaN length is replaced through the reference by the first scale value, and
  // entry 0 is returned.
  if (!(length > 0)) {
    length = kTimeScale[0].value;
    return 0;
  }
  // Takes the first entry the length does not exceed by more than 2%. The last entry is not tested
  // here because the fallback below covers it.
  for (int i = 0; i + 1 < static_cast<int>(kTimeScale.size()); ++i)
    if (length <= kTimeScale[static_cast<std::size_t>(i)].value * 1.02) return i;
  // Longer than every entry: the length itself is cut down to the last scale value.
  length = kTimeScale.back().value;
  return static_cast<int>(kTimeScale.size()) - 1;
}

double lengthCovering(double length, double need) {
  // Also returns the length unchanged when need is NaN, since the comparison is then false.
  if (!(need > length)) return length;
  // The first listed length strictly above need. For example, need 6e-8 gives 1e-7, and any need
  // of 5e-7 or more still gives 5e-7.
  for (double v : {2e-8, 5e-8, 1e-7, 2e-7, 5e-7})
    if (v > need) return v;
  return 5e-7;
}

// "6 ns", "2.5 ns", "750 ps": at most three significant digits, no trailing zeros
static std::string lengthText(double length) {
  // Lengths from 1 ns up are written in ns, shorter ones in ps.
  const bool ns = length >= 1e-9;
  double v = length * (ns ? 1e9 : 1e12);
  // Fewer decimals as the value grows: 2.5e-9 s gives 2.5 with two decimals, trimmed below to "2.5
  // ns"; 7.5e-10 s gives 750 with none, "750 ps".
  std::string t = F(v, 1, v >= 100 ? 0 : v >= 10 ? 1 : 2);
  // Zeros are trimmed only after a decimal point, so "100" keeps its zeros.
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  return t + (ns ? " ns" : " ps");
}

// Lists every kTimeScale entry in order. A length that matches no entry is inserted before the
// first larger entry, and selected points at the matching or inserted text.
TimeList timeListFor(double length) {
  TimeList list;
  bool placed = false;
  for (const ScaleEntry& e : kTimeScale) {
    // A match allows 0.1% relative difference, so a computed length still finds its entry.
    const bool same = std::abs(length - e.value) <= e.value * 1e-3;
    if (!placed && (same || length < e.value)) {
      list.selected = static_cast<int>(list.texts.size());
      placed = true;
      // A non-positive length is not inserted; it is below the first entry, so selected falls on
      // entry 0.
      if (!same && length > 0) {
        list.texts.push_back(lengthText(length));
        list.values.push_back(length);
      }
    }
    list.texts.push_back(e.text);
    list.values.push_back(e.value);
  }
  // Longer than every entry: nothing is inserted and the last entry is selected.
  if (!placed) list.selected = static_cast<int>(list.texts.size()) - 1;
  return list;
}

// Seven texts, in the order of xScaleRange's entries 0..6. The last three centre on vmax/2 with
// half-widths 0.1, 0.025 and 0.005; for vmax 5 the first of them spans 2.40..2.60.
std::vector<std::string> xScaleTexts(double vmax) {
  std::vector<std::string> t{"0..vdd", "0..vddhv", "1..2", "2..3"};
  const double mid = vmax / 2;
  for (double d : {0.1, 0.025, 0.005}) t.push_back(F(mid - d, 1, 2) + ".." + F(mid + d, 1, 2));
  return t;
}

VoltRange xScaleRange(int entry, double vdd, double vddHigh, double vmax) {
  const double mid = vmax / 2;
  switch (entry) {
    case 1: return {0, vddHigh};
    case 2: return {1, 2};
    case 3: return {2, 3};
    // the range is the one the entry's text shows
    case 4: return {mid - 0.1, mid + 0.1};
    case 5: return {mid - 0.025, mid + 0.025};
    case 6: return {mid - 0.005, mid + 0.005};
    // Entry 0 and any entry outside 1..6 give the full 0..VDD range.
    default: return {0, vdd};
  }
}

double plotVoltageMax(const ExtractedCircuit& c, double vdd) {
  double v = vdd;
  // Starts at node 2, so nodes 0 and 1 never raise the maximum above vdd.
  for (int i = 2; i <= c.highestNode(); ++i) v = std::max(v, levelToVolts(c.nodes[static_cast<std::size_t>(i)].levelHigh, vdd));
  return v;
}

double axisLow(double vmax, double zoom) {
  // A sixth of the zoomed range below zero, rounded outward to the first listed value at or below
  // it. For vmax 5 and zoom 1, v = -0.833 and the result is -1.0; anything below -5 gives -10.
  const double v = -vmax * zoom / 6;
  for (double c : {-0.1, -0.2, -0.5, -1.0, -2.0, -5.0})
    if (c <= v) return c;
  return -10;
}

AxisTicks axisTicks(double low, double high, double pixelsPerUnit, double minGap) {
  AxisTicks t;
  // Returns no ticks for an empty, reversed or non-finite range or a non-positive scale.
  if (!(high > low) || !(pixelsPerUnit > 0) || !std::isfinite(low) || !std::isfinite(high)) return t;
  // The smallest tick spacing in value units; the gap is at least one pixel.
  const double least = std::max(minGap, 1.0) / pixelsPerUnit;
  // Starts from the power of ten at or below that spacing and takes the first multiple that
  // reaches it. For least = 0.3: 0.1, then 0.2 and 0.25 are too small, so the step is 0.5.
  double step = std::pow(10.0, std::floor(std::log10(least)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (step * m >= least * (1 - 1e-9)) {
      step *= m;
      break;
    }
  t.step = step;
  // The first and last multiples of step inside [low, high]; the 1e-9 slack keeps an end that is
  // itself a multiple.
  const long first = std::lround(std::ceil(low / step - 1e-9)), last = std::lround(std::floor(high / step + 1e-9));
  // At most 1000 ticks, whatever the range.
  for (long i = first; i <= last && t.values.size() < 1000; ++i) t.values.push_back(static_cast<double>(i) * step);
  return t;
}

namespace {
// the decimals a multiple of step needs
int decimalsOf(double step) {
  // The fewest decimals, 0 to 3, that show step * 10^d as a whole number within a relative 1e-6;
  // for example 0.25 needs 2. Steps needing more get 4.
  for (int d = 0; d < 4; ++d) {
    const double k = step * std::pow(10.0, d);
    if (std::fabs(k - std::round(k)) < 1e-6 * std::max(1.0, k)) return d;
  }
  return 4;
}
}  // namespace

// ------------------------------------------------------------- traces

std::string traceSortKey(std::string_view name) {
  // Ignores case, and a leading '~' moves to the end, so "~clk" sorts as "CLK~" among the names
  // that begin with CLK instead of after all of them.
  std::string k = toUpperAscii(name);
  if (!k.empty() && k[0] == '~') k = k.substr(1) + "~";
  return k;
}

// Only nodes from 2 up with visible == 2 get a trace. Driven nodes come first, then free ones,
// each group ordered by traceSortKey. The stable sort keeps node order for equal keys, and the
// list is cut at kMaxTraces.
std::vector<Trace> assignTraces(const ExtractedCircuit& c) {
  struct Item {
    bool free;
    std::string key;
    int node;
  };
  std::vector<Item> items;
  for (int i = 2; i <= c.highestNode(); ++i) {
    const CircuitNode& n = c.nodes[static_cast<std::size_t>(i)];
    if (n.visible == 2) items.push_back({!driven(n), traceSortKey(n.name), i});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.free != b.free) return !a.free;
    return a.key < b.key;
  });
  if (items.size() > static_cast<std::size_t>(kMaxTraces)) items.resize(kMaxTraces);
  std::vector<Trace> t;
  for (const Item& i : items) {
    Trace x;
    x.node = i.node;
    const std::string& name = c.nodes[static_cast<std::size_t>(i.node)].name;
    // A name containing "[0]" makes a bus: the node itself, then members [1]..[7] found by exact
    // name, -1 for a missing one, so bus always holds 8 entries.
    const std::size_t at = name.find("[0]");
    if (at != std::string::npos) {
      x.bus.push_back(i.node);
      for (int b = 1; b <= 7; ++b) {
        const std::string member = name.substr(0, at) + "[" + std::to_string(b) + "]" + name.substr(at + 3);
        int found = -1;
        // Each member is a linear search over all nodes.
        for (int n = 2; n <= c.highestNode() && found < 0; ++n)
          if (c.nodes[static_cast<std::size_t>(n)].name == member) found = n;
        x.bus.push_back(found);
      }
    }
    t.push_back(std::move(x));
  }
  // colours in node-index order: the k-th node takes entry k mod 8
  std::vector<std::size_t> byIndex(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) byIndex[i] = i;
  std::sort(byIndex.begin(), byIndex.end(), [&](std::size_t a, std::size_t b) { return t[a].node < t[b].node; });
  // Counting by node index, the lowest node gets entry 1, the seventh entry 7, the eighth entry 0,
  // and the ninth entry 1 again.
  for (std::size_t k = 0; k < byIndex.size(); ++k) t[byIndex[k]].palette = static_cast<int>((k + 1) % 8);
  return t;
}

Colour paletteColour(int entry, PlotBackground bg) {
  static constexpr Colour black[8] = {rgb(0, 255, 255),   rgb(255, 0, 0),   rgb(64, 192, 64),    rgb(255, 255, 255),
                                      rgb(255, 255, 0),   rgb(0, 255, 0),   rgb(192, 113, 239),  rgb(192, 192, 192)};
  static constexpr Colour white[8] = {rgb(128, 128, 128), rgb(255, 0, 0),   rgb(128, 128, 0),    rgb(0, 0, 128),
                                      rgb(128, 0, 0),     rgb(0, 0, 0),     rgb(192, 192, 192),  rgb(0, 255, 0)};
  // Wraps every entry into 0..7, negatives too: -1 gives 7.
  const std::size_t e = static_cast<std::size_t>(((entry % 8) + 8) % 8);
  switch (bg) {
    case PlotBackground::Black: return black[e];
    case PlotBackground::White: return white[e];
    case PlotBackground::Monochrome: break;
  }
  // Monochrome: black for every entry.
  return rgb(0, 0, 0);
}

// ------------------------------------------------------------- geometry

int PlotGeometry::bandHeight() const { return std::max(1, (height - 40) / std::max(1, traces)); }

// 40 rows of the height are left for the time axis and captions. Voltage-time splits the rest into
// one band per trace, each holding 1.2 * vmax * zoom volts: height 440, 4 traces and vmax 5 give
// 400 / 24 = 16.7 pixels per volt. The current and frequency modes use only the part below
// middle(), and static mode ignores zoom.
double PlotGeometry::pixelsPerVolt() const {
  const double z = zoom > 0 ? zoom : 1, lo = vlow();
  double s = 0;
  switch (mode) {
    case kModeVoltageTime: s = (height - 40) / (std::max(1, traces) * 1.2 * vmax * z); break;
    case kModeVoltageCurrent: s = (height - 40 - middle()) / ((1.1 * vmax - lo) * z); break;
    case kModeFrequency: s = (height - 40 - middle()) / ((vmax - lo) * z); break;
    case kModeEye: s = (height - 40) / (vmax * z); break;
    case kModeStatic: s = (height - 40) / (vmax - lo); break;
    default: break;
  }
  // A zero, negative or non-finite scale becomes 1e-9, so the divisions in voltageAt and measure
  // stay finite.
  return std::isfinite(s) && s > 1e-9 ? s : 1e-9;
}

int PlotGeometry::xOfTime(double t) const {
  // Time 0 lies at kLeft and time `length` at the right edge; a non-positive length is treated as
  // 1.
  return pixel(kLeft + t * (width - kLeft) / (length > 0 ? length : 1));
}

double PlotGeometry::timeAt(int px) const { return (px - kLeft) * (length > 0 ? length : 1) / std::max(1, width - kLeft); }

int PlotGeometry::bandTop(int trace) const { return kTop + trace * bandHeight(); }
int PlotGeometry::bandBottom(int trace) const { return kTop + (trace + 1) * bandHeight(); }

int PlotGeometry::yOfVoltage(int trace, double v) const {
  const double s = pixelsPerVolt();
  switch (mode) {
    case kModeVoltageTime: return pixel(bandBottom(trace) - v * s);
    case kModeEye: return pixel(bottom() - v * s);
    // Other modes shift by vlow(), so the lowest shown voltage (possibly negative) sits on the
    // bottom row.
    default: return pixel(bottom() - (v - vlow()) * s);
  }
}

double PlotGeometry::voltageAt(int trace, int py) const {
  const double s = pixelsPerVolt();
  switch (mode) {
    case kModeVoltageTime: return (bandBottom(trace) - py) / s;
    case kModeEye: return (bottom() - py) / s;
    default: return (bottom() - py) / s + vlow();
  }
}

int PlotGeometry::traceAt(int py) const {
  // Rows above the first band or below the last clamp to the first or last trace; with no traces
  // this is 0.
  return std::clamp((py - kTop) / bandHeight(), 0, std::max(1, traces) - 1);
}

int PlotGeometry::yOfCurrent(double amps) const {
  const int hm = middle();
  if (logCurrent) {
    const double p = hm - 20;
    // Log scale: ln / 2.3 approximates log10, and each decade takes a tenth of the hm - 20 rows,
    // so 1 A lands at row 20 and 1e-10 A at the middle. Smaller currents, and 0 through the 1e-15
    // floor, are held at the middle by min.
    return std::min(hm, pixel(hm - (std::log(std::max(std::fabs(amps), 1e-15)) / 2.3 + 10) * p / 10));
  }
  const double p = (hm - 20) / (currentScale > 0 ? currentScale : 1);
  // Linear: currentScale amps reach row 20, and negative currents are held at the middle line.
  return std::min(hm, pixel(hm - amps * p));
}

double PlotGeometry::currentAt(int py) const {
  const int hm = middle();
  const double p = std::max(1, hm - 20);
  // Inverse of the log mapping; the max(1, ...) guards a middle at or above row 21.
  if (logCurrent) return std::exp(((hm - py) * 10 / p - 10) * 2.3);
  return (hm - py) / p * (currentScale > 0 ? currentScale : 1);
}

int PlotGeometry::yOfFrequency(double mhz) const {
  // frequencyScale MHz lies height - 40 - middle() rows above the middle, the same span the
  // voltage part has below it.
  return pixel(middle() - mhz * (height - 40 - middle()) / (frequencyScale > 0 ? frequencyScale : 1));
}

double PlotGeometry::frequencyAt(int py) const {
  return (middle() - py) * (frequencyScale > 0 ? frequencyScale : 1) / std::max(1, height - 40 - middle());
}

int PlotGeometry::xOfVolts(double v) const {
  const double span = x.high - x.low;
  // Static mode's X axis runs from x.low at kLeft to x.high at the right edge; a zero span is
  // treated as 1.
  return pixel(kLeft + (v - x.low) * (width - kLeft) / (span != 0 ? span : 1));
}

double PlotGeometry::voltsAt(int px) const {
  const double span = x.high - x.low;
  return x.low + (px - kLeft) * (span != 0 ? span : 1) / std::max(1, width - kLeft);
}

// ------------------------------------------------------------- drawing

int SimulationPlot::traceOf(int node) const {
  if (node < 0) return -1;
  for (std::size_t i = 0; i < traces.size(); ++i)
    if (traces[i].node == node) return static_cast<int>(i);
  return -1;
}

Colour SimulationPlot::backgroundColour() const {
  return background == PlotBackground::Black ? rgb(0, 0, 0) : rgb(255, 255, 255);
}

Colour SimulationPlot::textColour() const {
  return background == PlotBackground::Black ? rgb(255, 255, 255) : rgb(0, 0, 0);
}

Colour SimulationPlot::traceColour(const Trace& t) const { return paletteColour(t.palette, background); }

bool SimulationPlot::text(int x, int y, const std::string& s, Colour c, bool movable) {
  // runs overlaid in memory mode keep adding texts: past this many the plot
  // is full of them and each new one would cost a search through all
  if (labels_.size() >= kMaxLabels) return false;
  TextStyle st;
  st.pointSize = kTextPoints;
  st.colour = c;
  PlotLabel r;
  r.w = surface_->textWidth(s, st);
  r.h = kTextHeight;
  // The label is first moved fully onto the surface, so only overlaps can reject it.
  r.x = std::clamp(x, 0, std::max(0, surface_->width() - r.w));
  r.y = std::clamp(y, 0, std::max(0, surface_->height() - r.h));
  r.text = s;
  auto clash = [&](const PlotLabel& at) -> const PlotLabel* {
    for (const PlotLabel& o : labels_)
      if (o.intersects(at)) return &o;
    return nullptr;
  };
  const PlotLabel* o = clash(r);
  // A fixed label (axis numbers, captions) is dropped on any overlap instead of moved.
  if (o && !movable) return false;
  // the later label moves: below what it meets, else above it
  for (int dir : {1, -1}) {
    PlotLabel t = r;
    // Hops past each label it meets, at most 64 times. A hop that would leave the surface ends
    // that direction with the clash still set.
    for (int tries = 0; o && tries < 64; ++tries) {
      t.y = dir > 0 ? o->y + o->h : o->y - t.h;
      if (t.y < 0 || t.y + t.h > surface_->height()) break;
      o = clash(t);
    }
    if (!o) {
      r = t;
      break;
    }
    // Restores the clash of the unmoved position before the upward try.
    o = clash(r);
  }
  if (o) return false;  // no free place: better left out than unreadable
  surface_->text(r.x, r.y, s, st);
  labels_.push_back(std::move(r));
  return true;
}

std::string SimulationPlot::voltsText(double v) const { return F(v, 1, 3) + " V"; }

int SimulationPlot::clampRow(int y) const { return std::clamp(y, PlotGeometry::kTop, geometry.bottom()); }

double SimulationPlot::relativeTime(double t) const { return t - runStart_; }

// Clamps the row to the trace's band in voltage-time mode, to the part below the middle in the
// current and frequency modes, and to the whole plot area otherwise. `outside` reports the
// clipping; plotted colours such points with kWarningColour.
int SimulationPlot::traceRow(int trace, double v, bool& outside) const {
  outside = false;
  int y = geometry.yOfVoltage(trace, v);
  int top = PlotGeometry::kTop, bottom = geometry.bottom();
  if (geometry.mode == kModeVoltageTime) {
    top = geometry.bandTop(trace);
    bottom = geometry.bandBottom(trace);
  } else if (geometry.mode == kModeVoltageCurrent || geometry.mode == kModeFrequency) {
    top = geometry.middle();
  }
  if (y < top) y = top, outside = true;
  if (y > bottom) y = bottom, outside = true;
  return y;
}

void SimulationPlot::arrowHead(int x, int y, int dx, int dy, Colour c) {
  // dx, dy: the direction the arrow points, one of them 0
  surface_->line(x, y, x - 4 * dx - 3 * dy, y - 4 * dy - 3 * dx, c);
  surface_->line(x, y, x - 4 * dx + 3 * dy, y - 4 * dy + 3 * dx, c);
}

void SimulationPlot::marker(int shape, int x, int y, Colour c) {
  Surface& s = *surface_;
  // Palette entries 0 and 7 both give the square; a negative shape gives a negative remainder and
  // takes the default shape.
  switch (shape % 7) {
    case 0: s.outlineRect(x - 3, y - 3, x + 4, y + 4, c); break;
    case 1: s.line(x - 3, y - 3, x + 3, y + 3, c); s.line(x - 3, y + 3, x + 3, y - 3, c); break;
    case 2: s.line(x - 3, y, x + 3, y, c); s.line(x, y - 3, x, y + 3, c); break;
    case 3: s.line(x - 3, y + 3, x + 3, y + 3, c); s.line(x - 3, y + 3, x, y - 3, c); s.line(x, y - 3, x + 3, y + 3, c); break;
    case 4: s.line(x, y - 3, x + 3, y, c); s.line(x + 3, y, x, y + 3, c); s.line(x, y + 3, x - 3, y, c); s.line(x - 3, y, x, y - 3, c); break;
    case 5: s.fillRect(x - 2, y - 2, x + 3, y + 3, c); break;
    default: s.line(x - 3, y - 3, x + 3, y - 3, c); s.line(x, y - 3, x, y + 3, c); s.line(x - 3, y + 3, x + 3, y + 3, c); break;
  }
}

void SimulationPlot::curve(Point& p, int x, int y, Colour c) {
  // The first point of a curve is a single pixel; each later one is joined to the point before.
  if (p.set) surface_->line(p.x, p.y, x, y, c);
  else surface_->setPixel(x, y, c);
  p = {x, y, true};
}

void SimulationPlot::drawTimeAxis(double from, double length) {
  Surface& s = *surface_;
  const int y = geometry.bottom(), w = geometry.width, left = PlotGeometry::kLeft;
  s.line(left, y, w - 1, y, kGridColour);
  if (!(length > 0)) return;
  TextStyle st;
  st.pointSize = kTextPoints;
  const double ns = length * 1e9, start = from * 1e9;
  // Pixels per nanosecond. The ticks are placed from the run's start while their labels show
  // absolute time, start + offset, in ns.
  const double perNs = (w - left) / ns;
  // ticks over the run from its start; the last one is the run's end
  const AxisTicks t = axisTicks(0, ns, perNs, s.textWidth("00.000", st) + 12);
  const int d = decimalsOf(t.step);
  std::vector<std::pair<double, std::string>> ticks;
  for (double v : t.values) ticks.push_back({v, F(start + v, 1, d)});
  // The end label uses at least the ticks' decimals, and more if the end value needs them.
  const std::string end = F(start + ns, 1, std::max(d, decimalsOf(std::fabs(start + ns) < 1e-12 ? 1 : ns)));
  // A last tick that coincides with the end takes the end's text; otherwise the end is added as
  // its own tick.
  if (!ticks.empty() && ns - ticks.back().first < 1e-9 * std::max(1.0, ns)) ticks.back().second = end;
  else ticks.push_back({ns, end});
  const std::string caption = "Time(ns)";
  // below the value axis' lowest number, left of the first time
  text(left - 4 - s.textWidth(caption, st), geometry.height - kTextHeight, caption, textColour(), false);
  for (std::size_t i = ticks.size(); i-- > 0;) {  // the end first: it must show
    // The end tick is held on the last column.
    const int x = std::min(w - 1, geometry.xOfTime(ticks[i].first * 1e-9));
    s.line(x, y, x, y + 4, kGridColour);
    timeTicks_.push_back(x);
    const int tw = s.textWidth(ticks[i].second, st);
    // Centred under the tick but kept between half a label left of the axis and the right edge.
    text(std::clamp(x - tw / 2, left - tw / 2, w - tw), y + 5, ticks[i].second, textColour(), false);
  }
}

// rowOf maps a value to a row; `shown` scales only the printed numbers, so 1000 prints amps as mA.
void SimulationPlot::drawValueAxis(int top, int bottom, double low, double high, const std::function<int(double)>& rowOf,
                                   double shown) {
  Surface& s = *surface_;
  const int left = PlotGeometry::kLeft;
  s.line(left, top, left, bottom, kGridColour);
  // The scale comes from the rows of 0 and 1, which assumes rowOf is linear.
  const double perUnit = std::fabs(static_cast<double>(rowOf(1) - rowOf(0)));
  const AxisTicks t = axisTicks(low, high, perUnit, kTextHeight + 3);
  const int d = decimalsOf(t.step * shown);
  TextStyle st;
  st.pointSize = kTextPoints;
  for (double v : t.values) {
    const int y = rowOf(v);
    if (y < top || y > bottom) continue;
    s.line(left - 4, y, left, y, kGridColour);
    valueTicks_.push_back(y);
    // A value within 1e-12 of zero prints as 0 rather than "-0".
    const std::string label = F(std::fabs(v) < 1e-12 ? 0.0 : v * shown, 1, d);
    text(left - 6 - s.textWidth(label, st), y - kTextHeight / 2, label, textColour(), false);
  }
}

void SimulationPlot::drawGrid(double low, double high) {
  const double vmax = geometry.vmax;
  // The step depends only on vmax; for example 3.3 V gives 0.25 V lines.
  const double step = vmax >= 5 ? 1.0 : vmax >= 1.5 ? 0.25 : vmax >= 1 ? 0.1 : 0.05;
  const int first = static_cast<int>(std::ceil(low / step - 1e-9)), last = static_cast<int>(std::floor(high / step + 1e-9));
  const int left = PlotGeometry::kLeft;
  surface_->line(left, PlotGeometry::kTop, left, geometry.bottom(), kGridColour);
  // At most 400 grid lines.
  for (int i = first; i <= last && i - first < 400; ++i) {
    const double v = i * step;
    // Rows come from trace 0, which suits the eye and static modes that call this.
    const int y = geometry.yOfVoltage(0, v);
    if (y < PlotGeometry::kTop || y > geometry.bottom()) continue;
    surface_->line(left - 4, y, geometry.width - 1, y, kGridColour);
    valueTicks_.push_back(y);
    text(15, y - 6, F(v, 5, 2), textColour(), false);
  }
}

void SimulationPlot::drawFrame() {
  if (!surface_) return;
  Surface& s = *surface_;
  s.setPenMode(PenMode::Copy);
  s.fillRect(0, 0, s.width(), s.height(), backgroundColour());
  // Clearing the label and tick lists lets the new frame's texts be placed without clashing with
  // the old one's.
  labels_.clear();
  valueTicks_.clear();
  timeTicks_.clear();
  const PlotGeometry& g = geometry;
  const Colour tc = textColour();
  const double vdd = tech_.vdd;
  const std::vector<CircuitNode>& nodes = engine_.circuit().nodes;
  auto nameOf = [&](int node) {
    return node >= 0 && node < static_cast<int>(nodes.size()) ? nodes[static_cast<std::size_t>(node)].name : std::string();
  };
  const double from = engine_.time();
  const int left = PlotGeometry::kLeft;
  TextStyle st;
  st.pointSize = kTextPoints;
  switch (g.mode) {
    case kModeVoltageTime:
      text(2, 2, "(Volt)", tc);
      for (std::size_t k = 0; k < traces.size(); ++k) {
        const int i = static_cast<int>(k), zero = g.bandBottom(i);
        s.line(left, zero, g.width - 1, zero, kGridColour, true);
        const int top = g.yOfVoltage(i, vdd);
        // The VDD line is drawn only when it falls below the band's top.
        if (top > g.bandTop(i)) s.line(left, top, g.width - 1, top, kGridColour, true);
        text(2, g.bandTop(i) + 2, nameOf(traces[k].node), background == PlotBackground::Monochrome ? tc : traceColour(traces[k]));
        // The axis runs from 0 V up to the voltage at the band's top row.
        drawValueAxis(g.bandTop(i), zero, 0, g.voltageAt(i, g.bandTop(i)), [&g, i](double v) { return g.yOfVoltage(i, v); });
      }
      drawTimeAxis(from, g.length);
      break;
    case kModeVoltageCurrent:
    case kModeFrequency: {
      const int hm = g.middle();
      // The middle line splits the plot: current or frequency above it, voltage below.
      s.line(left, hm, g.width - 1, hm, kGridColour);
      const int zero = g.yOfVoltage(0, 0), top = g.yOfVoltage(0, vdd);
      s.line(left, zero, g.width - 1, zero, kGridColour, true);
      s.line(left, top, g.width - 1, top, kGridColour, true);
      text(2, hm + 2, "(Volt)", tc);
      text(left + 2, zero - kTextHeight, "0V", tc);
      text(left + 2, top - kTextHeight, "Vdd=" + F(vdd, 1, 2), tc);
      // The high supply gets a line only when it differs from VDD and its row lies in the voltage
      // half.
      if (tech_.vddHigh != vdd && tech_.vddHigh > 0) {
        const int h = g.yOfVoltage(0, tech_.vddHigh);
        if (h >= hm) {
          s.line(left, h, g.width - 1, h, kGridColour, true);
          text(left + 2, h - kTextHeight, "Vddh=" + F(tech_.vddHigh, 1, 2), tc);
        }
      }
      // Starts one text height below the middle so the top number does not touch the line.
      drawValueAxis(hm + kTextHeight, g.bottom(), g.voltageAt(0, g.bottom()), g.voltageAt(0, hm),
                    [&g](double v) { return g.yOfVoltage(0, v); });
      if (g.mode == kModeVoltageCurrent) {
        if (g.logCurrent) {
          text(2, 2, "(A)", tc);
          s.line(left, PlotGeometry::kTop, left, hm, kGridColour);
          // Labels every third decade from 1 down to 1e-15; rows at or above the middle are
          // skipped.
          for (int d = 0; d >= -15; d -= 3) {
            const int y = g.yOfCurrent(std::pow(10.0, d));
            if (y < PlotGeometry::kTop || y >= hm) continue;
            s.line(left - 4, y, g.width - 1, y, kGridColour, true);
            valueTicks_.push_back(y);
            text(2, y - kTextHeight / 2, "1e" + std::to_string(d), tc, false);
          }
        } else {
          text(2, 2, "(mA)", tc);
          drawValueAxis(PlotGeometry::kTop, hm, 0, g.currentScale, [&g](double a) { return g.yOfCurrent(a); }, 1000);
        }
      } else {
        // A scale of 1000 MHz or more prints GHz, values times 1e-3.
        const bool giga = g.frequencyScale >= 1000;
        text(2, 2, giga ? "(GHz)" : "(MHz)", tc);
        text(left + 2, 2, std::string("Frequency(") + (giga ? "GHz)" : "MHz)"), tc);
        drawValueAxis(PlotGeometry::kTop, hm, 0, g.frequencyScale, [&g](double f) { return g.yOfFrequency(f); },
                      giga ? 1e-3 : 1);
      }
      drawTimeAxis(from, g.length);
      break;
    }
    case kModeEye:
      text(2, 2, "(Volt)", tc);
      // The eye plot's time axis starts at 0, not at the engine time.
      drawGrid(0, g.vmax * g.zoom);
      drawTimeAxis(0, g.length);
      break;
    case kModeStatic: {
      text(2, 2, "(Volt)", tc);
      drawGrid(g.vlow(), g.vmax);
      // Static mode plots the stop node's voltage over the start node's voltage.
      text(left + 2, 2, nameOf(engine_.stopNode), tc);
      const std::string xname = nameOf(engine_.startNode) + " (Volt)";
      text(g.width - s.textWidth(xname, st) - 2, 2, xname, tc);
      const int y = g.bottom();
      s.line(left, y, g.width - 1, y, kGridColour);
      const double span = g.x.high - g.x.low;
      if (span > 0) {
        // The X ticks use the same spacing rule as the time axis.
        const AxisTicks t = axisTicks(g.x.low, g.x.high, (g.width - left) / span, s.textWidth("00.000", st) + 12);
        const int d = decimalsOf(t.step);
        for (double v : t.values) {
          const int x = std::min(g.width - 1, g.xOfVolts(v));
          s.line(x, y, x, y + 4, kGridColour);
          timeTicks_.push_back(x);
          const std::string label = F(v, 1, d);
          const int tw = s.textWidth(label, st);
          text(std::clamp(x - tw / 2, left - tw / 2, g.width - tw), y + 5, label, tc, false);
        }
      }
      break;
    }
    default: break;
  }
}

void SimulationPlot::beginRun() {
  // Later times are plotted relative to this start, so call beginRun before plotted, delayStart
  // and the other event handlers.
  runStart_ = engine_.time();
  last_.assign(traces.size(), Point{});
  busShown_.assign(traces.size(), -1);
  nextMarker_.assign(traces.size(), PlotGeometry::kLeft);
  idd_ = iss_ = watched_ = dc_ = freq_ = Point{};
  dcCrossed_ = false;
  // Far to the left, so the run's first frequency labels are never held back.
  freqLabelEnd_ = freqPointLabelEnd_ = -1000000;
  if (!surface_ || geometry.mode == kModeStatic) return;
  // the curves start at the left edge from the voltages the run starts with
  const std::vector<NodeState>& nodes = engine_.state();
  for (std::size_t k = 0; k < traces.size(); ++k) {
    bool outside = false;
    // Each curve starts at the left edge at its node's voltage at the start of the run.
    const int y = traceRow(static_cast<int>(k), nodes[static_cast<std::size_t>(traces[k].node)].V, outside);
    last_[k] = {PlotGeometry::kLeft, y, true};
  }
}

void SimulationPlot::plotted(double t) {
  if (!surface_ || geometry.mode == kModeStatic) return;
  const PlotGeometry& g = geometry;
  // In eye mode x comes from the step count times dt, not from the engine time.
  const int x = g.mode == kModeEye ? g.xOfTime(static_cast<double>(engine_.steps()) * engine_.settings.dt)
                                   : g.xOfTime(relativeTime(t));
  const std::vector<NodeState>& nodes = engine_.state();
  const bool mono = background == PlotBackground::Monochrome;
  for (std::size_t k = 0; k < traces.size(); ++k) {
    const NodeState& n = nodes[static_cast<std::size_t>(traces[k].node)];
    bool outside = false;
    const int y = traceRow(static_cast<int>(k), n.V, outside);
    Colour c = traceColour(traces[k]);
    // Nodes of kind 4 are drawn in kFloatingColour, and clipped voltage-time points in
    // kWarningColour, except in monochrome.
    if (!mono && n.kind == 4) c = kFloatingColour;
    if (!mono && outside && g.mode == kModeVoltageTime) c = kWarningColour;
    Point& p = last_[k];
    // When x moves back to the left, the curve starts anew instead of drawing a line back.
    if (g.mode == kModeEye && p.set && x < p.x) p.set = false;  // a new sweep
    curve(p, x, y, c);
    // Monochrome traces get a marker every kMarkerSpacing pixels so they can be told apart.
    if (mono && x >= nextMarker_[k]) {
      marker(traces[k].palette, x, y, c);
      nextMarker_[k] = x + kMarkerSpacing;
    }
    if (g.mode == kModeVoltageTime && options.busValues && !traces[k].bus.empty()) {
      const int v = engine_.BusValue(traces[k].bus);
      // A bus value is written only when it changes.
      if (v != busShown_[k]) {
        text(x, y - 15, std::to_string(v), mono ? textColour() : traceColour(traces[k]));
        busShown_[k] = v;
      }
    }
  }
  if (g.mode == kModeVoltageCurrent) {
    // Current rows are held at or below kTop.
    if (options.showIdd) curve(idd_, x, std::max(PlotGeometry::kTop, g.yOfCurrent(engine_.iddNow())), kIddColour);
    if (options.showIss) curve(iss_, x, std::max(PlotGeometry::kTop, g.yOfCurrent(engine_.issNow())), kIssColour);
    if (!options.watchedText.empty())
      curve(watched_, x, std::max(PlotGeometry::kTop, g.yOfCurrent(engine_.watchedNow())), textColour());
  }
}

void SimulationPlot::dcPoint(double vx, double vy, bool converged) {
  if (!surface_ || geometry.mode != kModeStatic) return;
  const PlotGeometry& g = geometry;
  // vx is the swept input voltage and vy the stop node's result; the column is kept within
  // 0..width.
  const int x = std::clamp(g.xOfVolts(vx), 0, g.width), y = clampRow(g.yOfVoltage(0, vy));
  const int k = traceOf(engine_.stopNode);
  Colour c = k >= 0 && background != PlotBackground::Monochrome ? traceColour(traces[static_cast<std::size_t>(k)]) : textColour();
  if (!converged) c = kWarningColour;
  const bool first = !dc_.set;
  curve(dc_, x, y, c);
  const double half = tech_.vdd / 2;
  // Looks for the first pair of points on opposite sides of VDD/2, or touching it; equal voltages
  // are skipped. For example, (2.4 V, 3.0 V) then (2.5 V, 2.0 V) with VDD 5 crosses, and the slope
  // shown is -10 V/V. Vc is the new point's input, not an interpolation.
  if (!first && !dcCrossed_ && (dcPrevY_ - half) * (vy - half) <= 0 && dcPrevY_ != vy) {
    dcCrossed_ = true;
    const double dx = vx - dcPrevX_;
    if (options.slope && dx != 0) text(x + 4, y - 14, F((vy - dcPrevY_) / dx, 3, 1) + "V/V", textColour());
    if (options.switching) {
      surface_->line(x, y, x, g.bottom(), kGridColour, true);
      surface_->line(PlotGeometry::kLeft, y, x, y, kGridColour, true);
      text(x + 4, y + 2, "Vc=" + F(vx, 5, 3) + "V at y=Vdd/2", textColour());
    }
  }
  dcPrevX_ = vx;
  dcPrevY_ = vy;
}

void SimulationPlot::delayStart(double t) {
  if (!surface_ || geometry.mode != kModeVoltageTime) return;
  const int x = geometry.xOfTime(relativeTime(t));
  // A start left of the plot area draws nothing.
  if (x < PlotGeometry::kLeft) return;
  surface_->line(x, PlotGeometry::kTop, x, geometry.bottom(), textColour(), true);
}

void SimulationPlot::delayMeasured(double tStart, double tStop, bool) {
  if (!surface_ || geometry.mode != kModeVoltageTime) return;
  const int k = traceOf(engine_.stopNode);
  if (k < 0) return;
  const int xs = geometry.xOfTime(relativeTime(tStart)), xe = geometry.xOfTime(relativeTime(tStop));
  // Drawn only when the start lies inside the plot area and the stop lies after it.
  if (!(xs > PlotGeometry::kLeft && xs < xe)) return;
  // a quarter up the stop trace: the frequency marker takes its middle
  const int y = geometry.yOfVoltage(k, tech_.vdd / 4);
  const Colour c = textColour();
  surface_->line(xs, y, xe, y, c);
  arrowHead(xs, y, -1, 0, c);
  arrowHead(xe, y, 1, 0, c);
  const double ps = (tStop - tStart) * 1e12;
  // Above 10000 ps the delay is shown in ns: 12345 ps gives "12ns".
  const std::string s = ps > 10000 ? F(roundHalfEven(ps / 1000), 1, 0) + "ns" : F(roundHalfEven(ps), 1, 0) + "ps";
  TextStyle st;
  st.pointSize = kTextPoints;
  text((xs + xe) / 2 - surface_->textWidth(s, st) / 2, y - 14, s, c);
}

void SimulationPlot::frequencyMeasured(double tPrevious, double t, double hz) {
  const int mode = geometry.mode;
  if (!surface_ || (mode != kModeVoltageTime && mode != kModeVoltageCurrent && mode != kModeFrequency)) return;
  const PlotGeometry& g = geometry;
  const Colour c = textColour();
  const int xs = g.xOfTime(relativeTime(tPrevious)), xe = g.xOfTime(relativeTime(t));
  const int k = traceOf(engine_.frequencyNode);
  // A new label waits until x passes freqLabelEnd_, set below at 10 pixels for each character of
  // the longer label.
  if (k >= 0 && xs >= PlotGeometry::kLeft && xs >= freqLabelEnd_) {
    const int y = g.yOfVoltage(k, tech_.vdd / 2);
    // Above 100 MHz the frequency is written in GHz.
    const std::string f = hz > 1e8 ? F(hz / 1e9, 5, 2) + "G" : F(hz / 1e6, 5, 2) + "M";
    const std::string period = F((t - tPrevious) * 1e9, 1, 3) + "ns";
    surface_->line(xs, y, xe, y, c);
    arrowHead(xs, y, -1, 0, c);
    arrowHead(xe, y, 1, 0, c);
    text(xs, y - 14, f, c);
    text(xs, y + 2, period, c);
    freqLabelEnd_ = xs + 10 * static_cast<int>(std::max(f.size(), period.size()));
  }
  if (mode == kModeFrequency) {
    const double mhz = hz / 1e6;
    // Frequency mode adds one point per measured period at the period's end, joined to the
    // previous point.
    const int y = std::clamp(g.yOfFrequency(mhz), PlotGeometry::kTop, g.middle());
    surface_->fillRect(xe - 2, y - 2, xe + 3, y + 3, c);
    if (freq_.set) surface_->line(freq_.x, freq_.y, xe, y, c);
    freq_ = {xe, y, true};
    const std::string label = g.frequencyScale >= 1000 ? F(mhz / 1000, 1, 2) : F(mhz, 1, 1);
    if (xe >= freqPointLabelEnd_) {
      text(xe + 3, y - 12, label, c);
      freqPointLabelEnd_ = xe + 10 * static_cast<int>(label.size());
    }
  }
}

void SimulationPlot::endRun(bool completed) {
  // An unfinished run gets no end labels.
  if (!surface_ || !completed) return;
  const PlotGeometry& g = geometry;
  const int mode = g.mode;
  const std::vector<NodeState>& nodes = engine_.state();
  const Colour tc = textColour();
  TextStyle st;
  st.pointSize = kTextPoints;
  if (mode == kModeVoltageTime || mode == kModeVoltageCurrent || mode == kModeFrequency) {
    for (std::size_t k = 0; k < traces.size(); ++k) {
      if (!last_[k].set) continue;
      const std::string v = F(nodes[static_cast<std::size_t>(traces[k].node)].V, 1, 2);
      // Each curve's last voltage is written just left of and above its final point.
      text(last_[k].x - surface_->textWidth(v, st) - 2, last_[k].y - 12, v, tc);
    }
  }
  const SimulationResults& r = engine_.results;
  const int k = traceOf(engine_.frequencyNode);
  // Needs the minMax option and a trace for the frequency node; the sentinel checks skip runs
  // where no extreme was recorded.
  if (options.minMax && k >= 0 && mode != kModeEye && mode != kModeStatic &&
      r.maxV != SimulationResults::kSentinel && r.minV != -SimulationResults::kSentinel) {
    auto label = [&](double v) {
      std::string s = F(v, 1, 3) + "V ";
      // With couplings on, each extreme is shown as a percentage of VDD; otherwise the swing maxV
      // - minV is shown.
      if (options.couplings) s.append("(").append(F(100 * v / tech_.vdd, 1, 1)).append("%Vdd)");
      else s.append("(dV=").append(F(r.maxV - r.minV, 1, 3)).append("V)");
      return s;
    };
    bool outside = false;
    const int xmax = g.xOfTime(relativeTime(r.maxVTime)), ymax = traceRow(k, r.maxV, outside);
    const int xmin = g.xOfTime(relativeTime(r.minVTime)), ymin = traceRow(k, r.minV, outside);
    surface_->fillRect(xmax - 2, ymax - 2, xmax + 3, ymax + 3, tc);
    surface_->fillRect(xmin - 2, ymin - 2, xmin + 3, ymin + 3, tc);
    // labels stay on the area: left of a marker near the right edge
    auto place = [&](int x, const std::string& s) {
      const int w = surface_->textWidth(s, st);
      return x + 4 + w > g.width ? x - 4 - w : x + 4;
    };
    const std::string top = label(r.maxV), low = label(r.minV);
    text(place(xmax, top), ymax - 12, top, tc);
    text(place(xmin, low), ymin + 2, low, tc);
  }
  if (mode == kModeVoltageCurrent) {
    int x = PlotGeometry::kLeft + 2;
    // Captions run left to right along the top, 12 pixels apart.
    auto caption = [&](const std::string& s, Colour c) {
      text(x, 2, s, c);
      x += surface_->textWidth(s, st) + 12;
    };
    if (options.showIdd) {
      if (r.maxIdd > 0) {
        const int c = g.xOfTime(relativeTime(r.maxIddTime));
        surface_->line(c, PlotGeometry::kTop, c, g.bottom(), kIddColour, true);
      }
      caption("Idd in red", kIddColour);
      caption("iddmax=" + F(r.maxIdd * 1000, 1, 3) + "mA", kIddColour);
    }
    if (options.showIss) {
      // the line marks the largest ISS, the curve it belongs to
      if (r.maxIss > 0) {
        const int c = g.xOfTime(relativeTime(r.maxIssTime));
        surface_->line(c, PlotGeometry::kTop, c, g.bottom(), kIssColour, true);
      }
      caption("Iss in green", kIssColour);
      caption("iddAvr=" + F(r.avgIdd * 1000, 1, 3) + "mA", kIssColour);
    }
    if (!options.watchedText.empty()) caption(options.watchedText + "=" + F(r.maxWatched * 1000, 1, 3) + "mA", tc);
  }
}

std::string SimulationPlot::cursorText(int px, int py) const {
  const PlotGeometry& g = geometry;
  std::string x, y;
  if (g.mode == kModeStatic) {
    x = voltsText(g.voltsAt(px));
    y = voltsText(g.voltageAt(0, py));
  } else {
    // Shows absolute time, except in eye mode where time starts at 0.
    const double t = g.mode == kModeEye ? g.timeAt(px) : g.timeAt(px) + runStart_;
    x = " time " + F(t * 1e9, 1, 3) + "ns ";
    switch (g.mode) {
      case kModeVoltageTime: {
        const int k = g.traceAt(py);
        const std::vector<CircuitNode>& nodes = engine_.circuit().nodes;
        // With no traces traceAt gives 0, which has no trace, so the name is empty.
        const std::string name = k < static_cast<int>(traces.size())
                                     ? nodes[static_cast<std::size_t>(traces[static_cast<std::size_t>(k)].node)].name
                                     : std::string();
        y = name + "=" + voltsText(g.voltageAt(k, py));
        break;
      }
      case kModeVoltageCurrent:
        // Above the middle the cursor reads current in mA, below it voltage.
        y = py <= g.middle() ? F(g.currentAt(py) * 1000, 1, 3) + " mA" : voltsText(g.voltageAt(0, py));
        break;
      case kModeFrequency:
        y = py <= g.middle() ? F(g.frequencyAt(py), 1, 1) + " MHz" : voltsText(g.voltageAt(0, py));
        break;
      default: y = voltsText(g.voltageAt(0, py)); break;
    }
  }
  return "Cursor at " + x + ", " + y;
}

std::string SimulationPlot::measure(int x1, int y1, int x2, int y2) {
  if (!surface_) return {};
  const PlotGeometry& g = geometry;
  const Colour c = textColour();
  // Static mode draws the dragged line, labels its slope dy/dx, and is the only case that returns
  // a text.
  if (g.mode == kModeStatic) {
    surface_->line(x1, y1, x2, y2, c);
    const double dx = g.voltsAt(x2) - g.voltsAt(x1), dy = g.voltageAt(0, y2) - g.voltageAt(0, y1);
    if (dx != 0) text(x2 + 4, y2 - 6, F(dy / dx, 5, 1), c);
    return "dx=" + F(dx, 4, 2) + ",dy=" + F(dy, 4, 2);
  }
  if (g.mode == kModeFrequency) return {};
  // A drag more vertical than horizontal measures a voltage difference with this mode's scale;
  // otherwise it measures time.
  if (std::abs(y2 - y1) > std::abs(x2 - x1)) {
    surface_->line(x1, y1, x1, y2, c, true);
    const int dir = y2 > y1 ? 1 : -1;
    arrowHead(x1, y2, 0, dir, c);
    arrowHead(x1, y1, 0, -dir, c);
    text(x1 + 4, (y1 + y2) / 2 - 6, F((y1 - y2) / g.pixelsPerVolt(), 4, 3) + "V", c);
  } else {
    surface_->line(x1, y1, x2, y1, c, true);
    const int dir = x2 >= x1 ? 1 : -1;
    arrowHead(x2, y1, dir, 0, c);
    arrowHead(x1, y1, -dir, 0, c);
    const double ns = (g.timeAt(x2) - g.timeAt(x1)) * 1e9;
    text((x1 + x2) / 2, y1 - 14, F(ns, 4, 3) + "ns", c);
    // The frequency whose period is the measured time: 2 ns gives 500 MHz.
    if (ns > 0) text((x1 + x2) / 2, y1 + 2, F(1000 / ns, 4, 0) + "MHz", c);
  }
  return {};
}

}  // namespace quill
