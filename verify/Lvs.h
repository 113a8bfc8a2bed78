// Layout versus schematic: the extracted circuit against a reference SPICE
// netlist. Both become the same small device graph (MOS with a gate and two
// interchangeable channel ends, two-ended R and C); parallel devices merge,
// then colour refinement over devices and nets pairs them, names pairing the
// ports the layout labels. Sizes compare within a relative tolerance.
#pragma once
#include <string>
#include <vector>

#include "verify/Circuit.h"

namespace quill {

enum class LvsKind { Nmos, Pmos, Resistor, Capacitor };

struct LvsDevice {
  LvsKind kind = LvsKind::Nmos;
  std::string name;
  int gate = -1;    // net index; -1 for R and C
  int a = 0, b = 0;  // channel ends or the two terminals
  double w = 0, l = 0;  // micrometres (MOS)
  double value = 0;     // ohm or farad (R, C)
};

struct LvsNetlist {
  std::vector<std::string> nets;   // names; index is the net
  std::vector<bool> port;          // the name pairs it with the other side
  std::vector<LvsDevice> devices;
  int net(const std::string& name);  // adds when new (names compared without case)
};

// Reads a flat netlist, or one level of .SUBCKT with its X instances
// flattened (a lone .SUBCKT without instances is the circuit itself). False
// with error set on a card it cannot read.
bool readLvsSpice(const std::string& text, LvsNetlist& out, std::string& error);

// The extracted circuit's MOS devices; node 0 is "vss", node 1 "vdd", and
// labelled nodes are ports by their names. Ground-labelled nodes join vss and
// supplies at the full VDD join vdd, as in the exported netlist. lambda in
// micrometres.
LvsNetlist lvsFromCircuit(const ExtractedCircuit& c, double lambda);
// The same with the designed resistors and capacitors: the layout's R and C
// symbols (generated resistors' "R(poly)"/"R(diff)" included) on the nodes
// and with the values the extraction of db into c gave them, a capacitor from
// its node to vss as the simulator loads it. Node and coupling capacitances
// are parasitics, never devices; inductors are not compared.
LvsNetlist lvsFromCircuit(const ExtractedCircuit& c, const LayoutDatabase& db, double lambda);

struct LvsResult {
  bool match = false;
  int layoutDevices = 0, referenceDevices = 0;  // after merging parallel devices
  int layoutNets = 0, referenceNets = 0;        // nets with at least one device
  std::vector<std::string> unmatchedLayout, unmatchedReference;  // devices and nets, described
  std::vector<std::pair<std::string, std::string>> netMap;        // reference net -> layout node
  std::vector<std::string> differences;                           // sentences for a student
  std::string message;                                            // "Circuits match" or the first difference
};

// tolerance: relative, 0.01 for 1 %
LvsResult compareNetlists(const LvsNetlist& layout, const LvsNetlist& reference, double tolerance);

}  // namespace quill
