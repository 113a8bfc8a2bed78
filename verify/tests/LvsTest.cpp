/*
 * Tests the LVS code. readLvsSpice turns SPICE text into an LvsNetlist, and compareNetlists pairs
 * a layout netlist with a reference netlist within a relative tolerance. The tests check the match
 * flag, the message wording, the device counts and the reference-to-layout net map. Port flags are
 * set by hand after parsing; the tests show that these flags decide whether exchanged inputs count
 * as a fault. Generated rings and random circuits, shuffled and renamed, exercise the pairing of
 * symmetric circuits, and expectMapIsConsistent checks that the returned map is sound.
 * lvsFromCircuit is fed an ExtractedCircuit and RLC symbols built in place.
 */
#include "verify/Lvs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace quill {
namespace {

// A read failure is recorded but does not stop the test, so the caller still gets the netlist as
// readLvsSpice left it.
LvsNetlist parse(const std::string& text) {
  LvsNetlist n;
  std::string error;
  EXPECT_TRUE(readLvsSpice(text, n, error)) << error;
  return n;
}

const char* kInverter =
    "* inverter\n"
    "MP1 out in vdd vdd pch W=1.5u L=0.25u\n"
    "MN1 out in 0 0 nch W=0.75u L=0.25u\n"
    ".MODEL nch NMOS\n.MODEL pch PMOS\n";

// a nand with its series stack: the order of the stack matters
const char* kNand =
    "* nand\n"
    "MP1 y a vdd vdd p W=1.5u L=0.25u\n"
    "MP2 y b vdd vdd p W=1.5u L=0.25u\n"
    "MN1 y a m 0 n W=0.75u L=0.25u\n"
    "MN2 m b 0 0 n W=0.75u L=0.25u\n";

TEST(Lvs, ReadsFlatAndSubcircuitNetlists) {
  LvsNetlist flat = parse(kInverter);
  ASSERT_EQ(flat.devices.size(), 2u);
  EXPECT_EQ(flat.devices[0].kind, LvsKind::Pmos);
  EXPECT_DOUBLE_EQ(flat.devices[0].w, 1.5);
  // Net indices index nets; the SPICE node "0" is stored under the name vss, which is why
  // reference messages later speak of vss.
  EXPECT_EQ(flat.nets[static_cast<std::size_t>(flat.devices[1].b)], "vss");  // "0" is ground

  // continuation lines, spaces around "=", a subcircuit instantiated twice
  LvsNetlist sub = parse(
      "* chain\n.subckt INV i o vdd gnd\nMP o i vdd vdd pmos_x\n+ W = 1u L=0.25u\nMN o i gnd gnd nmos_x W=0.5u "
      "L=0.25u\n.ends\nX1 a b vdd 0 inv\nX2 b c vdd 0 inv\n");
  // Four devices, because each of the two X instances expands INV's two MOS cards in card order:
  // X1's MP and MN, then X2's MP and MN.
  ASSERT_EQ(sub.devices.size(), 4u);
  EXPECT_DOUBLE_EQ(sub.devices[0].w, 1.0);
  EXPECT_EQ(sub.nets[static_cast<std::size_t>(sub.devices[1].a)], "b");  // X1's output is X2's input
  EXPECT_EQ(sub.nets[static_cast<std::size_t>(sub.devices[2].gate)], "b");

  // Each text must fail to read, and its error must contain the given fragment: a MOS card too
  // short, W missing, an unknown model, an undefined subcircuit, a .subckt without .ENDS, and a
  // text whose only card yields no devices.
  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"* t\nM1 a b c\n", "MOS card"},
      {"* t\nM1 a b c 0 n L=1u\n", "W and L"},
      {"* t\nM1 a b c 0 qq W=1u L=1u\n", "neither"},
      {"* t\nX1 a b missing\n", "not defined"},
      {"* t\n.subckt s a\nM1 a a a a n W=1u L=1u\n", ".ENDS"},
      {"* t\nV1 a 0 1\n", "no devices"},
  };
  for (const Bad& b : bad) {
    LvsNetlist n;
    std::string error;
    EXPECT_FALSE(readLvsSpice(b.text, n, error)) << b.text;
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
}

