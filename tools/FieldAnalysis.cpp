#include "tools/FieldAnalysis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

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

namespace {

// Sparse rows (CSR) of one level's equations.
struct Sparse {
  int n = 0;
  std::vector<int> start{0}, col;
  std::vector<double> val;
  void push(int c, double v) {
    col.push_back(c);
    val.push_back(v);
  }
  void endRow() { start.push_back(static_cast<int>(col.size())); }
};

// Transpose of a CSR matrix with nc columns.
Sparse transpose(const Sparse& a, int nc) {
  Sparse t;
  t.n = nc;
  t.start.assign(static_cast<std::size_t>(nc) + 1, 0);
  for (int c : a.col) ++t.start[static_cast<std::size_t>(c) + 1];
  for (int i = 0; i < nc; ++i) t.start[static_cast<std::size_t>(i) + 1] += t.start[static_cast<std::size_t>(i)];
  t.col.resize(a.col.size());
  t.val.resize(a.val.size());
  std::vector<int> fill(t.start.begin(), t.start.end() - 1);
  for (int i = 0; i < a.n; ++i)
    for (int k = a.start[static_cast<std::size_t>(i)]; k < a.start[static_cast<std::size_t>(i) + 1]; ++k) {
      const int at = fill[static_cast<std::size_t>(a.col[static_cast<std::size_t>(k)])]++;
      t.col[static_cast<std::size_t>(at)] = i;
      t.val[static_cast<std::size_t>(at)] = a.val[static_cast<std::size_t>(k)];
    }
  return t;
}

// a (n x m) times b (m x nc)
Sparse multiply(const Sparse& a, const Sparse& b, int nc) {
  Sparse c;
  c.n = a.n;
  c.start.reserve(static_cast<std::size_t>(a.n) + 1);
  c.col.reserve(static_cast<std::size_t>(a.n) * 12);
  c.val.reserve(static_cast<std::size_t>(a.n) * 12);
  std::vector<double> acc(static_cast<std::size_t>(nc), 0.0);
  std::vector<int> mark(static_cast<std::size_t>(nc), -1), used;
  for (int i = 0; i < a.n; ++i) {
    used.clear();
    for (int k = a.start[static_cast<std::size_t>(i)]; k < a.start[static_cast<std::size_t>(i) + 1]; ++k) {
      const int j = a.col[static_cast<std::size_t>(k)];
      const double av = a.val[static_cast<std::size_t>(k)];
      for (int l = b.start[static_cast<std::size_t>(j)]; l < b.start[static_cast<std::size_t>(j) + 1]; ++l) {
        const auto q = static_cast<std::size_t>(b.col[static_cast<std::size_t>(l)]);
        if (mark[q] != i) {
          mark[q] = i;
          acc[q] = 0;
          used.push_back(static_cast<int>(q));
        }
        acc[q] += av * b.val[static_cast<std::size_t>(l)];
      }
    }
    for (int q : used) c.push(q, acc[static_cast<std::size_t>(q)]);
    c.endRow();
  }
  return c;
}

// The Galerkin product r a p when every coarse equation couples a point only
// to its eight neighbours (the columns wrapping around): summed straight into
// nine slots per point instead of two general products. False when some
// coupling reaches further.
bool galerkinStencil(const Sparse& a, const Sparse& p, int cx, int cy, Sparse& out) {
  const auto n = static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy);
  std::vector<double> st(n * 9, 0.0);
  std::vector<char> used(n * 9, 0);
  // coarse coordinates looked up, not divided out in the inner loop
  std::vector<int> px(n), py(n);
  for (std::size_t c = 0; c < n; ++c) {
    px[c] = static_cast<int>(c % static_cast<std::size_t>(cx));
    py[c] = static_cast<int>(c / static_cast<std::size_t>(cx));
  }
  for (int i = 0; i < a.n; ++i) {
    const int p0 = p.start[static_cast<std::size_t>(i)], p1 = p.start[static_cast<std::size_t>(i) + 1];
    if (p0 == p1) continue;  // a held point: no coarse equation leans on its row
    for (int ka = a.start[static_cast<std::size_t>(i)]; ka < a.start[static_cast<std::size_t>(i) + 1]; ++ka) {
      const int j = a.col[static_cast<std::size_t>(ka)];
      const double av = a.val[static_cast<std::size_t>(ka)];
      for (int kp = p0; kp < p1; ++kp) {
        const int ci = p.col[static_cast<std::size_t>(kp)];
        const double w = p.val[static_cast<std::size_t>(kp)] * av;
        const int ix = px[static_cast<std::size_t>(ci)], iy = py[static_cast<std::size_t>(ci)];
        for (int kq = p.start[static_cast<std::size_t>(j)]; kq < p.start[static_cast<std::size_t>(j) + 1]; ++kq) {
          const int cj = p.col[static_cast<std::size_t>(kq)];
          int dx = px[static_cast<std::size_t>(cj)] - ix;
          const int dy = py[static_cast<std::size_t>(cj)] - iy;
          if (dx > 1) dx -= cx;
          if (dx < -1) dx += cx;
          if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return false;
          const std::size_t slot = static_cast<std::size_t>(ci) * 9 + static_cast<std::size_t>((dy + 1) * 3 + dx + 1);
          st[slot] += w * p.val[static_cast<std::size_t>(kq)];
          used[slot] = 1;
        }
      }
    }
  }
  out = Sparse{};
  out.n = static_cast<int>(n);
  out.start.reserve(n + 1);
  out.col.reserve(n * 9);
  out.val.reserve(n * 9);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      const std::size_t base = static_cast<std::size_t>(y * cx + x) * 9;
      for (int k = 0; k < 9; ++k)
        if (used[base + static_cast<std::size_t>(k)]) {
          const int dx = k % 3 - 1, dy = k / 3 - 1;
          out.push((y + dy) * cx + (x + dx + cx) % cx, st[base + static_cast<std::size_t>(k)]);
        }
      out.endRow();
    }
  return true;
}

