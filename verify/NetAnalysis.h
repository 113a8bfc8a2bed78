// The circuit seen net by net: the colour palette of the maps, the crosstalk
// and delay lists, the length histogram and the interconnect statistics.
// Each returns a record the navigator, the statistics window and the command
// line show as they stand.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "verify/Circuit.h"

namespace quill {

// 0x00BBGGRR; a is clamped to 0..99, so a node beyond the scale takes the
// top colour instead of wrapping round to the quietest
std::uint32_t paletteColour(int a);

// the crosstalk and delay scale factors step along 0.5, 1, 2, 5, 10, 20, 50
double lowerScale(double factor);   // one step up ("Lower scale")
double higherScale(double factor);  // one step down ("Higher scale")
// the upper scale label: VDD / s in V, or 1 / t in ns
std::string crosstalkScaleText(double vdd, double scale);
std::string delayScaleText(double scale);

struct NodeListRow {
  int node = 0;
  std::string name;  // CP1252
  double value = 0;  // V or ns
  std::string text;  // CP1252
};

struct NodeList {
  std::vector<NodeListRow> rows;
  std::string status;  // CP1252
};

struct NodeListOptions {
  bool supplyNodesListed = false;
  bool lengthFilterOn = false;
  int minimumNetLength = 100;  // um
};

NodeList crosstalkList(const ExtractedCircuit& c, double vdd, double lambda, const NodeListOptions& o);
NodeList delayList(const ExtractedCircuit& c, double lambda, const NodeListOptions& o);
// the net length histogram's rows, with the filter's two marker rows
std::vector<std::string> lengthHistogram(const ExtractedCircuit& c, double lambda, int minimumNetLength);

inline constexpr int kLengthClasses = 501;  // 50 um each, the last holds everything beyond

struct NetStatistics {
  int number = 0;
  double averageLength = 0;       // um
  double averageCapacitance = 0;  // F
  double averageRPoly = 0, averageRMetal = 0;  // ohm
  std::array<int, kLengthClasses> classes{};
};

NetStatistics computeNetStatistics(const ExtractedCircuit& c, double lambda);
// the plot's y tick step for a range of yMax nodes
int statisticsYStep(int yMax);
// zooming never leaves a range of less than one node
int zoomInYMax(int yMax);
int zoomOutYMax(int yMax);

}  // namespace quill
