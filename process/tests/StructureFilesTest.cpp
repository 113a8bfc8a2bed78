/*
 * Tests the writers of the dielectric stack file and the conductor files, comparing their bytes
 * with golden files and reading them back with small parsers of its own. The stack reader relies
 * on the index lines starting after three header lines, and the conductor reader on the "NCond = "
 * line and on lines whose sixth field is CU1. Each test writes into a testing::TempDir, and its
 * relative paths resolve inside that directory, as the dir.file lookups show.
 */
#include "process/StructureFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "process/tests/ProcessFixture.h"
#include "testing/Golden.h"

namespace quill {
namespace {

using testing::ProcessFixture;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// the expected bytes, kept in tests/data (QUILL_UPDATE_GOLDEN=1 writes them anew)
void expectGolden(const std::string& name, const std::string& actual) {
  // The path is relative to the tests' data folder; the match fails the test but does not stop it.
  EXPECT_TRUE(testing::matchesGolden("process/tests/data/" + name, actual));
}

// Splits on CR LF only. A trailing piece with no CR LF fails the test and is left out, so a file
// that ends without CR LF still yields its complete lines.
std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto e = bytes.find("\r\n", at);
    EXPECT_NE(e, std::string::npos) << "every line ends in CR LF";
    if (e == std::string::npos) break;
    out.push_back(bytes.substr(at, e - at));
    at = e + 2;
  }
  return out;
}

// ---- a reader of our own for what the solver is promised

struct StackLine {
  int index = 0;
  double eps = 0, thickness = 0;
  std::string material;
};

// The first three lines are headers. Lines whose first five fields do not parse as index, epsilon,
// loss, thickness and material (such as the parameter lines) are skipped, and a repeated index
// keeps its last line.
std::map<int, StackLine> readStack(const std::string& path) {
  std::map<int, StackLine> out;
  auto all = lines(readFile(path));
  for (std::size_t i = 3; i < all.size(); ++i) {
    std::istringstream in(all[i]);
    StackLine s;
    std::string loss;
    if (!(in >> s.index >> s.eps >> loss >> s.thickness >> s.material)) continue;
    out[s.index] = s;
  }
  return out;
}

struct InConductor {
  int n = 0, index = 0;
  double x0 = 0, width = 0, rho = 0;
};

// ncond stays -1 when no "NCond = " line exists. A line counts as a conductor only when its six
// fields parse and the material is CU1.
std::vector<InConductor> readConductors(const std::string& path, int& ncond) {
  std::vector<InConductor> out;
  auto all = lines(readFile(path));
  ncond = -1;
  for (const auto& l : all) {
    if (l.rfind("NCond = ", 0) == 0) ncond = std::atoi(l.c_str() + 8);
    std::istringstream in(l);
    InConductor c;
    std::string material;
    if (in >> c.n >> c.index >> c.x0 >> c.width >> c.rho >> material && material == "CU1") out.push_back(c);
  }
  return out;
}

TEST(StructureFiles, DielectricStackOfTwoMetals) {
  ProcessFixture f;  // two metal levels
  testing::TempDir dir;
  const std::string path = "cmos5v.str";
  StructureFileResult r = writeStructureFile(f.db.layers, f.tech, path);
  ASSERT_TRUE(r.written) << r.message;
  EXPECT_EQ(r.message, "Create \"cmos5v.str\" to describe the layers of \"" + f.tech.technologyName +
                           "\" technology.");
  const std::string bytes = readFile(dir.file(path));
  expectGolden("cmos5v.str", bytes);
  EXPECT_EQ(lines(bytes), r.lines);
  // the index lines from the top down, then the parameters
  const auto all = lines(bytes);
  // Two header lines, the Ncou line, six index lines, the parameter title and the parameter
  // values.
  ASSERT_EQ(all.size(), 11u);
  EXPECT_EQ(all[1], "Ncou = INF   6 GND");
  const char* materials[] = {"SI3N4", "SIO2", "LOWK", "SIO2", "LOWK", "SIO2"};
  for (int i = 0; i < 6; ++i) {
    std::istringstream in(all[static_cast<std::size_t>(3 + i)]);
    int index = 0;
    in >> index;
    // Indexes run from 6 at the top down to 1.
    EXPECT_EQ(index, 6 - i);
    EXPECT_NE(all[static_cast<std::size_t>(3 + i)].find(materials[i]), std::string::npos);
  }
  EXPECT_EQ(all[9], "--- Parameters: image, iteration ------");
  EXPECT_EQ(all[10], "Param =  6 001");
}