// Geometric multigrid on the sweep's equations: bilinear interpolation from
// every other point, coarse equations by the Galerkin product, so the wrap,
// the stand-in neighbours and the held points need no rules of their own
// below the finest level. Used as a defect correction of the fine
// equations: the fixed point is the sweep's.
class Multigrid {
 public:
  // a: the fine equations on an nx x ny grid, held[i] true where the
  // correction must stay 0
  Multigrid(Sparse a, int nx, int ny, std::vector<char> held) {
    levels_.push_back({std::move(a), {}, {}, nx, ny, std::move(held), {}, {}, {}, {}});
    while (levels_.back().a.n > 64) {
      Level& f = levels_.back();
      const int cx = (f.nx + 1) / 2, cy = (f.ny + 1) / 2;
      Sparse p = interpolation(f, cx, cy);
      Sparse r = transpose(p, cx * cy);
      Sparse ac;
      if (!galerkinStencil(f.a, p, cx, cy, ac)) ac = multiply(r, multiply(f.a, p, cx * cy), cx * cy);
      // a coarse point no fine free point leans on: keep its correction 0
      std::vector<char> dead(static_cast<std::size_t>(cx * cy), 0);
      Sparse fixedA;
      fixedA.n = ac.n;
      fixedA.start.reserve(ac.start.size());
      fixedA.col.reserve(ac.col.size() + static_cast<std::size_t>(ac.n));
      fixedA.val.reserve(ac.val.size() + static_cast<std::size_t>(ac.n));
      for (int i = 0; i < ac.n; ++i) {
        bool any = false;
        for (int k = ac.start[static_cast<std::size_t>(i)]; k < ac.start[static_cast<std::size_t>(i) + 1]; ++k)
          if (ac.val[static_cast<std::size_t>(k)] != 0) any = true;
        if (!any) {
          dead[static_cast<std::size_t>(i)] = 1;
          fixedA.push(i, 1.0);
        } else {
          for (int k = ac.start[static_cast<std::size_t>(i)]; k < ac.start[static_cast<std::size_t>(i) + 1]; ++k)
            fixedA.push(ac.col[static_cast<std::size_t>(k)], ac.val[static_cast<std::size_t>(k)]);
        }
        fixedA.endRow();
      }
      f.p = std::move(p);
      f.r = std::move(r);
      levels_.push_back({std::move(fixedA), {}, {}, cx, cy, std::move(dead), {}, {}, {}, {}});
    }
    for (Level& l : levels_) {
      l.diag.assign(static_cast<std::size_t>(l.a.n), 1.0);
      for (int i = 0; i < l.a.n; ++i)
        for (int k = l.a.start[static_cast<std::size_t>(i)]; k < l.a.start[static_cast<std::size_t>(i) + 1]; ++k)
          if (l.a.col[static_cast<std::size_t>(k)] == i) l.diag[static_cast<std::size_t>(i)] = l.a.val[static_cast<std::size_t>(k)];
      l.x.assign(static_cast<std::size_t>(l.a.n), 0.0);
      l.b.assign(static_cast<std::size_t>(l.a.n), 0.0);
      l.res.assign(static_cast<std::size_t>(l.a.n), 0.0);
    }
    factorCoarsest();
  }

