#include "verify/Lvs.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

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
  EXPECT_EQ(flat.nets[static_cast<std::size_t>(flat.devices[1].b)], "vss");  // "0" is ground

  // continuation lines, spaces around "=", a subcircuit instantiated twice
  LvsNetlist sub = parse(
      "* chain\n.subckt INV i o vdd gnd\nMP o i vdd vdd pmos_x\n+ W = 1u L=0.25u\nMN o i gnd gnd nmos_x W=0.5u "
      "L=0.25u\n.ends\nX1 a b vdd 0 inv\nX2 b c vdd 0 inv\n");
  ASSERT_EQ(sub.devices.size(), 4u);
  EXPECT_DOUBLE_EQ(sub.devices[0].w, 1.0);
  EXPECT_EQ(sub.nets[static_cast<std::size_t>(sub.devices[1].a)], "b");  // X1's output is X2's input
  EXPECT_EQ(sub.nets[static_cast<std::size_t>(sub.devices[2].gate)], "b");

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
  LvsNetlist lay = parse(
      "* layout, renamed and reordered, W given in metres\n"
      "MN2 7 B 0 0 n W=0.75e-6 L=0.25e-6\n"
      "MP2 vdd b OUT vdd p W=1.5u L=0.25u\n"
      "MN1 out A 7 0 n W=0.75u L=0.25u\n"
      "MP1 out a VDD vdd p W=1.5u L=0.25u\n");
  const LvsResult r = compareNetlists(lay, ref, 0.01);
  EXPECT_TRUE(r.match) << r.message;
  EXPECT_EQ(r.message, "Circuits match");
  std::map<std::string, std::string> map(r.netMap.begin(), r.netMap.end());
  EXPECT_EQ(map["y"], "out");
  EXPECT_EQ(map["m"], "7");
}

TEST(Lvs, ParallelFingersMergeSeriesDevicesDoNot) {
  LvsNetlist ref = parse(kInverter);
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
  EXPECT_EQ(r.layoutDevices, 3);
  EXPECT_EQ(r.referenceDevices, 2);
}

TEST(Lvs, NamesTheFaultInWordsAndHonoursTheTolerance) {
  LvsNetlist ref = parse(kInverter);
  // the output no longer reaches the n channel: a missing contact
  LvsNetlist open = parse("* t\nMP1 out in vdd vdd p W=1.5u L=0.25u\nMN1 nc in 0 0 n W=0.75u L=0.25u\n");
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
  EXPECT_TRUE(compareNetlists(wide, ref, 0.10).match);

  // the gates of a nand's stack exchanged against the labelled inputs
  LvsNetlist ref2 = parse(kNand);
  LvsNetlist swapped = parse(
      "* t\nMP1 y a vdd vdd p W=1.5u L=0.25u\nMP2 y b vdd vdd p W=1.5u L=0.25u\nMN1 y b m 0 n W=0.75u "
      "L=0.25u\nMN2 m a 0 0 n W=0.75u L=0.25u\n");
  swapped.port.assign(swapped.nets.size(), false);
  swapped.port[static_cast<std::size_t>(swapped.net("a"))] = true;
  swapped.port[static_cast<std::size_t>(swapped.net("b"))] = true;
  r = compareNetlists(swapped, ref2, 0.01);
  EXPECT_FALSE(r.match);
  EXPECT_FALSE(r.unmatchedLayout.empty());
  EXPECT_FALSE(r.unmatchedReference.empty());
  // without the labels the same circuit is only the nand with its inputs renamed
  swapped.port.assign(swapped.nets.size(), false);
  EXPECT_TRUE(compareNetlists(swapped, ref2, 0.01).match);
}

}  // namespace
}  // namespace quill
