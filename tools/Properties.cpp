/*
 * Builds the properties report from the layout database, the technology rules and the counts the
 * caller passes in, then flattens it into the window's texts and reads the routing grid field back
 * into the technology. propertiesReport turns each table count into a percentage of a fixed
 * capacity, rounds it for a bar and formats it. It recomputes the bounding box before measuring
 * the layout's size. texts() only reads fields that propertiesReport has filled, so a default
 * report gives empty or zero texts. applyRoutingGrid is the only function here that writes to the
 * technology.
 */
#include "tools/Properties.h"

#include <algorithm>
#include <cmath>

#include "core/LayoutDatabase.h"
#include "core/ParseValue.h"
#include "core/TechnologyRules.h"
#include "core/Text.h"

namespace quill {

namespace {

// Only the denominator of the nMOS and pMOS texts; a count above it is printed as it is, not
// clamped.
constexpr int kMaxDevicesShown = 2000;
// Capacities of the check's work grid; the grid's fill is the larger of its two ratios.
constexpr int kMaxXs = 5000, kMaxYs = 3000;

// Four fixed fractions of a supply voltage; with v = 5 the values are 1.25, 1.75, 3.25 and 3.75.
std::string margins(const char* head, double v) {
  return std::string(head) + "25% " + F(0.25 * v, 5, 2) + ", 35% " + F(0.35 * v, 5, 2) + ", 65% " +
         F(0.65 * v, 5, 2) + ", 75% " + F(0.75 * v, 5, 2);
}

// Rounds half away from zero and clamps to 0..100, so 49.5 gives 50 and a table past its capacity,
// at 112.6%, still gives a full bar of 100.
int bar(double percent) { return static_cast<int>(std::clamp(std::lround(percent), 0L, 100L)); }

}  // namespace

PropertiesReport propertiesReport(LayoutDatabase& db, const TechnologyRules& tech, const PropertiesInputs& in) {
  PropertiesReport r;
  r.caption = "Properties of " + db.fileName;
  r.boxes = db.boxCount();
  r.labels = db.labelCount();
  // For example, 150000 boxes against the capacity of 300000 give 50.0 and a bar of 50.
  r.boxFill = 100.0 * r.boxes / kMaxBoxes;
  r.labelFill = 100.0 * r.labels / kMaxLabels;
  r.gridXs = in.maxXsUsed;
  r.gridYs = in.maxYsUsed;
  // For example, 1000 xs and 2400 ys give max(0.8, 0.2), so 80%.
  r.gridFill = 100.0 * std::max(static_cast<double>(in.maxYsUsed) / kMaxYs, static_cast<double>(in.maxXsUsed) / kMaxXs);
  r.boxBar = bar(r.boxFill);
  r.labelBar = bar(r.labelFill);
  r.gridBar = bar(r.gridFill);
  r.boxText = std::to_string(r.boxes) + "/" + std::to_string(kMaxBoxes);
  r.boxFullText = F(r.boxFill, 3, 1) + "% full";
  r.labelText = std::to_string(r.labels) + "/" + std::to_string(kMaxLabels);
  r.labelFullText = F(r.labelFill, 3, 1) + "% full";
  r.memText = std::to_string(in.maxXsUsed) + " x " + std::to_string(in.maxYsUsed);
  r.memFullText = F(r.gridFill, 3, 1) + "% full";
  r.extracted = in.extracted;
  r.nmos = in.nmos;
  r.pmos = in.pmos;
  r.nodes = in.nodes;
  // Without a valid extraction every count shows the same placeholder, so counts from an older
  // circuit are never shown.
  if (in.extracted) {
    r.nmosText = std::to_string(in.nmos) + "/" + std::to_string(kMaxDevicesShown);
    r.pmosText = std::to_string(in.pmos) + "/" + std::to_string(kMaxDevicesShown);
    r.nodesText = std::to_string(in.nodes) + "/" + std::to_string(kMaxNodeIndex);
  } else {
    r.nmosText = r.pmosText = r.nodesText = "Click \"Extract\"";
  }
  r.techText = tech.technologyName + "(" + tech.ruleFilePath + ")";
  // Recomputed here so the size follows the boxes as they are now, not an earlier box.
  db.computeBoundingBox();
  const Rect& b = db.boundingBox();
  // A negative width or height, as an inverted box would give, reads as 0 lambda.
  r.widthLambda = std::max<std::int64_t>(0, b.width());
  r.heightLambda = std::max<std::int64_t>(0, b.height());
  r.width = static_cast<double>(r.widthLambda) * tech.lambda;
  r.height = static_cast<double>(r.heightLambda) * tech.lambda;
  // Lambda counts times tech.lambda give µm. For example, 200 x 100 lambda at 0.12 gives 24.0 x
  // 12.0 µm, 288 µm2, and 0.000288 mm2, which one decimal shows as 0.0.
  r.sizeLines = {"Width:" + F(r.width, 5, 1) + "\xB5m (" + std::to_string(r.widthLambda) + " lambda)",
                 "Height:" + F(r.height, 5, 1) + "\xB5m (" + std::to_string(r.heightLambda) + " lambda)",
                 "Surf:" + F(r.width * r.height, 5, 1) + "\xB5m2 (" + F(r.width * r.height * 1e-6, 3, 1) + " mm2)"};
  r.routingPitch = tech.routingPitch;
  r.fileName = db.fileName;
  r.margin1 = margins("Vdd: ", tech.vdd);
  r.margin2 = margins("Vddh: ", tech.vddHigh);
  return r;
}

std::vector<std::string> PropertiesReport::texts() const {
  std::vector<std::string> t = {caption,
                                kVersionText,
                                boxText,
                                boxFullText,
                                labelText,
                                labelFullText,
                                memText,
                                memFullText,
                                "nMOS devices :" + std::string(" ") + nmosText,
                                "pMOS devices : " + pmosText,
                                "electrical nodes :" + std::string(" ") + nodesText,
                                techText};
  // The size lines follow the technology text in page order.
  t.insert(t.end(), sizeLines.begin(), sizeLines.end());
  t.push_back("Grid (lambda): " + std::to_string(routingPitch));
  t.push_back(fileName);
  t.push_back(margin1);
  t.push_back(margin2);
  return t;
}

bool applyRoutingGrid(const std::string& text, TechnologyRules& tech) {
  bool valid = false;
  // ParseValue both checks the range and reports success through valid; when valid is false the
  // function returns before tech is touched.
  const double v = ParseValue(text, 10, 100, 1, valid);
  if (!valid) return false;
  // Accepted values are rounded to the nearest integer, so "24.6" sets 25.
  tech.routingPitch = static_cast<std::int32_t>(std::lround(v));
  return true;
}

}  // namespace quill