  // Smooths the finest level in place (forward, or in reverse order after
  // the coarse correction); the sparse Gauss-Seidel when not set.
  std::function<void(double*, bool)> fineSmoother;

  // one V-cycle on the fine equations a u = b
  void cycle(std::vector<double>& u, const std::vector<double>& b) {
    levels_[0].x.swap(u);
    levels_[0].b = b;
    vcycle(0);
    levels_[0].x.swap(u);
  }

 private:
  struct Level {
    Sparse a, p, r;  // p: interpolation from the next level, r its transpose
    int nx, ny;
    std::vector<char> held;
    std::vector<double> diag, x, b, res;
  };
  std::vector<Level> levels_;
  std::vector<double> lu_;  // dense factors of the coarsest level
  std::vector<int> pivot_;

  static Sparse interpolation(const Level& f, int cx, int cy) {
    Sparse p;
    p.n = f.a.n;
    auto taps = [](int i, int nc, int out[2], double w[2]) {
      if (i % 2 == 0) {
        out[0] = i / 2;
        w[0] = 1;
        return 1;
      }
      if ((i + 1) / 2 < nc) {
        out[0] = i / 2;
        out[1] = i / 2 + 1;
        w[0] = w[1] = 0.5;
        return 2;
      }
      out[0] = i / 2;  // past the last coarse point: carry its value
      w[0] = 1;
      return 1;
    };
    for (int y = 0; y < f.ny; ++y)
      for (int x = 0; x < f.nx; ++x) {
        if (!f.held[static_cast<std::size_t>(y * f.nx + x)]) {
          int tx[2], ty[2];
          double wx[2], wy[2];
          const int nx = taps(x, cx, tx, wx), ny = taps(y, cy, ty, wy);
          for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) p.push(ty[j] * cx + tx[i], wy[j] * wx[i]);
        }
        p.endRow();
      }
    return p;
  }

  void gaussSeidel(Level& l, bool forward) {
    const int n = l.a.n;
    for (int s = 0; s < n; ++s) {
      const int i = forward ? s : n - 1 - s;
      double sum = l.b[static_cast<std::size_t>(i)];
      for (int k = l.a.start[static_cast<std::size_t>(i)]; k < l.a.start[static_cast<std::size_t>(i) + 1]; ++k)
        sum -= l.a.val[static_cast<std::size_t>(k)] * l.x[static_cast<std::size_t>(l.a.col[static_cast<std::size_t>(k)])];
      l.x[static_cast<std::size_t>(i)] += sum / l.diag[static_cast<std::size_t>(i)];
    }
  }

  void vcycle(std::size_t k) {
    Level& l = levels_[k];
    if (k + 1 == levels_.size()) {
      solveCoarsest(l);
      return;
    }
    smooth(k, true);
    // residual, restricted
    std::vector<double>& res = l.res;
    for (int i = 0; i < l.a.n; ++i) {
      double sum = l.b[static_cast<std::size_t>(i)];
      for (int q = l.a.start[static_cast<std::size_t>(i)]; q < l.a.start[static_cast<std::size_t>(i) + 1]; ++q)
        sum -= l.a.val[static_cast<std::size_t>(q)] * l.x[static_cast<std::size_t>(l.a.col[static_cast<std::size_t>(q)])];
      res[static_cast<std::size_t>(i)] = sum;
    }
    Level& c = levels_[k + 1];
    for (int i = 0; i < c.a.n; ++i) {
      double sum = 0;
      for (int q = l.r.start[static_cast<std::size_t>(i)]; q < l.r.start[static_cast<std::size_t>(i) + 1]; ++q)
        sum += l.r.val[static_cast<std::size_t>(q)] * res[static_cast<std::size_t>(l.r.col[static_cast<std::size_t>(q)])];
      c.b[static_cast<std::size_t>(i)] = sum;
    }
    std::fill(c.x.begin(), c.x.end(), 0.0);
    vcycle(k + 1);
    for (int i = 0; i < l.a.n; ++i)
      for (int q = l.p.start[static_cast<std::size_t>(i)]; q < l.p.start[static_cast<std::size_t>(i) + 1]; ++q)
        l.x[static_cast<std::size_t>(i)] += l.p.val[static_cast<std::size_t>(q)] * c.x[static_cast<std::size_t>(l.p.col[static_cast<std::size_t>(q)])];
    smooth(k, false);
  }

  void smooth(std::size_t k, bool forward) {
    if (k == 0 && fineSmoother) fineSmoother(levels_[0].x.data(), forward);
    else {
      gaussSeidel(levels_[k], forward);
      gaussSeidel(levels_[k], forward);
    }
  }

  void factorCoarsest() {
    const Level& l = levels_.back();
    const int n = l.a.n;
    lu_.assign(static_cast<std::size_t>(n * n), 0.0);
    auto at = [&](int i, int j) -> double& { return lu_[static_cast<std::size_t>(i * n + j)]; };
    for (int i = 0; i < n; ++i)
      for (int k = l.a.start[static_cast<std::size_t>(i)]; k < l.a.start[static_cast<std::size_t>(i) + 1]; ++k)
        at(i, l.a.col[static_cast<std::size_t>(k)]) += l.a.val[static_cast<std::size_t>(k)];
    pivot_.assign(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; ++j) {
      int best = j;
      for (int i = j + 1; i < n; ++i)
        if (std::abs(at(i, j)) > std::abs(at(best, j))) best = i;
      pivot_[static_cast<std::size_t>(j)] = best;
      if (best != j)
        for (int k = 0; k < n; ++k) std::swap(at(j, k), at(best, k));
      if (at(j, j) == 0) at(j, j) = 1;  // a singular coarse block: its correction is left to the smoother
      for (int i = j + 1; i < n; ++i) {
        const double m = at(i, j) /= at(j, j);
        if (m != 0)
          for (int k = j + 1; k < n; ++k) at(i, k) -= m * at(j, k);
      }
    }
  }

  void solveCoarsest(Level& l) {
    const int n = l.a.n;
    std::vector<double>& x = l.x;
    x = l.b;
    // whole rows were swapped while factoring: the swaps first, in order
    for (int j = 0; j < n; ++j) std::swap(x[static_cast<std::size_t>(j)], x[static_cast<std::size_t>(pivot_[static_cast<std::size_t>(j)])]);
    for (int j = 0; j < n; ++j)
      for (int i = j + 1; i < n; ++i) x[static_cast<std::size_t>(i)] -= lu_[static_cast<std::size_t>(i * n + j)] * x[static_cast<std::size_t>(j)];
    for (int i = n - 1; i >= 0; --i) {
      double s = x[static_cast<std::size_t>(i)];
      for (int k = i + 1; k < n; ++k) s -= lu_[static_cast<std::size_t>(i * n + k)] * x[static_cast<std::size_t>(k)];
      x[static_cast<std::size_t>(i)] = s / lu_[static_cast<std::size_t>(i * n + i)];
    }
  }
};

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

