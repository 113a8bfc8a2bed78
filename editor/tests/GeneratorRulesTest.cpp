// Every generator output in every bundled technology, judged by our own
// checker and by KLayout's width and space checks with the rule file's
// values: MOS devices of each kind, contact arrays of each kind, via stacks,
// bonding pads, supply rings and meshes, polarization rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/RuleFile.h"
#include "editor/GeneratorMos.h"
#include "editor/GeneratorSettings.h"
#include "testing/DataFiles.h"
#include "testing/Gds.h"
#include "testing/Golden.h"
#include "testing/KLayout.h"
#include "testing/TestFiles.h"
#include "verify/Drc.h"

namespace quill {
namespace {

// Loads a bundled rule file by name. A failed load is recorded as a test failure, and construction
// still finishes.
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

using Place = std::function<bool(LayoutGenerator&, std::int64_t, std::int64_t)>;
struct Element {
  std::string name;
  Place place;
};

std::string layerName(const LayerTable& layers, int l) { return layers[l].name; }

// The elements a user can make in this technology.
std::vector<Element> elementsOf(const Tech& t) {
  std::vector<Element> out;
  const TechnologyRules& tech = t.tech;
  // The top metal level limits the contact kinds, via stacks, supply rings and meshes listed
  // below.
  const int top = topMetalLevel(tech);
  // MOS devices
  std::vector<MosKind> kinds = {MosKind::N, MosKind::P};
  // The floating-gate kind exists only where the technology has double poly.
  if (tech.doublePoly) kinds.push_back(MosKind::FloatingN);
  const std::int64_t wMin = minMosWidth(tech), lMin = minMosLength(tech);
  // This gives 3 widths × 2 lengths × 3 finger counts × 2 polarizations × 2 options = 72 devices
  // per kind. That is 144 for two kinds, or 216 with the floating kind.
  for (MosKind k : kinds)
    for (std::int64_t w : {wMin, std::max<std::int64_t>(wMin, 7), std::int64_t{24}})
      for (std::int64_t l : {lMin, std::max<std::int64_t>(lMin, 5)})
        for (std::int64_t nf : {1, 2, 3})
          for (bool pol : {false, true})
            for (int option : {0, 2}) {
              // Captured by value, so each element keeps its own request after the loops move on.
              const MosRequest d{w, l, nf, k, pol, option};
              out.push_back({"mos kind " + std::to_string(int(k)) + " W " + std::to_string(w) + " L " +
                                 std::to_string(l) + " fingers " + std::to_string(nf) + (pol ? " polarized" : "") +
                                 " option " + std::to_string(option),
                             [d](LayoutGenerator& g, std::int64_t x, std::int64_t y) { return AddMosDevice(g, d, x, y); }});
            }
  // contact arrays of every kind the technology has, alone and as the page's stack
  std::vector<int> contactKinds = {kPoly, kDiffn, kDiffp};
  if (tech.doublePoly) contactKinds.push_back(kPoly2);
  // Each metal from 2 up to the top is a contact kind of its own.
  for (int k = 2; k <= top; ++k) contactKinds.push_back(metalLayer(k));
  for (int kind : contactKinds)
    for (auto [nx, ny] : {std::pair{1, 1}, {3, 2}, {1, 4}})
      out.push_back({"contacts " + layerName(t.layers, kind) + " " + std::to_string(nx) + "x" + std::to_string(ny),
                     [=](LayoutGenerator& g, std::int64_t x, std::int64_t y) {
                       return g.AddContactArray(x, y, nx, ny, kind);
                     }});
  for (ContactChoice c : {ContactChoice::Poly, ContactChoice::Diffn, ContactChoice::Diffp})
    for (int rows : {1, 2}) {
      GeneratorSettings s;
      s.contactChoice = c;
      s.contactRows = rows;
      s.contactColumns = 3;
      // One flag is set for each pair of adjacent metals. For example, with top metal 4, flags 0,
      // 1 and 2 are set.
      for (int i = 0; i + 2 <= top; ++i) s.betweenMetal[static_cast<std::size_t>(i)] = true;
      out.push_back({"contacts page stack " + layerName(t.layers, contactKindOf(c)) + " rows " + std::to_string(rows),
                     [s](LayoutGenerator& g, std::int64_t x, std::int64_t y) { return PlaceContacts(g, s, x, y); }});
    }
  // via stacks from every start up to every metal above it
  std::vector<int> starts = {kNwell, kDiffn, kDiffp, kPoly};
  if (tech.doublePoly) starts.push_back(kPoly2);
  for (int k = 1; k < top; ++k) starts.push_back(metalLayer(k));
  for (int from : starts)
    for (int k = std::max(1, metalLevelOf(from) + 1); k <= top; ++k)
      out.push_back({"via stack " + layerName(t.layers, from) + " to " + layerName(t.layers, metalLayer(k)),
                     [=](LayoutGenerator& g, std::int64_t x, std::int64_t y) {
                       return g.AddViaStack(x, y, from, metalLayer(k));
                     }});
  // bonding pads: the window's default and a small one
  for (double um : {80.0, 30.0}) {
    GeneratorSettings s;
    s.singlePadSize = um;
    out.push_back({"pad " + std::to_string(int(um)) + " um",
                   [s](LayoutGenerator& g, std::int64_t x, std::int64_t y) { return PlaceSinglePad(g, s, x, y); }});
  }
  // supply rings and meshes on every metal, at twice the width rule
  for (int k = 1; k <= top; ++k) {
    const int layer = metalLayer(k);
    // Rings and meshes scale with the width rule. A ring is 40w by 30w, and a mesh is 30w by 25w
    // with a pitch of 10w.
    const std::int64_t w = 2 * std::int64_t{widthRuleOf(tech, layer)};
    out.push_back({"supply ring " + layerName(t.layers, layer), [=](LayoutGenerator& g, std::int64_t x, std::int64_t y) {
                     return g.AddSupplyRing(x, y, x + 40 * w, y + 30 * w, layer, w);
                   }});
    out.push_back({"supply mesh " + layerName(t.layers, layer), [=](LayoutGenerator& g, std::int64_t x, std::int64_t y) {
                     return g.AddSupplyMesh(x, y, x + 30 * w, y + 25 * w, layer, 10 * w);
                   }});
  }
  // polarization rings of both kinds, each side omitted in turn
  for (int kind : {1, 2})
    for (int side = 0; side <= 4; ++side)
      for (auto [nx, ny] : {std::pair{1, 1}, {4, 2}})
        out.push_back({"polarization ring kind " + std::to_string(kind) + " side " + std::to_string(side) + " " +
                           std::to_string(nx) + "x" + std::to_string(ny),
                       [=](LayoutGenerator& g, std::int64_t x, std::int64_t y) {
                         return g.AddPolarizationRing(x, y, nx, ny, kind, side);
                       }});
  return out;
}

// One of each element, for the golden box lists.
bool inGoldenSet(const std::string& name) {
  // rfind(prefix, 0) == 0 is a prefix test. Of the W 24 devices, only those with two polarized
  // fingers and option 2 are kept.
  for (const char* prefix : {"mos kind 0 W 24 L", "mos kind 1 W 24 L", "mos kind 2 W 24 L"})
    if (name.rfind(prefix, 0) == 0) return name.find("fingers 2 polarized option 2") != std::string::npos;
  if (name.rfind("contacts page", 0) == 0) return name.find("rows 2") != std::string::npos;
  // This line is reached only after "contacts page" is ruled out, because both names start with
  // "contacts ".
  if (name.rfind("contacts ", 0) == 0) return name.find(" 3x2") != std::string::npos;
  if (name.rfind("polarization ring", 0) == 0) return name.find(" 4x2") != std::string::npos && name.find("side 1") != std::string::npos;
  // Every via stack from n diffusion, every stack from a metal, every pad, and every supply ring
  // and mesh are kept.
  return name.rfind("via stack diffn", 0) == 0 || name.rfind("via stack metal ", 0) == 0 || name.rfind("pad", 0) == 0 ||
         name.rfind("supply", 0) == 0;
}

// far enough apart that no rule reaches from one element to the next
constexpr std::int64_t kSlot = 6000;
// Element i sits in column i % 25 and row i / 25. For example, element 27 is at (12000, 6000).
constexpr int kPerRow = 25;

std::int64_t slotX(std::size_t i) { return static_cast<std::int64_t>(i % kPerRow) * kSlot; }
std::int64_t slotY(std::size_t i) { return static_cast<std::int64_t>(i / kPerRow) * kSlot; }

// surfaces are left to the wires a user joins to an element; every width,
// spacing, enclosure and overlap rule stays
TechnologyRules withoutSurfaceRules(TechnologyRules t) {
  // These rules are set to zero in a copy, and the generator still draws with the full rules.
  for (int r : {R110, R210, R310, R320, R510, R710, R910, RB10, RD10, RF10}) t.ruleRef(r) = 0;
  return t;
}

const char* kTechnologies[] = {"default.rul", "cmos5v.rul", "dsm12.rul"};

TEST(GeneratorRules, EveryElementPassesOurCheckerInEveryTechnology) {
  for (const char* file : kTechnologies) {
    Tech t(file);
    const TechnologyRules checked = withoutSurfaceRules(t.tech);
    for (const Element& e : elementsOf(t)) {
      // A fresh database for each element, so the checker sees only that element's boxes.
      LayoutDatabase db;
      db.layers = t.layers;
      LayoutGenerator g(db, t.tech);
      ASSERT_TRUE(e.place(g, 100, 100)) << file << ": " << e.name << ": " << failureText(g, e.name);
      SilentStatus status;
      const DrcResult r = checkDesignRules(db, checked, status);
      EXPECT_EQ(r.errorCount, 0) << file << ": " << e.name << ": "
                                 << (r.violations.empty() ? r.message : r.violations[0].text);
    }
  }
}

TEST(GeneratorRules, EveryElementPassesKLayoutWidthAndSpaceInEveryTechnology) {
  QUILL_REQUIRE_KLAYOUT();
  testing::TempDir dir;
  for (const char* file : kTechnologies) {
    Tech t(file);
    const std::vector<Element> elements = elementsOf(t);
    // One database holds every element of a technology, each centred in its own slot, so one
    // KLayout run checks them all.
    LayoutDatabase db;
    db.layers = t.layers;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      LayoutGenerator g(db, t.tech);
      ASSERT_TRUE(elements[i].place(g, slotX(i) + kSlot / 2, slotY(i) + kSlot / 2)) << file << ": " << elements[i].name;
    }
    const std::string gds = dir.file(std::string(file) + ".gds");
    // The coordinates are written in lambda and scaled by the technology's lambda.
    ASSERT_TRUE(testing::writeGds(gds, testing::gdsBoxesOf(db), t.tech.lambda));
    const testing::KLayoutDrc r = testing::klayoutWidthSpace(gds, testing::widthSpaceRules(t.layers));
    ASSERT_TRUE(r.ran) << file << ": " << r.output;
    for (const testing::KLayoutViolation& v : r.violations) {
      // each element lies within its slot around the slot's centre
      const std::size_t slot = static_cast<std::size_t>((v.y1 / kSlot) * kPerRow + v.x1 / kSlot);
      ADD_FAILURE() << file << ": " << (slot < elements.size() ? elements[slot].name : "?") << ": " << v.text();
    }
    // Guards against the element list shrinking quietly.
    EXPECT_GT(elements.size(), 100u) << file;
  }
}

TEST(GeneratorRules, BoxListsOfOneElementOfEachKindAreTheGoldenOnes) {
  // any change to what the generators draw shows here as a diff
  for (const char* file : kTechnologies) {
    Tech t(file);
    std::string text;
    for (const Element& e : elementsOf(t)) {
      if (!inGoldenSet(e.name)) continue;
      LayoutDatabase db;
      LayoutGenerator g(db, t.tech);
      // Placed at the origin, so the golden coordinates do not depend on a slot.
      ASSERT_TRUE(e.place(g, 0, 0)) << e.name;
      text += "# " + e.name + "\r\n";
      for (int i = 1; i <= db.boxCount(); ++i) {
        const LayoutBox& b = db.box(i);
        // A box's value is written only when it is not zero.
        text += t.layers[b.layer].name + " " + std::to_string(b.x1) + " " + std::to_string(b.y1) + " " +
                std::to_string(b.x2) + " " + std::to_string(b.y2) +
                (b.value ? " value " + std::to_string(b.value) : "") + "\r\n";
      }
    }
    // The name up to its first dot. For example, "cmos5v.rul" gives "cmos5v".
    const std::string stem(file, std::string(file).find('.'));
    EXPECT_TRUE(testing::matchesGolden("editor/tests/data/generators-" + stem + ".txt", text));
  }
}

}  // namespace
}  // namespace quill
