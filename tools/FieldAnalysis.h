// Interconnect field analysis: the cross-section of one or two lines above a
// ground plane (optionally under a second plane) on a 120 x 100 potential
// grid, solved by neighbour averaging, with field lines, field capacitances
// and closed-form estimates of the line's C, L and R.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill {

constexpr int kFieldW = 120, kFieldH = 100;
constexpr int kMaxFieldConductors = 20;
// one grid unit is 1/30 µm
constexpr double kFieldUnitsPerUm = 30;

enum class FemConfig { One, Two, OneBetween, TwoBetween };

inline bool twoConductors(FemConfig c) { return c == FemConfig::Two || c == FemConfig::TwoBetween; }
inline bool betweenPlanes(FemConfig c) { return c == FemConfig::OneBetween || c == FemConfig::TwoBetween; }

// grid points x1..x2, y1..y2 inclusive
struct FieldConductor {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int kind = 0;  // 0 ground, 1 signal
  std::string name;
  double voltage = 0;
  bool clipped = false;  // the rectangle asked reached past the grid
  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  bool empty() const { return x1 > x2 || y1 > y2; }
};

// The window's fields as stored numbers (µm, V).
struct FemGeometry {
  double w = 0.24, h = 0.4, t = 0.4, s = 0.24, er = 2.5, v1 = 1.5, v2 = 0.0;
  FemConfig config = FemConfig::One;
  bool copper = true;
};

class FieldGrid {
 public:
  FieldGrid();
  // (x, y), x = 1..120, y = 1..100, y = 1 at the bottom
  double& at(int x, int y) { return v_[index(x, y)]; }
  double at(int x, int y) const { return v_[index(x, y)]; }
  static int index(int x, int y) { return (y - 1) * kFieldW + (x - 1); }
  const std::vector<double>& values() const { return v_; }

  const std::vector<FieldConductor>& conductors() const { return conductors_; }
  // every point to 0 V, no conductors
  void clear();
  // Adds the points (x, y) with x1 < x <= x2 and y1 < y <= y2, limited to the
  // grid, and sets them to the voltage. False when the table is full.
  bool addConductor(int x1, int y1, int x2, int y2, int kind, const std::string& name, double voltage);
  // conductor index + 1 holding the point, else 0
  int conductorAt(int x, int y) const { return owner_[static_cast<std::size_t>(index(x, y))]; }
  // every conductor's points back to its voltage
  void applyConductors();
  void setVoltage(std::size_t conductor, double v);

  // One literal Jacobi sweep of the window's rules, conductors restored.
  void sweep();
  void sweeps(int n);
  // Largest change one Jacobi sweep would make (conductor points excluded).
  double residual() const;
  // Solves the fixed point of the sweep by over-relaxation until the
  // residual is at most tolerance x max |V|. False when maxIterations ran out.
  bool solve(double tolerance = 1e-10, int maxIterations = 200000, int* iterations = nullptr);

  // the over-relaxation factor of solve (1 is Gauss-Seidel)
  void setRelaxation(double omega) { omega_ = omega; }

  double minimum() const;
  double maximum() const;

  // charge of conductor k (index into conductors()) over 8.85 er, in V:
  // the sum of V(p) - V(q) over its points and their neighbours outside it
  double chargeSum(std::size_t k) const;

 private:
  std::vector<double> v_, next_;
  std::vector<std::uint8_t> owner_;  // conductor index + 1, or 0
  std::vector<int> fixed_;           // grid indices held by a conductor
  std::vector<FieldConductor> conductors_;
  double omega_ = 1.97;
  void rebuildFixed();
};

// the potential differences across each cell (lower-left point x, y), x = 2..119, y = 2..99
struct FieldVectors {
  std::vector<double> ex, ey;  // indexed as FieldGrid::index
  double exAt(int x, int y) const { return ex[static_cast<std::size_t>(FieldGrid::index(x, y))]; }
  double eyAt(int x, int y) const { return ey[static_cast<std::size_t>(FieldGrid::index(x, y))]; }
};
FieldVectors fieldVectors(const FieldGrid& g);

// one step of a field line, in grid coordinates
struct FieldSegment {
  double x1, y1, x2, y2;
};
// Traces from every point just outside the first signal conductor down the
// potential; each trace stops after 12000 steps (the grid's point count).
std::vector<FieldSegment> fieldLines(const FieldGrid& g, const FieldVectors& f);
constexpr int kMaxFieldLineSteps = 12000;

// The geometry of the four configurations. Reads the texts as the window
// does: a geometry text that does not parse or is out of range keeps the
// previous value; with an invalid voltage nothing else changes and false is
// returned.
struct FemTexts {
  std::string w, h, t, s, er, v1, v2;
};
bool readFemTexts(const FemTexts& texts, FemGeometry& g);
void generateGeometry(const FemGeometry& g, FieldGrid& grid);

// Closed-form estimates (fF/mm, nH/mm, ohm/square); empty where unknown.
struct FemEstimates {
  std::optional<double> cplate, c1, c12, l, r;
  // the five result lines: C1, Cplate, C12 (or "Cx unknown"), L, R
  std::vector<std::string> texts;
};
FemEstimates femEstimates(const FemGeometry& g);

// Field capacitances per length (fF/mm) from a converged solve with the
// first signal conductor at 1 V and every other conductor at 0 V.
struct FieldCapacitances {
  bool ok = false;  // a signal conductor exists and the solve converged
  double c1 = 0, c12 = 0, ctotal = 0;
};
FieldCapacitances fieldCapacitances(const FieldGrid& layout, double er);
// "field: C1=... fF/mm, C12=... fF/mm"
std::string fieldCapacitanceText(const FieldCapacitances& c);

}  // namespace quill
