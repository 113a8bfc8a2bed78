// KLayout as an independent judge of our geometry. A test asks for it with
// QUILL_REQUIRE_KLAYOUT(), which skips with a clear message only where the
// program is missing (scripts/install-deps.sh installs it, so CI runs it).
//
//   QUILL_REQUIRE_KLAYOUT();
//   writeGds(gds, gdsBoxesOf(db), tech.lambda);
//   KLayoutDrc r = klayoutWidthSpace(gds, widthSpaceRules(db.layers));
//   EXPECT_TRUE(r.ran) << r.output;
//   EXPECT_EQ(r.violations.size(), 0u) << r.summary();
//
// runKLayout runs any batch Ruby script (-rd name=value become $name).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/Layers.h"

namespace quill::testing {

// klayout on the PATH (looked up once)
bool klayoutAvailable();
// why a KLayout test skips
std::string klayoutMissing();

struct ToolRun {
  int exitCode = -1;   // -1 when the program could not be started
  std::string output;  // standard output and error together
};
using ScriptVars = std::vector<std::pair<std::string, std::string>>;

// klayout -b -r script -rd name=value ...
ToolRun runKLayout(const std::string& scriptPath, const ScriptVars& vars = {});
// the same with the script given as Ruby source
ToolRun runKLayoutSource(const std::string& rubySource, const ScriptVars& vars = {});

// one layer's rules in lambda (the GDS database unit of writeGds)
struct LayerRule {
  int layer = 0;
  std::string name;
  std::int32_t width = 0, space = 0;
};
// the width and spacing rules of the drawn layers nwell .. metal6 as the
// last rule file left them in the layer table (rules below 1 are left out)
std::vector<LayerRule> widthSpaceRules(const LayerTable& layers);

enum class Metric { Projection, Euclidean };

struct KLayoutViolation {
  std::string check;  // "width" or "space"
  int layer = 0;
  std::string layerName;
  std::int32_t rule = 0;
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // extent of the offending edge pair
  std::string text() const;
};

struct KLayoutDrc {
  bool ran = false;  // KLayout read the file and finished the checks
  std::string output;
  std::vector<KLayoutViolation> violations;
  // the first few violations, one a line
  std::string summary(std::size_t most = 10) const;
};

// KLayout's own width and space checks on every layer of a GDS file written
// by writeGds. Projection measures along x and y only (the way Manhattan
// rules are meant); Euclidean also measures across corners.
KLayoutDrc klayoutWidthSpace(const std::string& gdsPath, const std::vector<LayerRule>& rules,
                             Metric metric = Metric::Projection);

// KLayout's flattening of a layout file (any format it reads: every top
// cell, every layer by name or "layer/datatype") against our boxes and texts.
// Coordinates in nm; texts as "string x y".
using NamedRects = std::map<std::string, std::vector<std::array<long long, 4>>>;
struct KLayoutLayers {
  std::map<std::string, std::string> layers;  // name -> "cif A list B xor C" (A: the file's merged area)
  std::set<std::string> texts;
  std::string raw;
  // every layer's XOR is empty (and there is a layer)
  bool allZero() const;
};
KLayoutLayers klayoutCompareLayers(const std::string& dir, const std::string& file, const NamedRects& boxes,
                                   const std::set<std::string>& texts);

}  // namespace quill::testing

// Skips the test with the reason when KLayout is not installed.
#define QUILL_REQUIRE_KLAYOUT()                                                                  \
  do {                                                                                           \
    if (!::quill::testing::klayoutAvailable()) GTEST_SKIP() << ::quill::testing::klayoutMissing(); \
  } while (0)
