// The routing path: segment geometry (width split, direction, alignment,
// the width raise), levels and vias, polarization cuts, end contacts, the D
// and U keys; the frame's two states with the rubber band; every path clean
// under our checker and KLayout's in every bundled technology, and one
// connected node for the extraction.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/RuleFile.h"
#include "editor/GeneratorEdits.h"
#include "editor/GeneratorPath.h"
#include "testing/DataFiles.h"
#include "testing/Gds.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/CurrentCircuit.h"
#include "verify/Drc.h"
#include "ToolFixture.h"

namespace quill {
namespace {

// Loads one bundled rule file into the technology rules and layer table. A load failure is
// reported with the file name, but the object is still built, so the tests that use it go on and
// fail later.
struct Tech {
  TechnologyRules tech;
  LayerTable layers;
  explicit Tech(const std::string& name) {
    SilentStatus status;
    DebugLog debug;
    EXPECT_TRUE(loadRuleFile(tech, layers, testing::dataFile(name), status, debug)) << name;
  }
};

struct Drawn {
  LayoutDatabase db;
  // Scans the box table, which is indexed from 1 to boxCount inclusive, and returns the boxes of
  // one layer in table order. The tests compare whole vectors, so the order in which the generator
  // adds boxes matters.
  std::vector<Rect> on(int layer) const {
    std::vector<Rect> v;
    for (int i = 1; i <= db.boxCount(); ++i)
      if (db.box(i).layer == layer) v.push_back({db.box(i).x1, db.box(i).y1, db.box(i).x2, db.box(i).y2});
    return v;
  }
};

// draws a path through the points; the first one is the start
bool drawPath(LayoutGenerator& g, const TechnologyRules& tech, const PathRequest& r,
              const std::vector<PathPoint>& points) {
  // Every segment is tried even after an earlier one fails, because segment is called before the
  // && with ok. The result is false if any segment failed.
  PathGenerator p(tech, r);
  p.start(points[0].x, points[0].y);
  bool ok = true;
  for (std::size_t i = 1; i < points.size(); ++i) ok = p.segment(g, points[i].x, points[i].y) && ok;
  return ok;
}

// Alignment is off, so the points are used exactly as given, and every other request field keeps
// its default.
PathRequest plain(int layer, std::int64_t width, bool alternate = false) {
  PathRequest r;
  r.layer = layer;
  r.width = width;
  r.alternate = alternate;
  r.align = false;
  return r;
}

// Each case starts at (0, 0). The larger of |dx| and |dy| picks the direction, and the other
// coordinate is dropped. For example, (20, 4) gives a horizontal run ending at (20, 0). Width 5
// splits 3 below and 2 above the centre line. The far end goes out by the upper half, so x2 = 20 +
// 2.
TEST(GeneratorPath, SegmentGeometry) {
  Tech t("default.rul");
  struct Case {
    const char* what;
    std::int64_t width;
    PathPoint to;
    Rect box;
    PathPoint current;
  };
  // from (0, 0) on metal2 alone, R701 = 3
  const Case cases[] = {
      {"width 5 spans 3 below and 2 above", 5, {20, 4}, {-3, -3, 22, 2}, {20, 0}},
      {"leftwards", 4, {-20, 1}, {-22, -2, 2, 2}, {-20, 0}},
      {"equal extents go vertical", 4, {10, -10}, {-2, -12, 2, 2}, {0, -10}},
      {"upwards", 4, {3, 30}, {-2, -2, 2, 32}, {0, 30}},
      {"a width under the rule is raised to it", 1, {20, 0}, {-2, -2, 21, 1}, {20, 0}},
  };
  // Each case gets a fresh database and generator, so exactly one box is expected every time.
  for (const Case& c : cases) {
    Drawn d;
    LayoutGenerator g(d.db, t.tech);
    PathGenerator p(t.tech, plain(kMetal2, c.width));
    p.start(0, 0);
    ASSERT_TRUE(p.segment(g, c.to.x, c.to.y)) << c.what;
    EXPECT_EQ(d.on(kMetal2), std::vector<Rect>{c.box}) << c.what;
    EXPECT_EQ(p.current(), c.current) << c.what;
    EXPECT_EQ(d.db.boxCount(), 1) << c.what;
  }
}

// With pitch 10, (13, 27) snaps to (10, 30). A halfway value goes to the even multiple: -15 goes
// to -20 and 25 goes to 20. The segment to (44, 33) snaps to (40, 30), so the 4-wide run spans y
// 28 to 32 and x 8 to 42.
TEST(GeneratorPath, AlignmentPutsEveryPointOnTheRoutingGrid) {
  Tech t("default.rul");
  PathRequest r = plain(kMetal2, 4);
  r.align = true;
  r.pitch = 10;
  PathGenerator p(t.tech, r);
  EXPECT_EQ(p.start(13, 27), (PathPoint{10, 30}));
  EXPECT_EQ(p.aligned(-15, 25), (PathPoint{-20, 20}));  // halves to even
  Drawn d;
  LayoutGenerator g(d.db, t.tech);
  ASSERT_TRUE(p.segment(g, 44, 33));
  EXPECT_EQ(p.current(), (PathPoint{40, 30}));
  EXPECT_EQ(d.on(kMetal2), std::vector<Rect>{(Rect{8, 28, 42, 32})});
  // without alignment the click stands
  r.align = false;
  PathGenerator q(t.tech, r);
  EXPECT_EQ(q.start(13, 27), (PathPoint{13, 27}));
}

// With alternate set, horizontal runs stay on metal2 and vertical runs go one level up to metal3.
// A via2 array with metal plates on both levels appears only where consecutive segments change
// direction.
TEST(GeneratorPath, VerticalSegmentsGoOneLevelUpWithAViaOnlyWhereTheLevelChanges) {
  Tech t("default.rul");
  Drawn d;
  LayoutGenerator g(d.db, t.tech);
  // right, right, up, up, right
  ASSERT_TRUE(drawPath(g, t.tech, plain(kMetal2, 4, true), {{0, 0}, {20, 0}, {40, 0}, {40, 30}, {40, 60}, {80, 60}}));
  // The second vertical continues on metal3 from (40, 30) with no cut, so only two level changes
  // add plates and cuts.
  EXPECT_EQ(d.on(kMetal2).size(), 2u + 2u + 1u);  // three segments and two via plates
  EXPECT_EQ(d.on(kMetal3).size(), 2u + 2u);
  // via2 cuts where the level changed: the start of the first vertical and of the last horizontal
  const std::vector<Rect> cuts = d.on(kVia2);
  ASSERT_EQ(cuts.size(), 2u);
  // Each cut is 2 wide and centred on the corner point (40, 0).
  EXPECT_EQ(cuts[0], (Rect{39, -1, 41, 1}));
  EXPECT_EQ(cuts[1], (Rect{39, 59, 41, 61}));
  EXPECT_TRUE(d.on(kVia).empty());

  // the box unchecked: every segment on the chosen metal, no via
  Drawn same;
  LayoutGenerator g2(same.db, t.tech);
  ASSERT_TRUE(drawPath(g2, t.tech, plain(kMetal2, 4, false), {{0, 0}, {20, 0}, {20, 30}, {50, 30}}));
  EXPECT_EQ(same.on(kMetal2).size(), 3u);
  EXPECT_EQ(same.db.boxCount(), 3);
}

TEST(GeneratorPath, LevelsTheTechnologyLacksFallBack) {
  // cmos5v has no metal4, so a request for it falls back to the first metal. Layers the technology
  // has, such as the diffusions, map to themselves.
  Tech five("cmos5v.rul");  // two metal levels
  EXPECT_EQ(pathLayerIn(five.tech, kMetal4), kMetal);
  EXPECT_EQ(pathLayerIn(five.tech, kMetal2), kMetal2);
  EXPECT_EQ(pathLayerIn(five.tech, kDiffp), kDiffp);
  // on the top metal the crossing level is the one below
  PathGenerator top(five.tech, plain(kMetal2, 4, true));
  // Vertical runs (true) normally go one level up. On the top level there is nothing above, so
  // they use the level below instead.
  EXPECT_EQ(top.segmentLayer(true), kMetal);
  EXPECT_EQ(top.segmentLayer(false), kMetal2);
  Tech t("default.rul");
  PathGenerator m6(t.tech, plain(kMetal6, 1, true));
  EXPECT_EQ(m6.segmentLayer(true), kMetal5);
  // A requested width of 1 is raised to the rule RF01 for metal6.
  EXPECT_EQ(m6.segmentWidth(kMetal6), t.tech.rule(RF01));
}

TEST(GeneratorPath, PolarizationCutsKeepTheirSpacingAndAShortSegmentGetsOne) {
  for (const char* file : {"default.rul", "cmos5v.rul", "dsm12.rul"}) {
    Tech t(file);
    ContactKindRules k;
    contactKindRules(t.tech, kDiffp, k);
    // This is the smallest centre-to-centre step between two cuts allowed by either of the two
    // limits. It is used below only to estimate a minimum cut count.
    const std::int64_t pitch = std::max(k.a + k.b, k.a + 2 * k.c);
    Drawn d;
    LayoutGenerator g(d.db, t.tech);
    // a short first segment, corners both ways, a long run
    ASSERT_TRUE(drawPath(g, t.tech, plain(kDiffp, 1),
                         {{0, 0}, {2, 0}, {2, 33}, {-40, 33}, {-40, 31}, {-40, 0}, {0, 0}}))
        << file;
    const std::vector<Rect> cuts = d.on(kContact);
    ASSERT_FALSE(cuts.empty()) << file;
    // The short segment's only cut is centred on the start point, so its left edge is at -k.a / 2.
    EXPECT_EQ(cuts[0].x1, -k.a / 2) << file << ": the short segment's one cut sits at its start";
    for (std::size_t i = 0; i < cuts.size(); ++i)
      for (std::size_t j = i + 1; j < cuts.size(); ++j) {
        // gx is the horizontal gap between the two cuts and is negative when they overlap in x; gy
        // is the same for y. A pair passes if either gap reaches k.b. For example, x ranges [0, 2]
        // and [5, 7] give gx = 3.
        const std::int64_t gx = std::max(cuts[i].x1, cuts[j].x1) - std::min(cuts[i].x2, cuts[j].x2);
        const std::int64_t gy = std::max(cuts[i].y1, cuts[j].y1) - std::min(cuts[i].y2, cuts[j].y2);
        EXPECT_GE(std::max(gx, gy), k.b) << file << ": cuts " << i << " and " << j;
      }
    // The path is about 2 * 33 vertical plus 2 * 40 horizontal long. The slack of 4 allows for
    // corners and for the short segments that get one cut each.
    EXPECT_GE(static_cast<std::int64_t>(cuts.size()), (2 * 33 + 2 * 40) / pitch - 4) << file;
    EXPECT_FALSE(d.on(kDiffp).empty());
    EXPECT_FALSE(d.on(kMetal).empty());
  }
}

TEST(GeneratorPath, EndContactsJoinThePathLevelAtBothEnds) {
  Tech t("default.rul");
  PathRequest r = plain(kMetal2, 4, true);
  r.endContacts = true;
  // The value 2 produces a 2 x 2 cut array at each contact, which is why the counts below are
  // multiples of four.
  r.contacts = 2;
  Drawn d;
  LayoutGenerator g(d.db, t.tech);
  ASSERT_TRUE(drawPath(g, t.tech, r, {{0, 0}, {40, 0}, {40, 40}}));
  // start (metal2 segment) and first corner: metal/metal2 cuts; the vertical's end: metal2/metal3
  EXPECT_EQ(d.on(kVia).size(), 4u + 4u);
  EXPECT_EQ(d.on(kVia2).size(), 1u + 4u);  // the corner's level change, the end contact
  const std::vector<Rect> v2 = d.on(kVia2);
  EXPECT_EQ(v2.back(), (Rect{44, 44, 46, 46}));  // the 2 x 2 array's last cut, up and right of (40, 40)
}

TEST(GeneratorPath, DAndUChangeTheLevelWithAViaWhereTheNextSegmentWouldEnd) {
  Tech t("default.rul");
  PathGenerator p(t.tech, plain(kMetal2, 4, true));
  p.start(0, 0);
  Drawn d;
  LayoutGenerator g(d.db, t.tech);
  // cursor farther along x: the via at (cursor x, current y)
  ASSERT_TRUE(p.down(g, 30, 7));
  EXPECT_EQ(p.layer(), kMetal);
  EXPECT_EQ(d.on(kVia), std::vector<Rect>{(Rect{29, -1, 31, 1})});
  EXPECT_FALSE(p.down(g, 30, 7)) << "not below metal";
  // These three boxes all come from the first D. The refused second D adds none.
  EXPECT_EQ(d.db.boxCount(), 3);
  // U moves first, then places the new level's via (metal/metal2) at (current x, cursor y)
  ASSERT_TRUE(p.up(g, 2, -20));
  EXPECT_EQ(p.layer(), kMetal2);
  // This cut is centred on (0, -20).
  EXPECT_EQ(d.on(kVia).back(), (Rect{-1, -21, 1, -19}));
  // Four steps up from metal2 reach metal6, the top level in default.rul.
  for (int i = 0; i < 4; ++i) p.up(g, 0, 10);
  EXPECT_EQ(p.layer(), kMetal6);
  EXPECT_FALSE(p.up(g, 0, 10)) << "not above the top metal";
  // the polarization paths keep their level
  PathGenerator pol(t.tech, plain(kDiffn, 4));
  pol.start(0, 0);
  EXPECT_FALSE(pol.down(g, 10, 0));
  EXPECT_FALSE(pol.up(g, 10, 0));
}

TEST(GeneratorPath, AFullTableEndsTheSegmentWithOneMessage) {
  Tech t("default.rul");
  LayoutDatabase db;
  // Adds boxes until addBox returns 0, which is its failure value here. After that the table has
  // no room left.
  while (db.addBox(0, 0, 1, 1, kMetal) != 0) {
  }
  LayoutGenerator g(db, t.tech);
  PathGenerator p(t.tech, plain(kMetal2, 4));
  p.start(0, 0);
  EXPECT_FALSE(p.segment(g, 20, 0));
  // The generator keeps the failure, and failureText turns it into one line naming what was not
  // placed.
  EXPECT_EQ(failureText(g, "path segment"), "Box table full: path segment not placed");
}

// ---- the paths of the checks below

struct Case {
  std::string name;
  PathRequest r;
  std::vector<PathPoint> points;
};

std::vector<Case> pathsOf(const TechnologyRules& tech) {
  // parallel runs far enough apart for the widest level of the technology
  std::int64_t f = 1;
  for (int level = 1; level <= topMetalLevel(tech); ++level) {
    const int l = metalLayer(level);
    f = std::max<std::int64_t>(f, 1 + (widthRuleOf(tech, l) + spacingRuleOf(tech, l)) / 10);
  }
  std::vector<PathPoint> zigzag = {{0, 0}, {60, 0}, {60, 50}, {120, 50}, {120, -30}, {20, -30}, {20, -60}};
  for (PathPoint& p : zigzag) p = {p.x * f, p.y * f};
  std::vector<Case> out;
  // Each metal level gets six paths: alternating or not, times 0, 1 or 3 end contacts. With k = 0
  // the contact count is still kept at 1, but end contacts are off. Four diffusion paths and one
  // wide path follow, making 6 * levels + 5 in all.
  for (int level = 1; level <= topMetalLevel(tech); ++level)
    for (bool alternate : {true, false})
      for (std::int64_t k : {0, 1, 3}) {
        PathRequest r = plain(metalLayer(level), 1, alternate);
        r.align = true;
        r.endContacts = k > 0;
        r.contacts = std::max<std::int64_t>(1, k);
        out.push_back({"metal" + std::to_string(level) + (alternate ? " alternating" : " same metal") +
                           " end contacts " + std::to_string(k),
                       r, zigzag});
      }
  for (int pol : {kDiffn, kDiffp})
    for (std::int64_t w : {1, 12}) {
      PathRequest r = plain(pol, w);
      // Diffusion paths are left unaligned, so their odd points, such as 3 and 47, are used
      // exactly as given.
      r.align = false;
      out.push_back({std::string(pol == kDiffn ? "n+" : "p+") + " polarization width " + std::to_string(w), r,
                     {{0, 0}, {3, 0}, {3, 47}, {-61, 47}, {-61, 0}, {-30, 0}}});
    }
  PathRequest wide = plain(kMetal2, 20, true);
  out.push_back({"wide alternating", wide, zigzag});
  return out;
}

const char* kTechnologies[] = {"default.rul", "cmos5v.rul", "dsm12.rul"};

TEST(GeneratorPath, EveryPathPassesOurCheckerInEveryTechnology) {
  for (const char* file : kTechnologies) {
    Tech t(file);
    for (const Case& c : pathsOf(t.tech)) {
      LayoutDatabase db;
      db.layers = t.layers;
      LayoutGenerator g(db, t.tech);
      ASSERT_TRUE(drawPath(g, t.tech, c.r, c.points)) << file << ": " << c.name << ": " << failureText(g, c.name);
      SilentStatus status;
      const DrcResult r = checkDesignRules(db, t.tech, status);
      // When the checker lists no violations, its summary message is shown instead.
      EXPECT_EQ(r.errorCount, 0) << file << ": " << c.name << ": "
                                 << (r.violations.empty() ? r.message : r.violations[0].text);
    }
  }
}

TEST(GeneratorPath, EveryPathPassesKLayoutWidthAndSpaceInEveryTechnology) {
  QUILL_REQUIRE_KLAYOUT();
  testing::TempDir dir;
  for (const char* file : kTechnologies) {
    Tech t(file);
    const std::vector<Case> cases = pathsOf(t.tech);
    LayoutDatabase db;
    db.layers = t.layers;
    LayoutGenerator g(db, t.tech);
    // side by side, 2000 lambda apart
    for (std::size_t i = 0; i < cases.size(); ++i) {
      std::vector<PathPoint> pts = cases[i].points;
      // All paths share one database, each shifted 2000 further along x, so a single KLayout run
      // checks all of them.
      for (PathPoint& p : pts) p.x += static_cast<std::int64_t>(i) * 2000;
      ASSERT_TRUE(drawPath(g, t.tech, cases[i].r, pts)) << file << ": " << cases[i].name;
    }
    const std::string gds = dir.file(std::string(file) + ".gds");
    ASSERT_TRUE(testing::writeGds(gds, testing::gdsBoxesOf(db), t.tech.lambda));
    const testing::KLayoutDrc r = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(t.layers));
    ASSERT_TRUE(r.ran) << file << ": " << r.output;
    for (const testing::KLayoutViolation& v : r.violations) {
      // This maps a violation back to its case. Adding 500 keeps a violation that starts up to 500
      // left of a case's origin on that case, and negatives are clamped to 0. For example, x1 =
      // 3700 gives 4200 / 2000 = 2.
      const auto i = static_cast<std::size_t>(std::max<std::int64_t>(0, (v.x1 + 500) / 2000));
      ADD_FAILURE() << file << ": " << (i < cases.size() ? cases[i].name : "?") << ": " << v.text();
    }
  }
}

TEST(GeneratorPath, AnAlternatingPathWithItsEndContactsIsOneNode) {
  for (const char* file : kTechnologies) {
    Tech t(file);
    for (const Case& c : pathsOf(t.tech)) {
      testing::TestContext tc;
      tc.ctx.tech = t.tech;
      tc.ctx.db.layers = t.layers;
      LayoutGenerator g(tc.ctx.db, tc.ctx.tech);
      ASSERT_TRUE(drawPath(g, t.tech, c.r, c.points)) << c.name;
      CurrentCircuit current(tc.ctx.db, tc.ctx.tech, tc.ctx.services);
      ASSERT_TRUE(current.ensureExtracted().ok()) << file << ": " << c.name;
      std::set<int> nodes;
      const LayoutDatabase& db = tc.ctx.db;
      for (int i = 1; i <= db.boxCount(); ++i) {
        const int layer = db.box(i).layer;
        // conductors only; the polarization diffusion is its own node under the metal's contacts
        if (db.box(i).state != 0 && (metalLevelOf(layer) > 0 || layer == kDiffn || layer == kDiffp))
          nodes.insert(db.box(i).node);
      }
      EXPECT_EQ(nodes.size(), 1u) << file << ": " << c.name;
      // Extraction is expected to give the path a real node number. A negative number fails here.
      EXPECT_GE(*nodes.begin(), 0) << file << ": " << c.name;
    }
  }
}

// ---- the frame's two states

struct FrameCase : testing::FrameFixture {
  GeneratorSettings settings;
  // path's initializer uses f from the fixture base and settings. settings is declared above path,
  // so it is already built when path is built.
  PathCommand path{f, settings};
  std::vector<int> selected;
  FrameCase() {
    Tech tech("default.rul");
    t.ctx.tech = tech.tech;
    db.layers = tech.layers;
    // Records every layer the command asks the page to select, so the D key's layer change can be
    // checked.
    path.selectLayer = [this](int l) { selected.push_back(l); };
  }
};

TEST(PathCommand, ArmsTheStartThenEachClickAddsASegmentAndTheRubberRestartsAtTheCurrentPoint) {
  FrameCase x;
  x.settings.routingPitch = 10;
  x.path.arm();
  EXPECT_EQ(x.f.mode(), kModePathStart);
  EXPECT_EQ(x.panel(0), "Path metal2: in the drawing, click the start point of the routing path <esc to quit>");
  // With pitch 10, the click (12, 9) snaps to (10, 10). It sets the start and the rubber band's
  // anchor without drawing anything.
  x.click({12, 9});
  EXPECT_EQ(x.f.mode(), kModePath);
  EXPECT_EQ(x.panel(0), "Start path...");
  EXPECT_EQ(x.f.anchor(), x.px({10, 10})) << "the rubber starts at the aligned start";
  x.click({47, 18});
  // (47, 18) snaps to (50, 20). dx = 40 is larger than dy = 10, so the run is horizontal and ends
  // at (50, 10).
  EXPECT_EQ(x.boxes(kMetal2), std::vector<Rect>{(Rect{8, 8, 52, 12})});
  EXPECT_EQ(x.f.anchor(), x.px({50, 10})) << "and restarts where the segment ended";
  EXPECT_TRUE(x.f.dragging());
  EXPECT_TRUE(x.db.modified);
  x.click({52, 60});
  // The vertical to (50, 60) goes up to metal3, adding the run and one via plate.
  EXPECT_EQ(x.boxes(kMetal3).size(), 2u);  // the segment and the via's plate
  // D: a metal2-kind via (the path layer's) where the next segment would end, the path on metal
  x.f.mouseMove(x.px({90, 62}));
  x.f.keyPress(FrameKey::Character, 'd');
  EXPECT_EQ(x.settings.pathLayer, kMetal);
  EXPECT_EQ(x.selected, std::vector<int>{kMetal});
  // The cursor (90, 62) gives x 90, and the current point gives y 60, so the cut is centred on
  // (90, 60).
  EXPECT_EQ(x.boxes(kVia).back(), (Rect{89, 59, 91, 61}));
  // Escape ends the path; the next click starts another
  x.f.keyPress(FrameKey::Escape);
  EXPECT_EQ(x.f.mode(), kModeBox);
  const int before = x.live();
  x.path.arm();
  // The prompt now names metal, because D changed the path layer stored in the settings.
  EXPECT_EQ(x.panel(0), "Path metal: in the drawing, click the start point of the routing path <esc to quit>");
  x.click({0, 0});
  EXPECT_EQ(x.live(), before) << "a start point draws nothing";
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

// The path and passive pages' edits: a value outside its range, or no
// number, leaves the setting as it was.
TEST(GeneratorPageEdits, StoreOnlyValidValuesInRange) {
  // All cases edit the same settings in order, so a rejected edit must leave the value from the
  // case before. For example, "x" keeps 7. The turns case expects 5, the value the settings start
  // with, because no earlier case edits turns.
  Tech t("default.rul");  // lambda 0.125 um, R501 = 3
  SilentStatus status;
  GeneratorSettings s;
  struct Case {
    const char* what;
    // std::function lets one table hold both the capturing lambdas below and plain edit functions.
    std::function<bool(GeneratorSettings&, std::string_view)> edit;
    const char* text;
    bool stored;
    std::function<double(const GeneratorSettings&)> value;
    double expected;
  };
  auto width = [&](GeneratorSettings& g, std::string_view v) { return editPathWidth(g, t.tech, v, status); };
  // The resistor width is entered in micrometres. With lambda 0.125 um, "1" becomes 8.
  auto resWidth = [&](GeneratorSettings& g, std::string_view v) { return editResistorWidth(g, t.tech, v); };
  auto contacts = [&](GeneratorSettings& g, std::string_view v) { return editPathContacts(g, v, status); };
  auto logo = [&](GeneratorSettings& g, std::string_view v) { return editLogoSize(g, v, status); };
  const Case cases[] = {
      {"path width raised to R501", width, "1", true, [](auto& g) { return g.pathWidth; }, 3},
      {"path width", width, "7", true, [](auto& g) { return g.pathWidth; }, 7},
      {"path width no number", width, "x", false, [](auto& g) { return g.pathWidth; }, 7},
      {"contacts", contacts, "3", true, [](auto& g) { return g.pathContacts; }, 3},
      {"contacts zero", contacts, "0", false, [](auto& g) { return g.pathContacts; }, 3},
      {"pitch", editRoutingPitch, "20", true, [](auto& g) { return g.routingPitch; }, 20},
      {"pitch beyond 1000", editRoutingPitch, "2000", false, [](auto& g) { return g.routingPitch; }, 20},
      {"turns below 2", editInductorTurns, "1", false, [](auto& g) { return g.inductorTurns; }, 5},
      {"turns", editInductorTurns, "12", true, [](auto& g) { return g.inductorTurns; }, 12},
      {"hollow rounded", editInductorHollow, "50.6", true, [](auto& g) { return g.inductorHollow; }, 51},
      {"inductor width", editInductorWidth, "2.5", true, [](auto& g) { return g.inductorWidth; }, 2.5},
      {"resistance with a suffix", editResistance, "4.7k", true, [](auto& g) { return g.resistance; }, 4700},
      {"resistance beyond range", editResistance, "1e9", false, [](auto& g) { return g.resistance; }, 4700},
      {"parts", editResistorParts, "5", true, [](auto& g) { return g.resistorParts; }, 5},
      {"resistor width in um", resWidth, "1", true, [](auto& g) { return g.resistorWidth; }, 8},
      {"capacitance", editCapacitance, "2.5", true, [](auto& g) { return g.capacitance; }, 2.5},
      {"capacitance too small", editCapacitance, "0.0001", false, [](auto& g) { return g.capacitance; }, 2.5},
      {"logo size", logo, "40", true, [](auto& g) { return g.logoSize; }, 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.edit(s, c.text), c.stored) << c.what;
    EXPECT_DOUBLE_EQ(c.value(s), c.expected) << c.what;
  }
  // the choices of the pages
  EXPECT_EQ(pathChoiceLayer(0), kMetal6);
  EXPECT_EQ(pathChoiceLayer(5), kMetal);
  EXPECT_EQ(pathChoiceOf(kDiffp), 7);
  EXPECT_EQ(materialLayer(4), kNwell);
  EXPECT_STREQ(materialCaption(2), "N+ diff");
}

}  // namespace
}  // namespace quill
