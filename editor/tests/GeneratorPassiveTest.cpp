// The passive generators and the logo: every element in every bundled
// technology under our checker (all rules, surfaces included) and KLayout's
// width and space checks; the values they announce; the font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "core/RuleFile.h"
#include "editor/GeneratorLogo.h"
#include "editor/GeneratorPassive.h"
#include "testing/DataFiles.h"
#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/CurrentCircuit.h"
#include "verify/Drc.h"

namespace quill {
namespace {

// Same loader as elsewhere: a failed load is a non-fatal expectation naming the file.
struct Tech {
  std::string file;
  TechnologyRules tech;
  LayerTable layers;
  explicit Tech(const std::string& name) : file(name) {
    SilentStatus status;
    DebugLog debug;
    EXPECT_TRUE(loadRuleFile(tech, layers, testing::dataFile(name), status, debug)) << name;
  }
};

using Place = std::function<bool(LayoutGenerator&, const LayerTable&, std::int64_t, std::int64_t)>;
// A named placement: the callback draws one element at the given origin through the generator and
// reports success.
struct Element {
  std::string name;
  Place place;
};

// Builds every element for one technology. Per material there are 4 part counts × 2 salicide
// choices × 3 values × 2 widths = 48 resistors; the second poly is tried only with double poly.
std::vector<Element> passivesOf(const Tech& t) {
  std::vector<Element> out;
  const TechnologyRules& tech = t.tech;
  const int top = topMetalLevel(tech);
  std::vector<int> materials = {kPoly, kDiffn, kDiffp, kNwell};
  if (tech.doublePoly) materials.push_back(kPoly2);
  for (int m : materials)
    for (std::int64_t parts : {1, 2, 3, 5})
      for (bool noSali : {false, true})
        for (double ohms : {100.0, 1000.0, 100000.0})
          for (std::int64_t width : {1, 10}) {
            // Fields in order: value, parts, width, material, unsalicided, then two flags set true
            // throughout these tests.
            ResistorRequest r{ohms, parts, width, m, noSali, true, true};
            out.push_back({"resistor " + t.layers[m].name + " " + std::to_string(parts) + " parts " +
                               std::to_string(int(ohms)) + " ohm width " + std::to_string(width) +
                               (noSali ? " unsalicided" : ""),
                           [r](LayoutGenerator& g, const LayerTable& l, std::int64_t x, std::int64_t y) {
                             return AddResistor(g, l, r, x, y);
                           }});
          }
  for (bool p : {true, false})
    for (auto [rows, cols] : {std::pair{1, 1}, {10, 1}, {3, 4}})
      for (bool pol : {true, false}) {
        // p+ or n+, rows, columns, and the ring flag. Every combination of the three shapes is
        // made with and without the ring, 12 diodes in all.
        DiodeRequest d{p, rows, cols, pol};
        out.push_back({std::string("diode ") + (p ? "p+" : "n+") + " " + std::to_string(rows) + "x" +
                           std::to_string(cols) + (pol ? " ring" : ""),
                       [d](LayoutGenerator& g, const LayerTable&, std::int64_t x, std::int64_t y) {
                         return AddDiode(g, d, x, y);
                       }});
      }
  for (double pf : {0.01, 0.1, 1.0}) {
    // Poly/poly2 capacitors are built only where planCapacitor accepts them: double poly and a
    // positive poly2 plate capacitance.
    if (tech.doublePoly && t.layers[kPoly2].plateCapacitance > 0) {
      CapacitorRequest c{pf, false, {}};
      out.push_back({"capacitor poly/poly2 " + std::to_string(pf) + " pF",
                     [c](LayoutGenerator& g, const LayerTable& l, std::int64_t x, std::int64_t y) {
                       return AddCapacitor(g, l, c, x, y);
                     }});
    }
    // Metal ranges past the top level are skipped. With two metal levels, {1,top} and {top-1,top}
    // both become {1,2}, so that range appears three times.
    for (auto [lo, hi] : {std::pair{1, 2}, {2, 3}, {1, top}, {top - 1, top}}) {
      if (hi > top) continue;
      CapacitorRequest c{pf, true, {}};
      // Sets the contiguous levels lo..hi; index lv-1 maps metal1 to entry 0.
      for (int lv = lo; lv <= hi; ++lv) c.metals[static_cast<std::size_t>(lv - 1)] = true;
      out.push_back({"capacitor metal" + std::to_string(lo) + "-metal" + std::to_string(hi) + " " +
                         std::to_string(pf) + " pF",
                     [c](LayoutGenerator& g, const LayerTable& l, std::int64_t x, std::int64_t y) {
                       return AddCapacitor(g, l, c, x, y);
                     }});
    }
  }
  for (std::int64_t turns : {1, 2, 5})
    for (auto [lo, hi] : {std::pair{2, 2}, {1, 1}, {1, 2}, {top - 1, top}})
      for (double w : {20.0, 1.0}) {
        InductorRequest r;
        r.turns = turns;
        r.width = w;
        r.spacing = w / 4;
        // The hollow must exceed the width (a hollow equal to the width is refused), so the 1.0
        // width uses 30 and the 20 width uses 100.
        r.hollow = w == 1.0 ? 30 : 100;
        r.metals = {};
        for (int lv = lo; lv <= hi; ++lv) r.metals[static_cast<std::size_t>(lv - 1)] = true;
        out.push_back({"inductor " + std::to_string(turns) + " turns metal" + std::to_string(lo) + "-metal" +
                           std::to_string(hi) + " width " + std::to_string(w),
                       [r](LayoutGenerator& g, const LayerTable& l, std::int64_t x, std::int64_t y) {
                         return AddInductor(g, l, r, x, y);
                       }});
      }
  // Six layers including the top metal, each at 100 and 1 µm. The text covers the punctuation,
  // digits, lower-case letters and three codes above 127.
  std::vector<int> logoLayers = {kMetal, kMetal2, kPoly, kDiffn, kNwell, metalLayer(top)};
  for (int layer : logoLayers)
    for (double size : {100.0, 1.0}) {
      LogoRequest r;
      r.text = "Quillmere 2026 %&@ !\"#$'()*+,-./:;<=>?[\\]^_`{|}~ abcdefghijklmnopqrstuvwxyz\xb0\xb1\xb5";
      r.size = size;
      r.layer = layer;
      out.push_back({"logo " + t.layers[layer].name + " " + std::to_string(size) + " um",
                     [r](LayoutGenerator& g, const LayerTable&, std::int64_t x, std::int64_t y) {
                       return AddLogo(g, r, x, y);
                     }});
    }
  return out;
}

// Same three bundled rule files; each passive test loops over them.
const char* kTechnologies[] = {"default.rul", "cmos5v.rul", "dsm12.rul"};

// Each element is drawn alone at (100,100) in a fresh database. A refusal reports failureText; a
// violation reports only the first one, or the summary if none is listed.
TEST(GeneratorPassive, EveryElementPassesOurCheckerInEveryTechnology) {
  for (const char* file : kTechnologies) {
    Tech t(file);
    for (const Element& e : passivesOf(t)) {
      LayoutDatabase db;
      db.layers = t.layers;
      LayoutGenerator g(db, t.tech);
      ASSERT_TRUE(e.place(g, t.layers, 100, 100)) << file << ": " << e.name << ": " << failureText(g, e.name);
      SilentStatus status;
      const DrcResult r = checkDesignRules(db, t.tech, status);
      EXPECT_EQ(r.errorCount, 0) << file << ": " << e.name << ": "
                                 << (r.violations.empty() ? r.message : r.violations[0].text);
    }
  }
}

// All elements go into one database side by side, so KLayout runs once per technology.
TEST(GeneratorPassive, EveryElementPassesKLayoutWidthAndSpaceInEveryTechnology) {
  QUILL_REQUIRE_KLAYOUT();
  testing::TempDir dir;
  for (const char* file : kTechnologies) {
    Tech t(file);
    const std::vector<Element> elements = passivesOf(t);
    LayoutDatabase db;
    db.layers = t.layers;
    // side by side, each element's extent in x kept to name a finding
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    std::int64_t cursor = 0;
    for (const Element& e : elements) {
      LayoutDatabase probe;
      LayoutGenerator pg(probe, t.tech);
      // Each element is first drawn in its own probe database at the origin to learn its bounding
      // box.
      ASSERT_TRUE(e.place(pg, t.layers, 0, 0)) << file << ": " << e.name;
      probe.computeBoundingBox();
      const Rect b = probe.boundingBox();
      // copied, not placed again: the symbol table would fill long before the box table
      for (int i = 1; i <= probe.boxCount(); ++i) {
        const LayoutBox& pb = probe.box(i);
        // Shifts the element so its left edge lands on cursor. A box starting at −12 with cursor 0
        // moves right by 12; y is left as drawn.
        const auto dx = static_cast<std::int32_t>(cursor - b.x1);
        const int pos = db.addBox(pb.x1 + dx, pb.y1, pb.x2 + dx, pb.y2, pb.layer);
        ASSERT_GT(pos, 0) << file << ": " << e.name;
      }
      spans.emplace_back(cursor, cursor + (b.x2 - b.x1));
      // Leaves 500 between elements: one 300 wide at cursor 0 puts the next at 800.
      cursor += (b.x2 - b.x1) + 500;
    }
    const std::string gds = dir.file(std::string(file) + ".gds");
    ASSERT_TRUE(testing::writeGds(gds, testing::gdsBoxesOf(db), t.tech.lambda));
    const testing::KLayoutDrc r = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(t.layers));
    ASSERT_TRUE(r.ran) << file << ": " << r.output;
    for (const testing::KLayoutViolation& v : r.violations) {
      // Matches a violation by its x1 within 100 of a span. With 500 between spans, at most one
      // span can match; a violation outside every span stays "?".
      std::string name = "?";
      for (std::size_t i = 0; i < spans.size(); ++i)
        if (v.x1 >= spans[i].first - 100 && v.x1 <= spans[i].second + 100) name = elements[i].name;
      ADD_FAILURE() << file << ": " << name << ": " << v.text();
    }
  }
}

// planResistor's value must match the request within the tolerance built from the plan's sheet, n
// and b, plus a tiny epsilon.
TEST(GeneratorPassive, ResistorStripsAndConnectorsMakeTheValueAsked) {
  Tech t("default.rul");
  struct Case {
    double ohms;
    std::int64_t parts;
    int material;
  };
  for (const Case& c : {Case{1000, 3, kPoly}, Case{100, 1, kPoly}, Case{100000, 5, kDiffn}, Case{5000, 2, kNwell}}) {
    ResistorRequest r;
    r.ohms = c.ohms;
    r.parts = c.parts;
    r.material = c.material;
    ResistorPlan p;
    std::string why;
    ASSERT_TRUE(planResistor(t.tech, t.layers, r, p, why)) << why;
    // the connectors' squares are taken off the strips
    EXPECT_NEAR(p.ohms, c.ohms, p.sheet * double(p.n) / double(p.b) + 1e-9) << c.ohms;
  }
  // 30 ohm of 5 ohm/sq poly in 3 parts: the connectors alone make 40, the strips keep 10 lambda
  ResistorRequest small;
  // Default request apart from its value, planned in default.rul.
  small.ohms = 30;
  ResistorPlan p;
  std::string why;
  ASSERT_TRUE(planResistor(t.tech, t.layers, small, p, why));
  EXPECT_EQ(p.q, 10);
  // Rounded to one decimal: 1041.26 gives 1041.3.
  EXPECT_EQ(resistanceCaption(1041.26), "Resistance: 1041.3 ohm");
  // With poly's sheet resistance zeroed, the default request is refused with a reason naming the
  // sheet resistance.
  LayerTable zero = t.layers;
  zero[kPoly].sheetResistance = 0;
  EXPECT_FALSE(planResistor(t.tech, zero, ResistorRequest{}, p, why));
  EXPECT_NE(why.find("sheet resistance"), std::string::npos);
}

TEST(GeneratorPassive, CapacitorPlatesOverlapByTheAreaAsked) {
  for (const char* file : kTechnologies) {
    Tech t(file);
    for (bool metal : {false, true})
      for (double pf : {0.01, 0.1, 1.0}) {
        CapacitorRequest c;
        c.picofarads = pf;
        c.interMetal = metal;
        CapacitorPlan p;
        std::string why;
        const bool ok = planCapacitor(t.tech, t.layers, c, p, why);
        // Without usable poly2, the poly capacitor must be refused; the loop then moves on.
        if (!metal && !(t.tech.doublePoly && t.layers[kPoly2].plateCapacitance > 0)) {
          EXPECT_FALSE(ok) << file;
          continue;
        }
        ASSERT_TRUE(ok) << file << ": " << why;
        // one lambda more or less on the side is the only difference
        const double step = 2.0 * double(p.side) * t.tech.lambda * t.tech.lambda * p.perArea * 1e-18;
        EXPECT_NEAR(p.farads, pf * 1e-12, step) << file << " " << pf << (metal ? " metal" : " poly");
      }
    // metal 1 has nothing below it: metal1 + metal2 is the metal2 plate capacitance alone
    CapacitorRequest c{0.1, true, {true, true}};
    CapacitorPlan p;
    std::string why;
    ASSERT_TRUE(planCapacitor(t.tech, t.layers, c, p, why));
    // The per-area value for metal1 plus metal2 is exactly metal2's plate capacitance.
    EXPECT_DOUBLE_EQ(p.perArea, t.layers[kMetal2].plateCapacitance);
  }
  Tech t("default.rul");
  std::string why;
  CapacitorPlan p;
  // Metal levels 1 and 3 without 2 are refused, as is metal1 alone.
  EXPECT_FALSE(planCapacitor(t.tech, t.layers, CapacitorRequest{0.1, true, {true, false, true}}, p, why));
  EXPECT_FALSE(planCapacitor(t.tech, t.layers, CapacitorRequest{0.1, true, {true}}, p, why));
  LayerTable zero = t.layers;
  zero[kMetal2].plateCapacitance = 0;
  // A zero plate capacitance on metal2 is refused rather than sized.
  EXPECT_FALSE(planCapacitor(t.tech, zero, CapacitorRequest{0.1, true, {true, true}}, p, why));
  // Four decimals in picofarads: 0.1e-12 F reads 0.1000 pF.
  EXPECT_EQ(capacitanceCaption(0.1e-12), "Capacitance: 0.1000 pF");
}

// Plans the default spiral and checks the caption's start. "Q=-" must appear only when Q is
// unknown.
TEST(GeneratorPassive, InductorEstimateDescribesTheDrawnSpiral) {
  Tech t("default.rul");
  InductorRequest r;  // 5 turns, 20/5/100 um on metal 2
  InductorEstimate e;
  std::string why;
  ASSERT_TRUE(planInductor(t.tech, t.layers, r, e, why)) << why;
  EXPECT_EQ(e.w, 160);
  EXPECT_TRUE(e.qKnown);
  const std::string caption = inductanceCaption(e);
  EXPECT_EQ(caption.rfind("Inductance: ", 0), 0u) << caption;
  EXPECT_EQ(caption.find("Q=-"), std::string::npos);
  // a hollow not larger than the width is refused
  r.hollow = 20;
  // A hollow equal to the width is refused.
  EXPECT_FALSE(planInductor(t.tech, t.layers, r, e, why));
  // no plate capacitance: no division by zero, Q unknown
  LayerTable zero = t.layers;
  zero[kMetal2].surfaceCapacitance = 0;
  r.hollow = 100;
  // With metal2's surface capacitance zero, the plan still succeeds but marks Q unknown, and the
  // caption shows "Q=-".
  ASSERT_TRUE(planInductor(t.tech, zero, r, e, why));
  EXPECT_FALSE(e.qKnown);
  EXPECT_NE(inductanceCaption(e).find("Q=-"), std::string::npos);
}

// Turn counts and metal sets vary. Exactly one inductor and one resistor symbol are expected,
// labelled with the plan's nanohenries and ohms in three digits.
TEST(GeneratorPassive, InductorHasOneLAndOneRSymbolWhateverItsMetals) {
  Tech t("default.rul");
  for (std::int64_t turns : {1, 2, 5})
    for (std::array<bool, 6> metals : {std::array<bool, 6>{false, true}, std::array<bool, 6>{true, true, true}}) {
      LayoutDatabase db;
      LayoutGenerator g(db, t.tech);
      InductorRequest r;
      r.turns = turns;
      r.metals = metals;
      ASSERT_TRUE(AddInductor(g, t.layers, r, 0, 0)) << failureText(g, "inductor");
      InductorEstimate e;
      std::string why;
      // The return value is ignored here; AddInductor has already accepted the same request.
      planInductor(t.tech, t.layers, r, e, why);
      ASSERT_EQ(db.rlcCount(), 2) << turns;
      int l = 0, rr = 0;
      for (int i = 1; i <= db.rlcCount(); ++i) {
        if (db.rlc(i).kind == kRlcInductor) {
          ++l;
          EXPECT_EQ(db.rlc(i).text, threeDigits(e.henry * 1e9));
        } else {
          ++rr;
          EXPECT_EQ(db.rlc(i).text, threeDigits(e.ohms));
        }
      }
      EXPECT_EQ(l, 1);
      EXPECT_EQ(rr, 1);
    }
}

// Three significant digits, not fixed decimals: 0.01234 keeps 0.0123, and 9.996 rounds to 10.0. An
// integer part of four digits keeps them all (1235).
TEST(GeneratorPassive, ThreeSignificantDigitsNeverReadAsZero) {
  EXPECT_EQ(threeDigits(11.634), "11.6");
  EXPECT_EQ(threeDigits(0.01234), "0.0123");
  EXPECT_EQ(threeDigits(9.996), "10.0");
  EXPECT_EQ(threeDigits(1234.6), "1235");
  EXPECT_EQ(threeDigits(0.5), "0.500");
}

// Only 20000 boxes are free for 1000 turns on six metals. The generator must stop with TableFull
// and its message.
TEST(GeneratorPassive, AThousandTurnsStopCleanlyAtAFullTable) {
  Tech t("default.rul");
  LayoutDatabase db;
  // The filler boxes sit apart from the spiral at the origin.
  for (int i = 0; i < kMaxBoxes - 20000; ++i) db.addBox(-100, -100, -90, -90, kMetal);
  LayoutGenerator g(db, t.tech);
  InductorRequest r;
  r.turns = 1000;
  r.width = 1;
  r.spacing = 1;
  r.hollow = 5;
  r.metals = {true, true, true, true, true, true};
  EXPECT_FALSE(AddInductor(g, t.layers, r, 0, 0));
  EXPECT_EQ(g.status(), GenStatus::TableFull);
  EXPECT_EQ(failureText(g, "inductor"), "Box table full: inductor not placed");
}

// Each glyph is 18 rows of 8 bits, the top bit being column 0. Checking only the two lower
// diagonals of every set pixel covers all corner-only contacts.
TEST(GeneratorPassive, FontHasNoPixelsTouchingOnlyAtACorner) {
  int defined = 0;
  for (unsigned code = 0; code < 256; ++code) {
    const Glyph& gl = logoGlyph(code);
    // Pixels outside the 8 by 18 cell count as empty, so edge pixels need no special case.
    auto px = [&](int u, int v) {
      return u >= 0 && u < 8 && v >= 0 && v < 18 && ((gl[static_cast<std::size_t>(v)] >> (7 - u)) & 1);
    };
    bool any = false;
    for (int v = 0; v < 18; ++v)
      for (int u = 0; u < 8; ++u) {
        any = any || px(u, v);
        if (!px(u, v)) continue;
        EXPECT_FALSE(px(u + 1, v + 1) && !px(u + 1, v) && !px(u, v + 1)) << code;
        EXPECT_FALSE(px(u - 1, v + 1) && !px(u - 1, v) && !px(u, v + 1)) << code;
      }
    defined += any;
    // These codes must stay blank. All 94 printable codes from 33 to 126 must be drawn, hence the
    // minimum of 94.
    if (code < 10 || code == 32 || code == 132 || code == 134 || code == 137 || code == 139 || code >= 199)
      EXPECT_FALSE(any) << code;
    if (code >= 33 && code <= 126) EXPECT_TRUE(any) << code;
  }
  EXPECT_GE(defined, 94);
}

// At 10 lambda per pixel, an 8-column cell is 80 wide, so the space occupies x 80 to 160.
TEST(GeneratorPassive, LogoSpaceLeavesAnEmptyCell) {
  Tech t("cmos5v.rul");
  LayoutDatabase db;
  LayoutGenerator g(db, t.tech);
  LogoRequest r;
  r.text = "I I";
  r.size = 90;  // 10 lambda per pixel at 0.5 um
  ASSERT_TRUE(AddLogo(g, r, 0, 0));
  std::int32_t minX = 1 << 30, maxX = -(1 << 30);
  bool middle = false;
  for (int i = 1; i <= db.boxCount(); ++i) {
    minX = std::min(minX, db.box(i).x1);
    maxX = std::max(maxX, db.box(i).x2);
    middle = middle || (db.box(i).x1 >= 80 && db.box(i).x2 <= 160);
  }
  EXPECT_FALSE(middle);
  EXPECT_GE(maxX, 160);
}

// ---- what extraction makes of the elements

struct Extracted {
  // Draws one element at the origin in a fresh context and extracts it. circuit points into
  // current, so it is valid only while this object lives.
  testing::TestContext tc;
  const ExtractedCircuit* circuit = nullptr;
  std::unique_ptr<CurrentCircuit> current;
  Extracted(const Tech& t, const Place& place, bool vertical) {
    tc.ctx.tech = t.tech;
    tc.ctx.db.layers = t.layers;
    LayoutGenerator g(tc.ctx.db, tc.ctx.tech);
    EXPECT_TRUE(place(g, t.layers, 0, 0)) << failureText(g, "element");
    current = std::make_unique<CurrentCircuit>(tc.ctx.db, tc.ctx.tech, tc.ctx.services);
    // Vertical couplings are turned on only for capacitors, where the plates overlap in z.
    current->options.verticalCouplings = vertical;
    EXPECT_TRUE(current->ensureExtracted().ok());
    circuit = &current->circuit();
  }
};

TEST(GeneratorPassive, ExtractedResistorsAgreeWithTheAnnouncement) {
  for (const char* file : kTechnologies) {
    Tech t(file);
    // extraction reads a connector's corner as fewer squares than the generator counts, so
    // the values are asked where the strips hold most of the squares (about 60 per strip)
    for (int m : {kPoly, kPoly2, kDiffn, kDiffp, kNwell})
      for (std::int64_t n : {1, 2, 3, 5})
        for (bool noSali : {false, true}) {
          if (m == kPoly2 && !t.tech.doublePoly) continue;
          // The unsalicided resistance applies only when asked for, when the technology is
          // salicided and the material is not n-well.
          const double rs = noSali && t.tech.salicide && m != kNwell ? t.layers[m].unsalicidedResistance
                                                                       : t.layers[m].sheetResistance;
          // At least 1000 ohm, or 60 squares per strip: poly at 5 ohm/sq in 3 parts gives 900, so
          // 1000 is asked.
          ResistorRequest r{std::max(1000.0, 60.0 * double(n) * rs), n, 4, m, noSali, true, true};
          ResistorPlan p;
          std::string why;
          ASSERT_TRUE(planResistor(t.tech, t.layers, r, p, why)) << why;
          Extracted x(t, [r](LayoutGenerator& g, const LayerTable& l, std::int64_t a, std::int64_t b) {
            return AddResistor(g, l, r, a, b);
          }, false);
          // A resistor yields exactly one symbol, whose value is compared with the plan.
          ASSERT_EQ(x.tc.ctx.db.rlcCount(), 1);
          const double got = x.tc.ctx.db.rlc(1).value;
          // 3% of the value, or three squares of sheet resistance when that is larger, covering
          // the connector corners that extraction counts differently.
          const double tolerance = std::max(0.03 * p.ohms, 3 * p.sheet);
          EXPECT_NEAR(got, p.ohms, tolerance) << file << " " << t.layers[m].name << " n=" << n
                                              << (noSali ? " unsalicided" : "") << " " << x.tc.ctx.db.rlc(1).text;
        }
  }
}

TEST(GeneratorPassive, ExtractedCapacitorsAgreeWithTheAnnouncement) {
  for (const char* file : kTechnologies) {
    Tech t(file);
    for (bool metal : {false, true})
      for (double pf : {0.01, 0.1, 1.0}) {
        CapacitorRequest c{pf, metal, {true, true}};
        CapacitorPlan p;
        std::string why;
        // Refused plans, such as poly without a second poly, are skipped.
        if (!planCapacitor(t.tech, t.layers, c, p, why)) continue;  // no second poly
        Extracted x(t, [c](LayoutGenerator& g, const LayerTable& l, std::int64_t a, std::int64_t b) {
          return AddCapacitor(g, l, c, a, b);
        }, true);
        double largest = 0;
        // Node pairs run from node 2 up to the highest node, capped at the coupling table's size.
        // The largest coupling must be within 1% of the plan.
        const int top = std::min(x.circuit->highestNode(), kCouplingSize - 1);
        for (int a = 2; a <= top; ++a)
          for (int b = a + 1; b <= top; ++b) largest = std::max(largest, x.circuit->coupling(a, b));
        EXPECT_NEAR(largest, p.farads, 0.01 * p.farads) << file << (metal ? " metal " : " poly ") << pf << " pF";
      }
  }
}

TEST(GeneratorPassive, ExtractedInductorSymbolsCarryTheAnnouncedValues) {
  Tech t("default.rul");
  // Metal2 alone, then metal1 with metal2. Each symbol must agree with the plan to three digits.
  for (std::array<bool, 6> metals : {std::array<bool, 6>{false, true}, std::array<bool, 6>{true, true}}) {
    InductorRequest r;
    r.metals = metals;
    InductorEstimate e;
    std::string why;
    ASSERT_TRUE(planInductor(t.tech, t.layers, r, e, why));
    Extracted x(t, [r](LayoutGenerator& g, const LayerTable& l, std::int64_t a, std::int64_t b) {
      return AddInductor(g, l, r, a, b);
    }, false);
    int inductors = 0;
    for (int i = 1; i <= x.tc.ctx.db.rlcCount(); ++i) {
      const RlcSymbol& s = x.tc.ctx.db.rlc(i);
      if (s.kind == kRlcInductor) {
        ++inductors;
        EXPECT_EQ(threeDigits(s.value), threeDigits(e.henry * 1e9));
      } else {
        EXPECT_EQ(threeDigits(s.value), threeDigits(e.ohms));
      }
    }
    EXPECT_EQ(inductors, 1);
  }
}

// ---- numpy judges the inductor estimate

std::string pythonWithNumpy() {
  // Tries the absolute path first, then python3 on PATH, and returns the first that imports numpy.
  // Empty means the test skips.
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(py) + " -c \"import numpy\" >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return py;
  }
  return {};
}