namespace {

// Row y (2..99) of one Jacobi sweep from c into n.
inline __attribute__((always_inline)) void jacobiRow(const double* __restrict c, double* __restrict n, int y) {
  const int r = (y - 1) * W, e = r + W - 1;
  if (y < 99) {
    // the grid wraps around in x on the left only
    n[r] = 0.25 * (c[r + W - 1] + c[r + 1] + c[r - W] + c[r + W]);
    for (int i = r + 1; i < e; ++i) n[i] = 0.25 * (c[i - 1] + c[i + 1] + c[i - W] + c[i + W]);
    n[e] = 0.25 * (c[e - 1] + c[e] + c[e - W] + c[e + W]);
  } else {
    // row 99: the point stands in for its upper neighbour
    n[r] = (c[r - W] + c[r - W + 1] + c[r + 1]) / 3;
    for (int i = r + 1; i < e; ++i) n[i] = 0.25 * (c[i - 1] + c[i + 1] + c[i - W] + c[i]);
    n[e] = (c[e - W] + c[e - W - 1] + c[e - 1]) / 3;
  }
}

// The same row from 64-byte aligned grids: the whole row in whole vectors
// with aligned stores (a row is 960 bytes), then its two ends again with
// their own rules. The ends' first pass reads the neighbouring rows' ends,
// which lie inside the grid.
inline __attribute__((always_inline)) void jacobiRowAligned(const double* __restrict c, double* __restrict n, int y) {
  const int r = (y - 1) * W, e = r + W - 1;
  double* out = static_cast<double*>(__builtin_assume_aligned(n + r, 64));
  const double* mid = static_cast<const double*>(__builtin_assume_aligned(c + r, 64));
  const double* down = static_cast<const double*>(__builtin_assume_aligned(c + r - W, 64));
  if (y < 99) {
    const double* up = static_cast<const double*>(__builtin_assume_aligned(c + r + W, 64));
    for (int x = 0; x < W; ++x) out[x] = 0.25 * (mid[x - 1] + mid[x + 1] + down[x] + up[x]);
    n[r] = 0.25 * (c[r + W - 1] + c[r + 1] + c[r - W] + c[r + W]);
    n[e] = 0.25 * (c[e - 1] + c[e] + c[e - W] + c[e + W]);
  } else {
    for (int x = 0; x < W; ++x) out[x] = 0.25 * (mid[x - 1] + mid[x + 1] + down[x] + mid[x]);
    n[r] = (c[r - W] + c[r - W + 1] + c[r + 1]) / 3;
    n[e] = (c[e - W] + c[e - W - 1] + c[e - 1]) / 3;
  }
}

// the points of one row a conductor holds
struct HeldSpan {
  int y, from, to;  // grid indices from..to inclusive
  double voltage;
};

// spans sorted by row (in conductor order within a row); first[y] is row y's first
struct HeldRows {
  std::vector<HeldSpan> spans;
  int first[kFieldH + 2] = {};
};

inline __attribute__((always_inline)) void holdRow(double* v, int y, const HeldRows& h) {
  for (int k = h.first[y]; k < h.first[y + 1]; ++k) {
    const HeldSpan& s = h.spans[static_cast<std::size_t>(k)];
    std::fill(v + s.from, v + s.to + 1, s.voltage);
  }
}

// Sweeps from v into n and back (64-byte aligned), pairs times. Every point of a sweep is
// independent of the others, so wider vectors change no sum: cloned for
// processors that have them.
__attribute__((target_clones("avx512f", "avx2", "default"))) void sweepPairs(double* __restrict v, double* __restrict n,
                                                                  int pairs, const HeldRows& held) {
  // Two sweeps per pass over the rows, the second one row behind the first,
  // so that the rows it reads are still in the cache: row y of the first
  // sweep needs rows y - 1..y + 1 of the grid, which the second overwrites
  // only up to row y - 1 after that. The same sums as one sweep at a time.
  for (int k = 0; k < pairs; ++k) {
    for (int y = 2; y <= 99; ++y) {
      jacobiRowAligned(v, n, y);
      holdRow(n, y, held);
      if (y >= 3) {
        jacobiRowAligned(n, v, y - 1);
        holdRow(v, y - 1, held);
      }
    }
    jacobiRowAligned(n, v, 99);
    holdRow(v, 99, held);
  }
}

// One colour's half of a red-black sweep, relaxed by omega: wt is 1 on that
// colour's free points and 0 elsewhere. Every neighbour of a point has the
// other colour, so each row is one vector operation: cloned for processors
// with wider vectors. The two corners of row 99 lean on a diagonal
// neighbour of their own colour and come last in their half.
__attribute__((target_clones("avx512f", "avx2", "default"))) void redBlackHalf(double* v, const double* wt,
                                                                    int colour, double omega) {
  double row[kFieldW];
  for (int y = 2; y <= 99; ++y) {
    const int r = (y - 1) * W;
    if (y < 99)
      for (int x = 1; x < W - 1; ++x) row[x] = 0.25 * (v[r + x - 1] + v[r + x + 1] + v[r + x - W] + v[r + x + W]);
    else  // row 99 stands in for its upper neighbour
      for (int x = 1; x < W - 1; ++x) row[x] = (v[r + x - 1] + v[r + x + 1] + v[r + x - W]) / 3;
    for (int x = 1; x < W - 1; ++x) v[r + x] += omega * wt[r + x] * (row[x] - v[r + x]);
    if (y == 99) continue;
    v[r] += omega * wt[r] * (0.25 * (v[r + W - 1] + v[r + 1] + v[r - W] + v[r + W]) - v[r]);
    const int e = r + W - 1;
    v[e] += omega * wt[e] * ((v[e - 1] + v[e - W] + v[e + W]) / 3 - v[e]);
  }
  const int r = 98 * W, e = r + W - 1;
  if (colour == 0) v[r] += omega * wt[r] * ((v[r - W] + v[r - W + 1] + v[r + 1]) / 3 - v[r]);
  else v[e] += omega * wt[e] * ((v[e - W] + v[e - W - 1] + v[e - 1]) / 3 - v[e]);
}

}  // namespace