TEST(StructureFiles, StackAddsUpToEveryMetalHeight) {
  for (const char* rules : {"cmos5v.rul", "default.rul", "dsm12.rul"}) {
    ProcessFixture f(rules);
    testing::TempDir dir;
    ASSERT_TRUE(writeStructureFile(f.db.layers, f.tech, "t.str").written);
    const auto stack = readStack(dir.file("t.str"));
    const int m = f.tech.metalLevels;
    // With m metals, index 2k-1 is the dielectric under metal k, index 2k is metal k's own level,
    // 2m+1 is the oxide above the top metal and 2m+2 is the nitride cap.
    ASSERT_EQ(static_cast<int>(stack.size()), 2 * m + 2) << rules;
    const auto& L = f.db.layers;
    double sum = 0;
    for (int k = 1; k <= m; ++k) {
      sum += stack.at(2 * k - 1).thickness;
      // Summing thicknesses from the bottom must reach each metal's height, so every dielectric
      // fills exactly the gap up to the next metal.
      EXPECT_NEAR(sum, L[metalLayer(k)].height, 0.0015) << rules << " metal " << k;
      EXPECT_NEAR(stack.at(2 * k).thickness, L[metalLayer(k)].thickness, 0.0005);
      EXPECT_NEAR(stack.at(2 * k).eps, L[metalLayer(k)].permittivity, 0.0005);
      sum += stack.at(2 * k).thickness;
    }
    sum += stack.at(2 * m + 1).thickness;
    // The tolerance is wider here because it sums the rounding of every level below.
    EXPECT_NEAR(sum, L[kNitride].height, 0.003) << rules;
    EXPECT_EQ(stack.at(2 * m + 2).material, "SI3N4");
  }
}

// A horizontal cut at y 5 from x -5 to 65 that crosses three wires: metal 0..40 over two poly
// gates, metal2 5..55, and metal 50..60. The date and time are fixed so the golden files do not
// change from run to run.
struct Wires {
  ProcessFixture f;
  CrossSection cs;
  Wires() {
    f.box(0, 0, 40, 10, kMetal);  // crosses two gates: still one wire
    f.box(10, -4, 12, 14, kPoly);
    f.box(20, -4, 22, 14, kPoly);
    f.box(50, 0, 60, 10, kMetal);
    f.box(5, 0, 55, 10, kMetal2);
    cs.compute(f.db, f.tech, {-5, 5, 65, 5}, 1200, 800, {});
  }
  ConductorFileRequest request() const {
    ConductorFileRequest r;
    r.inPath = "wires.in";
    r.iniPath = "wires.ini";
    r.structurePath = "cmos5v.str";
    // Both meshes come from the technology, as the dialog's mesh fields do when it opens.
    r.meshX = r.meshY = defaultMesh(f.tech);
    r.date = "01/01/2026";
    r.time = "00:00:00";
    return r;
  }
};