// Passes turns and the four lengths as arguments, each formatted with six decimals. Reads one line
// of up to 127 characters and returns −1 if nothing can be run or read.
double runOracle(const std::string& py, std::int64_t turns, double w, double s, double m, double t) {
  const std::string cmd = py + " " + testing::sourceFile("editor/tests/tools/spiral_inductance.py") + " " +
                          std::to_string(turns) + " " + std::to_string(w) + " " + std::to_string(s) + " " +
                          std::to_string(m) + " " + std::to_string(t);
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return -1;
  char buf[128] = {};
  const bool ok = std::fgets(buf, sizeof buf, f) != nullptr;
  pclose(f);
  return ok ? std::atof(buf) : -1;
}

// Five spirals over three technologies. Lengths go to the script in µm (plan values times lambda),
// with metal2's thickness.
TEST(GeneratorPassive, InductorEstimateLiesWithinSixPercentOfThePartialInductanceSum) {
  const std::string py = pythonWithNumpy();
  if (py.empty()) GTEST_SKIP() << "python3 with numpy is missing (scripts/install-deps.sh installs python3-numpy)";
  struct Case {
    const char* file;
    std::int64_t turns;
    double w, s, hollow;
  };
  for (const Case& c : {Case{"default.rul", 5, 20, 5, 100}, Case{"default.rul", 2, 20, 5, 100},
                        Case{"default.rul", 10, 10, 2, 60}, Case{"cmos5v.rul", 4, 15, 5, 80},
                        Case{"dsm12.rul", 8, 5, 2, 40}}) {
    Tech t(c.file);
    InductorRequest r;
    r.turns = c.turns;
    r.width = c.w;
    r.spacing = c.s;
    r.hollow = c.hollow;
    InductorEstimate e;
    std::string why;
    ASSERT_TRUE(planInductor(t.tech, t.layers, r, e, why)) << why;
    const double lam = t.tech.lambda;
    const double oracle = runOracle(py, c.turns, double(e.w) * lam, double(e.s) * lam, double(e.m) * lam,
                                    t.layers[kMetal2].thickness);
    ASSERT_GT(oracle, 0) << "the oracle script failed";
    // The estimate in nanohenries must lie within 6% of the script's result.
    EXPECT_NEAR(e.henry * 1e9, oracle, 0.06 * oracle) << c.file << " " << c.turns << " turns";
  }
}

}  // namespace
}  // namespace quill
