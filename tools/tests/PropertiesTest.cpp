/*
 * Tests the properties report and the routing grid setting. The report reads a layout database,
 * technology rules and extraction inputs, and turns them into display texts; the transistor and
 * node counts appear only once the inputs say extraction has run. The routing grid setting takes a
 * text, and when it refuses it the technology's pitch keeps its old value.
 */
#include <gtest/gtest.h>

#include "core/LayoutDatabase.h"
#include "core/Layers.h"
#include "core/TechnologyRules.h"
#include "tools/Properties.h"

namespace quill {

TEST(Properties, FillAndCountsBeforeAndAfterExtraction) {
  LayoutDatabase db;
  TechnologyRules tech;
  tech.lambda = 0.5;
  tech.vdd = 2.0;
  // The report puts 150000 boxes at 50.0% and a bar value of 50, so it counts a full database as
  // 300000 boxes.
  for (int i = 0; i < 150000; ++i) db.addBox(0, 0, 4, 4, kMetal);
  PropertiesInputs in;
  PropertiesReport r = propertiesReport(db, tech, in);
  EXPECT_EQ(r.boxFullText, "50.0% full");
  EXPECT_EQ(r.boxBar, 50);
  EXPECT_EQ(r.memText, "0 x 0");
  EXPECT_EQ(r.nmosText, "Click \"Extract\"");
  EXPECT_EQ(r.nodesText, "Click \"Extract\"");
  // Each margin is a share of Vdd, so with Vdd 2.0, 25% gives 0.50 and 75% gives 1.50.
  EXPECT_EQ(r.margin1, "Vdd: 25%  0.50, 35%  0.70, 65%  1.30, 75%  1.50");
  in.extracted = true;
  in.nmos = 3;
  in.pmos = 2;
  in.nodes = 7;
  in.maxXsUsed = 2500;
  in.maxYsUsed = 300;
  r = propertiesReport(db, tech, in);
  EXPECT_EQ(r.nmosText, "3/2000");
  EXPECT_EQ(r.nodesText, "7/3000");
  EXPECT_EQ(r.memText, "2500 x 300");
  // 2500 x 300 used is reported as half full.
  EXPECT_EQ(r.memFullText, "50.0% full");
}

TEST(Properties, RoutingGridTakesOnlyOneToHundred) {
  TechnologyRules tech;
  tech.routingPitch = 10;
  // Zero, 200 and a non-number are each refused, and the pitch stays 10.
  EXPECT_FALSE(applyRoutingGrid("0", tech));
  EXPECT_FALSE(applyRoutingGrid("200", tech));
  EXPECT_FALSE(applyRoutingGrid("x", tech));
  EXPECT_EQ(tech.routingPitch, 10);
  EXPECT_TRUE(applyRoutingGrid("25", tech));
  EXPECT_EQ(tech.routingPitch, 25);
}

}  // namespace quill