TEST(Lvs, MatchesWhateverTheNamesAndCardOrder) {
  LvsNetlist ref = parse(kNand);
  // This text matches only if net names are compared without regard to case (a/A, out/OUT, vdd/VDD
  // must join) and if W=0.75e-6 is scaled to the same 0.75 that 0.75u gives.
  LvsNetlist lay = parse(
      "* layout, renamed and reordered, W given in metres\n"
      "MN2 7 B 0 0 n W=0.75e-6 L=0.25e-6\n"
      "MP2 vdd b OUT vdd p W=1.5u L=0.25u\n"
      "MN1 out A 7 0 n W=0.75u L=0.25u\n"
      "MP1 out a VDD vdd p W=1.5u L=0.25u\n");
  const LvsResult r = compareNetlists(lay, ref, 0.01);
  EXPECT_TRUE(r.match) << r.message;
  EXPECT_EQ(r.message, "Circuits match");
  // netMap is keyed by reference net name and gives the layout name, so y maps to out and the
  // stack node m maps to 7.
  std::map<std::string, std::string> map(r.netMap.begin(), r.netMap.end());
  EXPECT_EQ(map["y"], "out");
  EXPECT_EQ(map["m"], "7");
}

TEST(Lvs, ParallelFingersMergeSeriesDevicesDoNot) {
  LvsNetlist ref = parse(kInverter);
  // MP2 lists its ends reversed, yet it still sits in parallel with MP1, so the widths sum:
  // 0.75+0.75 gives the reference 1.5 for the pMOS side and 0.5+0.25 gives 0.75 for the nMOS side.
  LvsNetlist fingers = parse(
      "* two fingers each\nMP1 out in vdd vdd p W=0.75u L=0.25u\nMP2 vdd in out vdd p W=0.75u L=0.25u\n"
      "MN1 out in 0 0 n W=0.5u L=0.25u\nMN2 out in 0 0 n W=0.25u L=0.25u\n");
  EXPECT_TRUE(compareNetlists(fingers, ref, 0.01).match);
  // two devices in series are not one device of twice the length
  LvsNetlist series = parse(
      "* stacked\nMP1 out in vdd vdd p W=1.5u L=0.25u\nMN1 out in x 0 n W=0.75u L=0.125u\nMN2 x in 0 0 n W=0.75u "
      "L=0.125u\n");
  const LvsResult r = compareNetlists(series, ref, 0.01);
  EXPECT_FALSE(r.match);
  // The layout count of 3 against the reference count of 2 shows that the stacked pair of L=0.125u
  // devices was not folded into one device.
  EXPECT_EQ(r.layoutDevices, 3);
  EXPECT_EQ(r.referenceDevices, 2);
}

TEST(Lvs, NamesTheFaultInWordsAndHonoursTheTolerance) {
  LvsNetlist ref = parse(kInverter);
  // the output no longer reaches the n channel: a missing contact
  LvsNetlist open = parse("* t\nMP1 out in vdd vdd p W=1.5u L=0.25u\nMN1 nc in 0 0 n W=0.75u L=0.25u\n");
  // Ports are marked after parsing, so the flags vector must be sized to nets first; only out and
  // in are labelled here.
  open.port.assign(open.nets.size(), false);
  open.port[static_cast<std::size_t>(open.net("out"))] = true;
  open.port[static_cast<std::size_t>(open.net("in"))] = true;
  LvsResult r = compareNetlists(open, ref, 0.01);
  EXPECT_FALSE(r.match);
  EXPECT_EQ(r.message, "reference net out has 1 nMOS source/drain, layout node out has 0 nMOS sources/drains");

  // a wrong width: paired, then named with both sizes
  LvsNetlist wide = parse("* t\nMP1 out in vdd vdd p W=1.5u L=0.25u\nMN1 out in 0 0 n W=0.8u L=0.25u\n");
  r = compareNetlists(wide, ref, 0.01);
  EXPECT_FALSE(r.match);
  EXPECT_NE(r.message.find("W=0.75u, layout device MN1 has W=0.8u"), std::string::npos) << r.message;
  // The width 0.8u is about 6.7 % above 0.75u, so the comparison fails at a tolerance of 0.01 and
  // passes at 0.10.
  EXPECT_TRUE(compareNetlists(wide, ref, 0.10).match);

  // the gates of a nand's stack exchanged against the labelled inputs
  LvsNetlist ref2 = parse(kNand);
  LvsNetlist swapped = parse(
      "* t\nMP1 y a vdd vdd p W=1.5u L=0.25u\nMP2 y b vdd vdd p W=1.5u L=0.25u\nMN1 y b m 0 n W=0.75u "
      "L=0.25u\nMN2 m a 0 0 n W=0.75u L=0.25u\n");
  // With a and b labelled, their names fix which input each stack gate belongs to, so the exchange
  // must be reported on both sides.
  swapped.port.assign(swapped.nets.size(), false);
  swapped.port[static_cast<std::size_t>(swapped.net("a"))] = true;
  swapped.port[static_cast<std::size_t>(swapped.net("b"))] = true;
  r = compareNetlists(swapped, ref2, 0.01);
  EXPECT_FALSE(r.match);
  EXPECT_FALSE(r.unmatchedLayout.empty());
  EXPECT_FALSE(r.unmatchedReference.empty());
  // without the labels the same circuit is only the nand with its inputs renamed
  swapped.port.assign(swapped.nets.size(), false);
  // Clearing the ports lets a and b pair with either reference input.
  EXPECT_TRUE(compareNetlists(swapped, ref2, 0.01).match);
}

