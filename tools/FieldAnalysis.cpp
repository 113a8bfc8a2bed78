#include "tools/FieldAnalysis.h"

#include <algorithm>
#include <cmath>

#include "core/ParseValue.h"
#include "core/Text.h"

namespace quill {

namespace {

constexpr int W = kFieldW;
constexpr int kPoints = kFieldW * kFieldH;
constexpr double kEps0 = 8.85;  // fF/mm

// p^q, 0 when p <= 0
double pw(double p, double q) { return p <= 0 ? 0 : std::pow(p, q); }

// grid coordinates round as the window's drawing does: halves away from zero
int rnd(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

FieldGrid::FieldGrid() : v_(kPoints, 0.0), next_(kPoints, 0.0), owner_(kPoints, 0) {}

void FieldGrid::clear() {
  std::fill(v_.begin(), v_.end(), 0.0);
  std::fill(owner_.begin(), owner_.end(), std::uint8_t{0});
  conductors_.clear();
  fixed_.clear();
}

bool FieldGrid::addConductor(int x1, int y1, int x2, int y2, int kind, const std::string& name, double voltage) {
  if (conductors_.size() >= static_cast<std::size_t>(kMaxFieldConductors)) return false;
  FieldConductor c;
  // a point lies in the rectangle when x1 < x <= x2 and y1 < y <= y2
  const long long ax = static_cast<long long>(x1) + 1, ay = static_cast<long long>(y1) + 1;
  c.clipped = ax < 1 || ay < 1 || x2 > kFieldW || y2 > kFieldH;
  c.x1 = static_cast<int>(std::clamp<long long>(ax, 1, kFieldW + 1));
  c.y1 = static_cast<int>(std::clamp<long long>(ay, 1, kFieldH + 1));
  c.x2 = std::clamp(x2, 0, kFieldW);
  c.y2 = std::clamp(y2, 0, kFieldH);
  c.kind = kind;
  c.name = cutText(name);
  c.voltage = voltage;
  conductors_.push_back(c);
  const auto k = static_cast<std::uint8_t>(conductors_.size());
  for (int y = c.y1; y <= c.y2; ++y)
    for (int x = c.x1; x <= c.x2; ++x) {
      owner_[static_cast<std::size_t>(index(x, y))] = k;
      at(x, y) = voltage;
    }
  rebuildFixed();
  return true;
}

void FieldGrid::rebuildFixed() {
  fixed_.clear();
  for (int i = 0; i < kPoints; ++i)
    if (owner_[static_cast<std::size_t>(i)]) fixed_.push_back(i);
}

void FieldGrid::setVoltage(std::size_t k, double v) {
  if (k < conductors_.size()) conductors_[k].voltage = v;
}

void FieldGrid::applyConductors() {
  for (int i : fixed_) v_[static_cast<std::size_t>(i)] = conductors_[owner_[static_cast<std::size_t>(i)] - 1u].voltage;
}

void FieldGrid::sweep() {
  const double* c = v_.data();
  double* n = next_.data();
  // rows 1 and 100 are never updated
  std::copy(c, c + W, n);
  std::copy(c + (kFieldH - 1) * W, c + kPoints, n + (kFieldH - 1) * W);
  for (int y = 2; y <= 98; ++y) {
    const int r = (y - 1) * W;
    // the grid wraps around in x on the left only
    n[r] = 0.25 * (c[r + W - 1] + c[r + 1] + c[r - W] + c[r + W]);
    for (int i = r + 1; i < r + W - 1; ++i) n[i] = 0.25 * (c[i - 1] + c[i + 1] + c[i - W] + c[i + W]);
    const int e = r + W - 1;
    n[e] = 0.25 * (c[e - 1] + c[e] + c[e - W] + c[e + W]);
  }
  {
    const int r = 98 * W;  // row 99: the point stands in for its upper neighbour
    n[r] = (c[r - W] + c[r - W + 1] + c[r + 1]) / 3;
    for (int i = r + 1; i < r + W - 1; ++i) n[i] = 0.25 * (c[i - 1] + c[i + 1] + c[i - W] + c[i]);
    const int e = r + W - 1;
    n[e] = (c[e - W] + c[e - W - 1] + c[e - 1]) / 3;
  }
  v_.swap(next_);
  applyConductors();
}

void FieldGrid::sweeps(int count) {
  for (int k = 0; k < count; ++k) sweep();
}

double FieldGrid::residual() const {
  const double* c = v_.data();
  double worst = 0;
  auto look = [&](int i, double jacobi) {
    if (!owner_[static_cast<std::size_t>(i)]) worst = std::max(worst, std::abs(jacobi - c[i]));
  };
  for (int y = 2; y <= 98; ++y) {
    const int r = (y - 1) * W;
    look(r, 0.25 * (c[r + W - 1] + c[r + 1] + c[r - W] + c[r + W]));
    for (int i = r + 1; i < r + W - 1; ++i) look(i, 0.25 * (c[i - 1] + c[i + 1] + c[i - W] + c[i + W]));
    const int e = r + W - 1;
    look(e, 0.25 * (c[e - 1] + c[e] + c[e - W] + c[e + W]));
  }
  const int r = 98 * W;
  look(r, (c[r - W] + c[r - W + 1] + c[r + 1]) / 3);
  for (int i = r + 1; i < r + W - 1; ++i) look(i, 0.25 * (c[i - 1] + c[i + 1] + c[i - W] + c[i]));
  const int e = r + W - 1;
  look(e, (c[e - W] + c[e - W - 1] + c[e - 1]) / 3);
  return worst;
}

bool FieldGrid::solve(double tolerance, int maxIterations, int* iterations) {
  applyConductors();
  double vmax = 0;
  for (const auto& k : conductors_) vmax = std::max(vmax, std::abs(k.voltage));
  double* v = v_.data();
  const std::uint8_t* own = owner_.data();
  // over-relaxed Gauss-Seidel on the sweep's own equations: a point that
  // stands in for a missing neighbour solves V = (a + b + c) / 3
  const double omega = omega_;
  // omega on free points, 0 on held ones: no branch in the inner loop
  std::vector<double> weight(kPoints);
  for (int i = 0; i < kPoints; ++i) weight[static_cast<std::size_t>(i)] = own[i] ? 0.0 : omega;
  const double* wt = weight.data();
  auto relax = [&](int i, double target) { v[i] += wt[i] * (target - v[i]); };
  int it = 0;
  for (; it < maxIterations; ++it) {
    if (it % 16 == 0) {
      double m = 0;
      for (double x : v_) m = std::max(m, std::abs(x));
      m = std::max(m, vmax);
      if (residual() <= tolerance * m) break;
    }
    for (int y = 2; y <= 98; ++y) {
      const int r = (y - 1) * W;
      if (!own[r]) relax(r, 0.25 * (v[r + W - 1] + v[r + 1] + v[r - W] + v[r + W]));
      for (int i = r + 1; i < r + W - 1; ++i)
        relax(i, 0.25 * (v[i - 1] + v[i + 1] + v[i - W] + v[i + W]));
      const int e = r + W - 1;
      if (!own[e]) relax(e, (v[e - 1] + v[e - W] + v[e + W]) / 3);
    }
    const int r = 98 * W;
    if (!own[r]) relax(r, (v[r - W] + v[r - W + 1] + v[r + 1]) / 3);
    for (int i = r + 1; i < r + W - 1; ++i)
      relax(i, (v[i - 1] + v[i + 1] + v[i - W]) / 3);
    const int e = r + W - 1;
    if (!own[e]) relax(e, (v[e - W] + v[e - W - 1] + v[e - 1]) / 3);
  }
  // the answer obeys the maximum principle; over-relaxation may leave a
  // point a rounding error beyond the held values
  double lo = 0, hi = 0;
  bool any = false;
  auto bound = [&](double x) {
    lo = any ? std::min(lo, x) : x;
    hi = any ? std::max(hi, x) : x;
    any = true;
  };
  for (int i : fixed_) bound(v[i]);
  for (int x = 0; x < W; ++x) {
    bound(v[x]);
    bound(v[(kFieldH - 1) * W + x]);
  }
  for (double& x : v_) x = std::clamp(x, lo, hi);
  if (iterations) *iterations = it;
  return it < maxIterations;
}

double FieldGrid::minimum() const { return *std::min_element(v_.begin(), v_.end()); }
double FieldGrid::maximum() const { return *std::max_element(v_.begin(), v_.end()); }

double FieldGrid::chargeSum(std::size_t k) const {
  if (k >= conductors_.size()) return 0;
  const auto mine = static_cast<std::uint8_t>(k + 1);
  double sum = 0;
  auto add = [&](double vp, int qx, int qy) {
    if (owner_[static_cast<std::size_t>(index(qx, qy))] != mine) sum += vp - at(qx, qy);
  };
  for (int y = 1; y <= kFieldH; ++y)
    for (int x = 1; x <= kFieldW; ++x) {
      if (owner_[static_cast<std::size_t>(index(x, y))] != mine) continue;
      const double vp = at(x, y);
      add(vp, x == 1 ? kFieldW : x - 1, y);
      if (x < kFieldW) add(vp, x + 1, y);
      if (y > 1) add(vp, x, y - 1);
      if (y + 1 < kFieldH) add(vp, x, y + 1);
    }
  return sum;
}

FieldVectors fieldVectors(const FieldGrid& g) {
  FieldVectors f;
  f.ex.assign(kPoints, 0.0);
  f.ey.assign(kPoints, 0.0);
  for (int y = 2; y <= 99; ++y)
    for (int x = 2; x <= 119; ++x) {
      const auto i = static_cast<std::size_t>(FieldGrid::index(x, y));
      f.ex[i] = g.at(x + 1, y + 1) - g.at(x, y + 1) + g.at(x + 1, y) - g.at(x, y);
      f.ey[i] = g.at(x + 1, y + 1) - g.at(x + 1, y) + g.at(x, y + 1) - g.at(x, y);
    }
  return f;
}

std::vector<FieldSegment> fieldLines(const FieldGrid& g, const FieldVectors& f) {
  std::vector<FieldSegment> out;
  const FieldConductor* sig = nullptr;
  for (const auto& c : g.conductors())
    if (c.kind == 1) {
      sig = &c;
      break;
    }
  if (!sig || sig->empty()) return out;
  auto trace = [&](double x, double y) {
    for (int step = 0; step < kMaxFieldLineSteps; ++step) {
      const int rx = rnd(x), ry = rnd(y);
      if (!(2 < rx && rx < 119 && 1 < ry && ry < 98) || g.conductorAt(rx, ry)) return;
      const double ex = f.exAt(rx, ry), ey = f.eyAt(rx, ry);
      const double r = std::hypot(ex, ey);
      if (r == 0) return;
      const double nx = x - ex / r, ny = y - ey / r;
      out.push_back({x, y, nx, ny});
      x = nx;
      y = ny;
    }
  };
  for (int y = sig->y1; y <= sig->y2; ++y) {
    trace(sig->x1 - 1, y);
    trace(sig->x2 + 1, y);
  }
  for (int x = sig->x1; x <= sig->x2; ++x) {
    trace(x, sig->y1 - 1);
    trace(x, sig->y2 + 1);
  }
  return out;
}

bool readFemTexts(const FemTexts& t, FemGeometry& g) {
  bool ok = false;
  auto geo = [&](const std::string& text, double& into) {
    const double v = ParseValue(text, 1, 1000, 0.0001, ok);
    if (ok) into = v;
  };
  geo(t.w, g.w);
  geo(t.h, g.h);
  geo(t.t, g.t);
  geo(t.s, g.s);
  const double er = ParseValue(t.er, 4, 10, 1, ok);
  if (ok) g.er = er;
  bool ok1 = false, ok2 = false;
  const double v1 = ParseValue(t.v1, 5, 1000, 0.0001, ok1);
  const double v2 = ParseValue(t.v2, 5, 1000, 0, ok2);
  if (!ok1 || !ok2) return false;
  g.v1 = v1;
  g.v2 = v2;
  return true;
}

void generateGeometry(const FemGeometry& g, FieldGrid& grid) {
  auto units = [](double um) {
    const double v = std::round(um * kFieldUnitsPerUm);
    return static_cast<int>(std::clamp(v, -1e6, 1e6));
  };
  const int w = units(g.w), t = units(g.t), s = units(g.s), gap = units(g.h);
  const int h = gap + 5;
  const int d = betweenPlanes(g.config) ? w : 2 * w;
  const int f = std::max(10, (kFieldW - d - s) / 2);
  grid.clear();
  grid.addConductor(0, 0, kFieldW, 5, 0, "substrate", 0);
  grid.addConductor(f, h, f + w, h + t, 1, "m1", g.v1);
  if (twoConductors(g.config)) grid.addConductor(f + w + s, h, f + 2 * w + s, h + t, 1, "m1", g.v2);
  if (betweenPlanes(g.config)) grid.addConductor(0, 2 * gap + t + 5, kFieldW, 2 * gap + 2 * t + 5, 0, "Vss", 0);
}

FemEstimates femEstimates(const FemGeometry& g) {
  FemEstimates e;
  const double W = g.w, H = g.h, T = g.t, S = g.s, k = kEps0 * g.er;
  const double wh = W / H, th = T / H, sh = S / H;
  e.cplate = k * wh;
  double c1 = 0;
  switch (g.config) {
    case FemConfig::One:
      c1 = 1.128 * wh + 1.43 * pw(wh, 0.108) + 1.475 * pw(th, 0.425);
      break;
    case FemConfig::Two:
      c1 = 1.106 * wh + 0.786 * pw(wh, 0.102) + 0.588 * pw(th, 0.527) +
           (0.518 * pw(wh, 0.01) + 0.459 * pw(th, 0.173)) * (1 - 0.866 * std::exp(-sh));
      break;
    case FemConfig::OneBetween:
      c1 = 1.289 * wh + 1.526 * pw(wh, 0.099) + 1.573 * pw(th, 0.504);
      break;
    case FemConfig::TwoBetween:
      c1 = 1.135 * wh + 0.777 * pw(wh, 0.092) + 0.584 * pw(th, 0.542) +
           (0.519 * pw(wh, 0.025) + 0.492 * pw(th, 0.173)) * (1 - 0.868 * std::exp(-sh));
      break;
  }
  e.c1 = k * c1;
  if (twoConductors(g.config)) {
    double a, b, c, d;
    if (betweenPlanes(g.config)) {
      a = 1.348 * pw(th, 0.094);
      b = pw(sh + 1.209, -2.336);
      c = 0.261 * std::log(1 + 7.806 * W / S);
      d = pw(sh + 0.66, -0.739);
    } else {
      a = 1.206 * pw(th, 0.1);
      b = pw(sh + 1.154, -2.22);
      c = 0.253 * std::log(1 + 7.168 * W / S);
      d = pw(sh + 0.54, -0.64);
    }
    e.c12 = k * (T / S + a * b + c * d);
  }
  // the formula holds only while the log is positive
  if (4 * H > (W + T) / 2) e.l = 0.2000577635 * std::log(4 * H / ((W + T) / 2));
  e.r = (g.copper ? 0.0172 : 0.0277) / T;
  e.texts = {"C1=" + F(*e.c1, 5, 3) + " fF/mm", "Cplate=" + F(*e.cplate, 5, 3) + " fF/mm",
             e.c12 ? "C12 =" + F(*e.c12, 5, 3) + " fF/mm" : std::string("Cx unknown"),
             e.l ? "L =" + F(*e.l, 5, 3) + " nH/mm" : std::string("L unknown"),
             "R =" + F(*e.r, 5, 3) + " ohm/square"};
  return e;
}

FieldCapacitances fieldCapacitances(const FieldGrid& layout, double er) {
  FieldCapacitances out;
  FieldGrid g;
  int first = -1, second = -1;
  for (std::size_t i = 0; i < layout.conductors().size(); ++i) {
    const auto& c = layout.conductors()[i];
    const int idx = static_cast<int>(i);
    if (c.kind == 1 && first < 0) first = idx;
    else if (c.kind == 1 && second < 0) second = idx;
    g.addConductor(c.x1 - 1, c.y1 - 1, c.x2, c.y2, c.kind, c.name, idx == first ? 1.0 : 0.0);
  }
  if (first < 0) return out;
  g.applyConductors();
  if (!g.solve()) return out;
  const double k = kEps0 * er;
  const double q1 = k * g.chargeSum(static_cast<std::size_t>(first));
  const double q2 = second < 0 ? 0 : k * g.chargeSum(static_cast<std::size_t>(second));
  out.ok = true;
  out.c1 = q1 + q2;
  out.c12 = -q2;
  out.ctotal = q1;
  return out;
}

std::string fieldCapacitanceText(const FieldCapacitances& c) {
  if (!c.ok) return "field: no signal conductor";
  return "field: C1=" + F(c.c1, 5, 3) + " fF/mm, C12=" + F(c.c12, 5, 3) + " fF/mm";
}

}  // namespace quill