void FieldGrid::sweep() {
  // rows 1 and 100 are never updated
  std::copy(v_.begin(), v_.begin() + W, next_.begin());
  std::copy(v_.end() - W, v_.end(), next_.end() - W);
  for (int y = 2; y <= 99; ++y) jacobiRow(v_.data(), next_.data(), y);
  v_.swap(next_);
  applyConductors();
}

void FieldGrid::sweeps(int count) {
  if (count <= 0) return;
  // aligned copies of the grid for whole-vector rows
  std::vector<double> scratch(2 * static_cast<std::size_t>(kPoints) + 8);
  void* base = scratch.data();
  std::size_t room = scratch.size() * sizeof(double);
  double* v = static_cast<double*>(std::align(64, 2 * kPoints * sizeof(double), base, room));
  double* n = v + kPoints;
  std::copy(v_.begin(), v_.end(), v);
  std::copy(v, v + W, n);
  std::copy(v + kPoints - W, v + kPoints, n + kPoints - W);
  // in conductor order within a row: where two overlap, the later one holds the point
  HeldRows held;
  for (int y = 2; y <= 99; ++y) {
    held.first[y] = static_cast<int>(held.spans.size());
    for (const FieldConductor& c : conductors_)
      if (c.x1 <= c.x2 && c.y1 <= y && y <= c.y2) held.spans.push_back({y, index(c.x1, y), index(c.x2, y), c.voltage});
  }
  held.first[100] = static_cast<int>(held.spans.size());
  sweepPairs(v, n, count / 2, held);
  std::copy(v, v + kPoints, v_.begin());
  if (count % 2) sweep();
  applyConductors();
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
  // Red-black relaxation on the sweep's own equations (a point that stands in
  // for a missing neighbour solves V = (a + b + c) / 3): the weight is 1 on
  // the free points of a colour, 0 elsewhere.
  std::vector<double> weight[2] = {std::vector<double>(kPoints, 0.0), std::vector<double>(kPoints, 0.0)};
  for (int y = 1; y <= kFieldH; ++y)
    for (int x = 1; x <= kFieldW; ++x) {
      const int i = index(x, y);
      if (!owner_[static_cast<std::size_t>(i)]) weight[(x + y) & 1][static_cast<std::size_t>(i)] = 1.0;
    }
  auto half = [&](double* v, int colour, double omega) { redBlackHalf(v, weight[colour].data(), colour, omega); };
  int it = 0;
  auto scale = [&] {
    double m = 0;
    for (double x : v_) m = std::max(m, std::abs(x));
    return std::max(m, vmax);
  };
  // a grid already solved needs no cycles (nor their setting up)
  bool done = residual() <= tolerance * scale();
  if (!done) {
    // multigrid first: a dozen cycles where over-relaxation needs a thousand sweeps
    Sparse a;
    a.n = kPoints;
    a.start.reserve(kPoints + 1);
    a.col.reserve(5 * kPoints);
    a.val.reserve(5 * kPoints);
    std::vector<double> b(kPoints, 0.0);
    std::vector<char> held(kPoints, 0);
    auto point = [](int x, int y) { return (y - 1) * W + (x - 1); };
    for (int y = 1; y <= kFieldH; ++y)
      for (int x = 1; x <= kFieldW; ++x) {
        const int i = point(x, y);
        a.push(i, 1.0);
        if (owner_[static_cast<std::size_t>(i)] || y == 1 || y == kFieldH) {
          held[static_cast<std::size_t>(i)] = 1;
          b[static_cast<std::size_t>(i)] = v_[static_cast<std::size_t>(i)];
        } else if (y == 99 && (x == 1 || x == kFieldW)) {
          const int in = x == 1 ? 2 : kFieldW - 1;
          for (int q : {point(x, 98), point(in, 98), point(in, 99)}) a.push(q, -1.0 / 3);
        } else if (x == kFieldW || y == 99) {
          // the point stands in for its missing neighbour
          for (int q : {point(x, y - 1), point(x - 1, y), y == 99 ? point(x + 1, y) : point(x, y + 1)}) a.push(q, -1.0 / 3);
        } else {
          for (int q : {point(x == 1 ? kFieldW : x - 1, y), point(x + 1, y), point(x, y - 1), point(x, y + 1)}) a.push(q, -0.25);
        }
        a.endRow();
      }
    Multigrid mg(std::move(a), kFieldW, kFieldH, std::move(held));
    // fine sweeps cost little beside the sparse levels: two each way
    mg.fineSmoother = [&](double* v, bool forward) {
      for (int k = 0; k < 2; ++k) {
        half(v, forward ? 0 : 1, 1.0);
        half(v, forward ? 1 : 0, 1.0);
      }
    };
    const int cycles = std::min(maxIterations, 100);
    for (; it < cycles; ++it) {
      if (residual() <= tolerance * scale()) {
        done = true;
        break;
      }
      mg.cycle(v_, b);
    }
  }
  // over-relaxation takes over should the cycles ever stall
  for (int k = 0; !done && it < maxIterations; ++it, ++k) {
    if (k % 16 == 0 && residual() <= tolerance * scale()) break;
    half(v_.data(), 0, omega_);
    half(v_.data(), 1, omega_);
  }
  double* v = v_.data();
  // the answer obeys the maximum principle; the cycles may leave a point a
  // rounding error beyond the held values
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