// an inverter driving out, a resistor on to y, a capacitor from y to ground
const char* kRcFilter =
    "* rc\n"
    "MP1 out in vdd vdd p W=1.5u L=0.25u\n"
    "MN1 out in 0 0 n W=0.75u L=0.25u\n"
    "R1 out y 10k\n"
    "C1 y 0 0.5p\n";

TEST(Lvs, ResistorsAndCapacitorsCompareByValue) {
  const LvsNetlist ref = parse(kRcFilter);
  struct Case {
    const char *r, *c;
    bool match;
    const char* says;
  } cases[] = {
      {"10k", "0.5p", true, "Circuits match"},
      {"10.05k", "0.502p", true, "Circuits match"},  // within 1 %
      {"10k", "0.6p", false, "reference capacitor C1 (between y and vss) has value 500 fF, layout device C1 has 600 fF"},
      {"10k", "0.49p", false, "has value 500 fF, layout device C1 has 490 fF"},
      {"12k", "0.5p", false, "reference resistor R1 (between out and y) has value 10 kohm, layout device R1 has 12 kohm"},
  };
  // The second case is 0.5 % and 0.4 % off, so it lies within 1 %; the 0.49p case is 2 % low and
  // the 12k case is 20 % high. The messages give capacitance in fF and resistance in kohm.
  for (const Case& c : cases) {
    const LvsNetlist lay = parse(std::string("* t\nMP1 out in vdd vdd p W=1.5u L=0.25u\nMN1 out in 0 0 n W=0.75u L=0.25u\nR1 ") +
                                 "out y " + c.r + "\nC1 y 0 " + c.c + "\n");
    const LvsResult r = compareNetlists(lay, ref, 0.01);
    EXPECT_EQ(r.match, c.match) << c.r << " " << c.c << ": " << r.message;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
  // a capacitor missing from the layout is named at its net
  const LvsResult r = compareNetlists(parse(kInverter), ref, 0.01);
  EXPECT_FALSE(r.match);
  EXPECT_EQ(r.layoutDevices, 2);
  // Only the two MOS devices exist in the layout, against four in the reference, so the counts
  // differ and no match is possible.
  EXPECT_EQ(r.referenceDevices, 4);
}

TEST(Lvs, LayoutSymbolsBecomeResistorsAndCapacitorsParasiticsDoNot) {
  // the circuit as extraction leaves it: node 2 a ground label, node 3 a
  // supply label at VDD, 4 out, 5 in, 6 y
  ExtractedCircuit c;
  // The comment above numbers these five as nodes 2 to 6, so indices 2..6 below assume two nodes
  // already exist before them.
  for (const char* name : {"gnd", "vdd", "out", "in", "y"}) c.addNode(name);
  c.nodes[2].kind = kLabelGround;
  c.nodes[3].kind = kLabelSupply;
  for (int k = 2; k <= 6; ++k) {
    c.nodes[static_cast<std::size_t>(k)].label = k;
    c.nodes[static_cast<std::size_t>(k)].capacitance = 3e-15;  // wiring: never a device
  }
  // Node capacitance and this coupling are parasitics; the expected total of four devices proves
  // that none of them becomes a capacitor.
  c.coupling(4, 6) = 2e-15;
  MosDevice n, p;
  n.gate = p.gate = 5;
  n.nodeA = p.nodeA = 4;
  n.nodeB = 2;
  p.nodeB = 3;
  n.width = 3;
  p.width = 6;
  n.length = p.length = 1;
  c.nmos.push_back(n);
  c.pmos.push_back(p);

  LayoutDatabase db;
  // Adds an RLC symbol, sets its parsed value and end nodes, and returns its index so the caller
  // can edit it further, as the deleted 2K symbol does.
  auto symbol = [&](int kind, const char* text, double value, int node1, int node2) {
    const int k = db.addRlc(0, 0, 5, 0, kind, text, 1);
    db.rlc(k).value = value;
    db.rlc(k).node1 = node1;
    db.rlc(k).node2 = node2;
    return k;
  };
  symbol(kRlcResistor, "10K", 10000, 4, 6);
  symbol(kRlcCapacitor, "0.5", 0.5, 6, 0);         // pF, to ground whatever node2 says
  symbol(kRlcInductor, "1", 1, 4, 6);              // not compared
  symbol(kRlcCapacitor, "0.2", 0.2, 2, 0);         // on ground: loads nothing
  symbol(kRlcResistor, "5K", 5000, 6, 6);          // both ends on one node
  symbol(kRlcResistor, "R(poly)=0", 0, 4, 5);      // no value
  symbol(kRlcResistor, "1K", 1000, 4, 99);         // a node this circuit does not have
  db.rlc(symbol(kRlcResistor, "2K", 2000, 4, 5)).active = 0;  // deleted

  // Of the eight symbols, only the 10K resistor and the 0.5 capacitor survive; each other one is
  // dropped for the reason given beside it.
  const LvsNetlist lay = lvsFromCircuit(c, db, 0.25);
  ASSERT_EQ(lay.devices.size(), 4u);
  // The MOS devices come first, then the symbols in the order they were added.
  const LvsDevice &r = lay.devices[2], &cap = lay.devices[3];
  EXPECT_EQ(r.kind, LvsKind::Resistor);
  EXPECT_EQ(r.name, "Radd1");
  EXPECT_DOUBLE_EQ(r.value, 10000);
  EXPECT_EQ(lay.nets[static_cast<std::size_t>(r.a)], "out");
  EXPECT_EQ(lay.nets[static_cast<std::size_t>(r.b)], "y");
  EXPECT_EQ(cap.kind, LvsKind::Capacitor);
  // The symbol value 0.5 is taken in pF, which gives 0.5e-12 F.
  EXPECT_DOUBLE_EQ(cap.value, 0.5e-12);
  EXPECT_EQ(cap.a, 6);
  EXPECT_EQ(cap.b, 0);  // the ground label's node is ground itself
  EXPECT_EQ(lay.devices[0].a, 0);
  EXPECT_EQ(lay.devices[1].a, 1);

  const LvsResult m = compareNetlists(lay, parse(kRcFilter), 0.01);
  EXPECT_TRUE(m.match) << m.message;
  // the older call lists the MOS devices alone
  EXPECT_EQ(lvsFromCircuit(c, 0.25).devices.size(), 2u);
}


// inverters: a ring of n (out of each feeds the next) or rings given by their sizes
std::string rings(const std::vector<int>& sizes, const char* prefix, unsigned shuffleSeed) {
  // Inverter i of a ring reads prefix+(base+i) and drives prefix+(base+(i+1)%n). For n=3 at base 0
  // this gives 0→1, 1→2 and 2→0. base then advances so that each ring uses its own names.
  std::vector<std::string> cards;
  int base = 0;
  for (int n : sizes) {
    for (int i = 0; i < n; ++i) {
      const std::string in = prefix + std::to_string(base + i), out = prefix + std::to_string(base + (i + 1) % n);
      cards.push_back("MP" + std::to_string(base + i) + " " + out + " " + in + " vdd vdd p W=1.5u L=0.25u");
      cards.push_back("MN" + std::to_string(base + i) + " " + out + " " + in + " 0 0 n W=0.75u L=0.25u");
    }
    base += n;
  }
  // A seed of zero keeps the cards in generation order.
  if (shuffleSeed) std::shuffle(cards.begin(), cards.end(), std::mt19937(shuffleSeed));
  std::string text = "* rings\n";
  for (const auto& c : cards) text += c + "\n";
  return text;
}

// every reference device has its own layout device of the same kind on the mapped nets
void expectMapIsConsistent(const LvsNetlist& lay, const LvsNetlist& ref, const LvsResult& r) {
  // operator[] returns an empty name for an unmapped net, so a device on such a net finds no
  // image.
  std::map<std::string, std::string> map(r.netMap.begin(), r.netMap.end());
  // Marks layout devices already claimed, so that two reference devices cannot share one image.
  std::vector<bool> used(lay.devices.size(), false);
  for (const LvsDevice& d : ref.devices) {
    auto name = [&](int net) { return net < 0 ? std::string() : map[ref.nets[static_cast<std::size_t>(net)]]; };
    const std::string g = name(d.gate), a = name(d.a), b = name(d.b);
    bool found = false;
    for (std::size_t i = 0; i < lay.devices.size() && !found; ++i) {
      const LvsDevice& e = lay.devices[i];
      auto lname = [&](int net) { return net < 0 ? std::string() : lay.nets[static_cast<std::size_t>(net)]; };
      if (used[i] || e.kind != d.kind || lname(e.gate) != g) continue;
      const std::string ea = lname(e.a), eb = lname(e.b);
      // Source and drain are interchangeable, so either orientation of the ends is accepted.
      if ((ea == a && eb == b) || (ea == b && eb == a)) used[i] = found = true;
    }
    EXPECT_TRUE(found) << "reference device " << d.name << " has no image on " << g << " " << a << " " << b;
  }
}

TEST(Lvs, SymmetricCircuitsArePairedByGuessesThatAreChecked) {
  struct Case {
    const char* what;
    std::vector<int> layout, reference;
    bool match;
  } cases[] = {
      {"a ring against itself, shuffled and renamed", {7}, {7}, true},
      {"a long ring", {301}, {301}, true},
      {"a ring of 6 against two rings of 3: the same local picture everywhere", {6}, {3, 3}, false},
      {"two rings of 50 against one of 100", {50, 50}, {100}, false},
      {"forty separate rings of 3", std::vector<int>(40, 3), std::vector<int>(40, 3), true},
  };
  for (const Case& c : cases) {
    LvsNetlist lay = parse(rings(c.layout, "L", 0));
    // Only the reference is shuffled, using seed 11, and the two prefixes keep every layout name
    // distinct from every reference name.
    LvsNetlist ref = parse(rings(c.reference, "r", 11));
    const LvsResult r = compareNetlists(lay, ref, 0.01);
    EXPECT_EQ(r.match, c.match) << c.what << ": " << r.message;
    if (r.match) expectMapIsConsistent(lay, ref, r);
  }
}

TEST(Lvs, RandomCircuitsMatchTheirShuffledCopiesThroughAConsistentMap) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    // The circuit has 4 to 23 nets and 3 to 42 devices; gates are drawn from nets 0 to 3 only and
    // widths from 1 to 3.
    const int nets = 4 + static_cast<int>(rng() % 20), devices = 3 + static_cast<int>(rng() % 40);
    std::vector<std::array<std::string, 5>> cards;  // kind, gate, a, b, width
    for (int i = 0; i < devices; ++i) {
      const bool pmos = rng() % 2;
      cards.push_back({pmos ? "p" : "n", std::to_string(rng() % 4), std::to_string(rng() % static_cast<unsigned>(nets)),
                       std::to_string(rng() % static_cast<unsigned>(nets)), std::to_string(1 + rng() % 3)});
    }
    auto text = [&](const char* prefix, unsigned shuffle) {
      std::vector<std::string> lines;
      for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& c = cards[i];
        const std::string g = prefix + c[1], a = prefix + c[2], b = prefix + c[3];
        // An odd shuffle seed writes the card as b, gate, a, so source and drain swap places; the
        // bulk is always 0.
        lines.push_back("M" + std::to_string(i) + " " + (shuffle % 2 ? b + " " + g + " " + a : a + " " + g + " " + b) +
                        " 0 " + c[0] + " W=" + c[4] + "u L=0.25u");
      }
      if (shuffle) std::shuffle(lines.begin(), lines.end(), std::mt19937(shuffle));
      std::string t = "* random\n";
      for (const auto& l : lines) t += l + "\n";
      return t;
    };
    // The reference seed seed*7+1 is even for odd seeds and odd for even seeds, so the swapped
    // ends are tested on every other seed.
    LvsNetlist lay = parse(text("x", 0)), ref = parse(text("y", seed * 7 + 1));
    const LvsResult r = compareNetlists(lay, ref, 0.01);
    EXPECT_TRUE(r.match) << "seed " << seed << ": " << r.message;
    if (r.match) expectMapIsConsistent(lay, ref, r);
  }
}

}  // namespace
}  // namespace quill
