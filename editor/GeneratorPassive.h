// The passive devices of the generator window: serpentine resistors, diodes
// in their polarization ring, poly/poly2 and inter-metal capacitors, square
// spiral inductors with their L, R, Q estimate. Each plan works out from the
// rules and the layer table what will be drawn and the value it announces;
// the Add... call draws exactly that plan, so the announcement and the
// layout never disagree.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/Layers.h"
#include "editor/Generator.h"

namespace quill {

// --- resistor
struct ResistorRequest {
  double ohms = 1000;
  std::int64_t parts = 3;
  std::int64_t width = 4;  // lambda
  int material = kPoly;    // kPoly2, kPoly, kDiffn, kDiffp or kNwell
  bool removeSalicide = false;
  bool symbol = true, contacts = true;
};
struct ResistorPlan {
  double sheet = 0;         // ohm per square used
  std::int64_t b = 0, q = 0, n = 0;  // strip width, strip length, strips
  bool salicideBlock = false;
  double ohms = 0;  // what strips and connectors make
};
// false with the reason in why (no sheet resistance, no such material...)
bool planResistor(const TechnologyRules& tech, const LayerTable& layers, const ResistorRequest& r, ResistorPlan& plan,
                  std::string& why);
bool AddResistor(LayoutGenerator& g, const LayerTable& layers, const ResistorRequest& r, std::int64_t x, std::int64_t y);
// "Resistance: " + F(R, 1, 1) + " ohm"
std::string resistanceCaption(double ohms);
// "R(poly)" for the two polysilicon layers, "R(diff)" for the others
const char* resistorSymbolText(int material);

// --- diode
struct DiodeRequest {
  bool pPlus = true;  // P+/Nwell, else N+/P-sub
  std::int64_t rows = 10, columns = 1;
  bool polarization = true;
};
bool AddDiode(LayoutGenerator& g, const DiodeRequest& d, std::int64_t x, std::int64_t y);

// --- capacitor
struct CapacitorRequest {
  double picofarads = 0.1;
  bool interMetal = false;                 // else poly/poly2
  std::array<bool, 6> metals{true, true};  // metal 1..6, inter-metal only
};
struct CapacitorPlan {
  std::int64_t side = 0;  // D, lambda
  int lowest = 0, highest = 0;  // metal levels of the inter-metal plates
  double perArea = 0;      // aF/µm² between the two plate sets
  double farads = 0;       // what the drawn overlap makes
};
bool planCapacitor(const TechnologyRules& tech, const LayerTable& layers, const CapacitorRequest& c, CapacitorPlan& plan,
                   std::string& why);
bool AddCapacitor(LayoutGenerator& g, const LayerTable& layers, const CapacitorRequest& c, std::int64_t x,
                  std::int64_t y);
// "Capacitance: " + F(C in pF, 1, 4) + " pF"
std::string capacitanceCaption(double farads);

// --- inductor
struct InductorRequest {
  std::int64_t turns = 5;
  double width = 20, spacing = 5, hollow = 100;  // µm
  std::array<bool, 6> metals{false, true};       // metal 1..6 (metal 2 at start)
  bool symbols = true;
};
struct InductorEstimate {
  std::int64_t w = 0, s = 0, m = 0;  // drawn width, spacing, hollow (lambda)
  double henry = 0, ohms = 0, farads = 0, q = 0;
  bool qKnown = false;  // false without a metal or a plate capacitance
};
bool planInductor(const TechnologyRules& tech, const LayerTable& layers, const InductorRequest& r,
                  InductorEstimate& e, std::string& why);
bool AddInductor(LayoutGenerator& g, const LayerTable& layers, const InductorRequest& r, std::int64_t x,
                 std::int64_t y);
// "Inductance: " L nH " nH, R=" R " Q=" Q, or "Q=-" when unknown
std::string inductanceCaption(const InductorEstimate& e);
// a value with 3 significant digits, never "0.0"
std::string threeDigits(double v);

}  // namespace quill