TEST(StructureFiles, ConductorsOfTheCutAsDrawn) {
  Wires w;
  testing::TempDir dir;
  StructureFileResult r = writeConductorFiles(w.cs, w.f.db.layers, w.f.tech, w.request());
  ASSERT_TRUE(r.written) << r.message;
  EXPECT_EQ(r.files, (std::vector<std::string>{"wires.in", "wires.ini"}));
  expectGolden("wires.in", readFile(dir.file("wires.in")));
  expectGolden("wires.ini", readFile(dir.file("wires.ini")));
  int ncond = 0;
  const auto c = readConductors(dir.file("wires.in"), ncond);
  ASSERT_EQ(ncond, 3);
  ASSERT_EQ(c.size(), 3u);
  // px is the width of one pixel in µm, and measured positions may be off by two pixels.
  const double lambda = w.f.tech.lambda, px = lambda / w.cs.scale();
  struct Want {
    int index;
    std::int32_t x1, x2;
    int layer;
  };
  // Conductors come in order of their left edges. Metal is at stack index 2 and metal2 at 4,
  // matching the even indices of the metal levels in the stack.
  const Want want[] = {{2, 0, 40, kMetal}, {4, 5, 55, kMetal2}, {2, 50, 60, kMetal}};
  for (int i = 0; i < 3; ++i) {
    const auto& got = c[static_cast<std::size_t>(i)];
    const Want& e = want[i];
    EXPECT_EQ(got.n, i + 1);
    EXPECT_EQ(got.index, e.index);
    // x0 is measured from the cut's start at -5. For the first wire: (0 - (-5)) × lambda.
    EXPECT_NEAR(got.x0, (e.x1 - (-5)) * lambda, 2 * px) << i;
    EXPECT_NEAR(got.width, (e.x2 - e.x1) * lambda, 2 * px) << i;
    const auto& L = w.f.db.layers[e.layer];
    // The resistivity is the sheet resistance times the thickness, scaled by 1e-6, within 0.1%.
    EXPECT_NEAR(got.rho, 1e-6 * L.sheetResistance * L.thickness, 1e-3 * got.rho) << i;
  }
}

TEST(StructureFiles, LimitOfTheSolverAndFilesWholeOrNotAtAll) {
  ProcessFixture f;
  for (int i = 0; i < 40; ++i) f.box(4 * i, 0, 4 * i + 2, 10, kMetal);
  CrossSection cs;
  // Forty strips 2 wide with gaps of 2, so every strip is its own conductor.
  cs.compute(f.db, f.tech, {-2, 5, 162, 5}, 1600, 800, {});
  ASSERT_EQ(cs.conductors().size(), 40u);
  testing::TempDir dir;
  ConductorFileRequest r;
  r.inPath = "many.in";
  r.iniPath = "many.ini";
  StructureFileResult res = writeConductorFiles(cs, f.db.layers, f.tech, r);
  ASSERT_TRUE(res.written);
  // 40 conductors, of which 32 are written and 8 are reported as left out in both the count and
  // the message.
  EXPECT_EQ(res.leftOut, 8);
  EXPECT_NE(res.message.find("8 conductors left out"), std::string::npos) << res.message;
  int ncond = 0;
  EXPECT_EQ(readConductors(dir.file("many.in"), ncond).size(), 32u);
  EXPECT_EQ(ncond, 32);

  // a folder that is not there: no file, and the failure is said
  r.inPath = "missing/x.in";
  r.iniPath = "missing/x.ini";
  res = writeConductorFiles(cs, f.db.layers, f.tech, r);
  EXPECT_FALSE(res.written);
  EXPECT_NE(res.message.find("Cannot write"), std::string::npos);
  // The writer does not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  StructureFileResult s = writeStructureFile(f.db.layers, f.tech, "missing/t.str");
  EXPECT_FALSE(s.written);
  // a file in the way of the target folder: nothing left beside it either
  std::ofstream(dir.file("plain")) << "x";
  // The aggregate fills the request's fields in their declared order.
  res = writeConductorFiles(cs, f.db.layers, f.tech, {"plain/x.in", "plain/x.ini", "", "1", "1", "", ""});
  EXPECT_FALSE(res.written);
  // The failed write left nothing in the directory beyond the three earlier entries.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // many.in, many.ini, plain

  // a section too narrow to draw has nothing to describe
  cs.compute(f.db, f.tech, {-2, 5, 162, 5}, 3, 800, {});
  res = writeConductorFiles(cs, f.db.layers, f.tech, {"n.in", "n.ini", "", "1", "1", "", ""});
  EXPECT_FALSE(res.written);
  EXPECT_FALSE(std::filesystem::exists(dir.file("n.in")));
}

TEST(StructureFiles, ExtensionsAndMesh) {
  // Only the extension of the last path component is replaced; a name without one, such as "c"
  // under "a.b", gets the extension added.
  EXPECT_EQ(replaceExtension("a/b.rul", "str"), "a/b.str");
  EXPECT_EQ(replaceExtension("a.b/c", "in"), "a.b/c.in");
  EXPECT_EQ(replaceExtension("x.msk", "ini"), "x.ini");
  ProcessFixture f;
  EXPECT_EQ(defaultMesh(f.tech), "0.100");
}

}  // namespace
}  // namespace quill
