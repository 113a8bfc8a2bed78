/*
 * Builds a routing wire one straight segment per click and drives it from the main frame's path
 * states. PathGenerator keeps the current point, the previous segment's layer, the segment count
 * and the last polarization cut, so start must come before segment, down or up. Each segment draws
 * its strip, adds a via stack where its layer differs from the previous one, and can add end
 * contacts and, on a polarization path, a diffusion strip with a row of cuts. PathCommand makes a
 * fresh PathGenerator from the page settings at each start click and passes later clicks and the D
 * and U keys to it through draw, which batches the added boxes and widens the database bounding
 * box over them.
 */
#include "editor/GeneratorPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Text.h"

namespace quill {

namespace {

std::int64_t R(const TechnologyRules& t, int r) { return t.rule(r); }

// Pitches below 2 leave v unchanged; otherwise v/pitch goes through roundHalfEven and back, e.g.
// pitch 10 and v 23 give 2.3, then 2, then 20.
std::int64_t roundTo(std::int64_t v, std::int64_t pitch) {
  if (pitch < 2) return v;
  return static_cast<std::int64_t>(roundHalfEven(static_cast<double>(v) / static_cast<double>(pitch))) * pitch;
}

}  // namespace

// Example: with a top metal level of 4, kMetal5 comes back as kMetal; any layer whose metal level
// is 0 and is not kDiffn or kDiffp comes back as kMetal2.
int pathLayerIn(const TechnologyRules& tech, int layer) {
  if (isPolarizationPath(layer)) return layer;
  const int level = metalLevelOf(layer);
  if (level == 0) return kMetal2;
  return level > topMetalLevel(tech) ? kMetal : layer;
}

// Pitch, width and contact count are raised to at least 1, so roundTo never divides by zero and
// contact arrays never get a zero or negative count.
PathGenerator::PathGenerator(const TechnologyRules& tech, const PathRequest& r)
    : tech_(tech), r_(r), layer_(pathLayerIn(tech, r.layer)) {
  r_.pitch = std::max<std::int64_t>(1, r_.pitch);
  r_.width = std::max<std::int64_t>(1, r_.width);
  r_.contacts = std::max<std::int64_t>(1, r_.contacts);
}

PathPoint PathGenerator::aligned(std::int64_t x, std::int64_t y) const {
  if (!r_.align) return {x, y};
  return {roundTo(x, r_.pitch), roundTo(y, r_.pitch)};
}

// Example: with cur_ at (0,0), a target of (30,10) ends at (30,0), and (10,10) ends at (0,10),
// because equal extents choose the vertical end.
PathPoint PathGenerator::corner(std::int64_t x, std::int64_t y) const {
  const PathPoint p = aligned(x, y);
  if (std::llabs(p.y - cur_.y) < std::llabs(p.x - cur_.x)) return {p.x, cur_.y};
  return {cur_.x, p.y};
}

// Polarization paths route on metal 1 in both directions, so their segments never change layer and
// never get vias. Example with top level 4: an alternating metal2 path runs vertical segments on
// metal3, and a metal4 path runs them on metal3.
int PathGenerator::segmentLayer(bool vertical) const {
  if (isPolarizationPath(layer_)) return kMetal;
  if (!r_.alternate || !vertical) return layer_;
  // on the top metal the crossing level is the one below: there is none above
  const int level = metalLevelOf(layer_), top = topMetalLevel(tech_);
  return metalLayer(level < top ? level + 1 : std::max(1, level - 1));
}

// The width is the larger of the request and the layer's width rule. On a polarization path it is
// also raised by 2*((k.a+1)/2 + k.c); with k.a 3 and k.c 1 that is 2*(2+1) = 6.
std::int64_t PathGenerator::segmentWidth(int layer) const {
  std::int64_t t = std::max<std::int64_t>(r_.width, widthRuleOf(tech_, layer));
  if (isPolarizationPath(layer_)) {
    // the strip holds its cuts' plates whole, so that no plate edge leaves a
    // notch or a gap at a corner
    ContactKindRules k;
    contactKindRules(tech_, layer_, k);
    t = std::max({t, std::int64_t{widthRuleOf(tech_, layer_)}, 2 * ((k.a + 1) / 2 + k.c)});
  }
  return t;
}

// Clears the per-path state so that vias, the one-off start contact and the cut spacing never
// depend on an earlier path.
PathPoint PathGenerator::start(std::int64_t x, std::int64_t y) {
  cur_ = aligned(x, y);
  started_ = true;
  previous_ = 0;
  segments_ = 0;
  cutPlaced_ = false;
  return cur_;
}

bool PathGenerator::endContact(LayoutGenerator& g, PathPoint p, int layer) {
  // the cuts join the path's own level to the one below it (metal 1 paths
  // go up to metal2)
  const int kind = metalLayer(std::max(2, metalLevelOf(layer)));
  // The array is placed first; if the kind's upper plate lies above the technology's top metal,
  // the cuts are all that gets drawn.
  if (!g.AddContactArray(p.x, p.y, r_.contacts, r_.contacts, kind)) return false;
  ContactKindRules k;
  contactKindRules(tech_, kind, k);
  if (metalLevelOf(k.upper) > topMetalLevel(tech_)) return true;
  // the plate the path does not cover stands alone until wired: it meets its area rule
  const int lone = k.upper == layer ? k.lower : k.upper;
  const ContactPlate q = contactPlate(tech_, k, p.x, p.y, r_.contacts, r_.contacts, lone);
  const std::int64_t need = areaRuleOf(tech_, lone), w = q.x2 - q.x1, h = q.y2 - q.y1;
  if (h < 1 || w * h >= need) return true;
  // The lone plate keeps its height and is widened to ceil(need/h), the odd lambda going right.
  // Example: need 36 on a 4 x 4 plate gives 9 - 4 = 5, so 2 lambda on the left and 3 on the right,
  // a 9 x 4 plate of 36. The h < 1 test keeps this from dividing by zero.
  const std::int64_t grow = (need + h - 1) / h - w;
  return g.put(q.x1 - grow / 2, q.y1, q.x2 + (grow - grow / 2), q.y2, lone);
}

bool PathGenerator::polarizationCuts(LayoutGenerator& g, PathPoint from, PathPoint to) {
  ContactKindRules k;
  contactKindRules(tech_, layer_, k);
  // p is the cut pitch; when it is below 1 no cuts are placed.
  const std::int64_t p = std::max(k.a + k.b, k.a + 2 * k.c);
  if (p < 1) return true;
  const bool horizontal = from.y == to.y && from.x != to.x;
  const std::int64_t len = horizontal ? std::llabs(to.x - from.x) : std::llabs(to.y - from.y);
  const std::int64_t dir = (horizontal ? to.x - from.x : to.y - from.y) < 0 ? -1 : 1;
  // (length + width) div pitch cuts, at least one, but none past the end:
  // the next segment starts with the cut there
  const std::int64_t t = segmentWidth(kMetal);
  // Example: len 20, strip width 6 and pitch 5 give min(max(1, 26/5), 20/5 + 1) = 5 cuts, at
  // offsets 0, 5, 10, 15 and 20. A 3 lambda segment gets the single cut at its start.
  const std::int64_t n = std::min(std::max<std::int64_t>(1, (len + t) / p), len / p + 1);
  // a run of cuts from the first one kept: those closer than a pitch to the
  // last cut of the previous segment are left out (they would break the cut spacing)
  std::int64_t first = 0;
  auto at = [&](std::int64_t i) {
    return horizontal ? PathPoint{from.x + dir * i * p, from.y} : PathPoint{from.x, from.y + dir * i * p};
  };
  // Distance is the larger of the x and y gaps. Example: the previous segment left a cut at the
  // shared corner, so this segment's cut 0 is at distance 0 and is skipped.
  while (first < n && cutPlaced_) {
    const PathPoint c = at(first);
    if (std::max(std::llabs(c.x - lastCut_.x), std::llabs(c.y - lastCut_.y)) >= p) break;
    ++first;
  }
  if (first >= n) return true;
  const PathPoint a = at(first), b = at(n - 1);
  const std::int64_t count = n - first;
  // The array is anchored at the smaller coordinate, so a segment drawn left or down gives the
  // same row as one drawn right or up.
  const bool ok = horizontal ? g.AddContactArray(std::min(a.x, b.x), a.y, count, 1, layer_)
                             : g.AddContactArray(a.x, std::min(a.y, b.y), 1, count, layer_);
  cutPlaced_ = true;
  // b is the farthest cut of this run, and the next segment measures its own cuts against it.
  lastCut_ = b;
  return ok;
}

// A call before any start only sets the start point and draws nothing.
bool PathGenerator::segment(LayoutGenerator& g, std::int64_t x, std::int64_t y) {
  if (!started_) {
    start(x, y);
    return true;
  }
  const PathPoint p2 = aligned(x, y);
  const PathPoint p1 = cur_;
  if (p2 == p1) return true;
  LayoutGenerator::Operation op(g);
  // Equal extents count as vertical, as in corner; the end drops the click's other coordinate, so
  // a click at (30,10) from (0,0) ends the segment at (30,0).
  const bool vertical = !(std::llabs(p2.y - p1.y) < std::llabs(p2.x - p1.x));
  const PathPoint end = vertical ? PathPoint{p1.x, p2.y} : PathPoint{p2.x, p1.y};
  const int layer = segmentLayer(vertical);
  const std::int64_t t = segmentWidth(layer);
  const std::int64_t lo = (t + 1) / 2, hi = t / 2;  // exactly t wide, the odd lambda below and left
  bool ok = true;
  // Where this segment's layer differs from the previous one, a via stack at the corner p1 joins
  // the two levels, e.g. a metal2 run followed by a metal3 run gets a metal2 to metal3 stack.
  if (previous_ != 0 && layer != previous_) {
    const int a = metalLevelOf(layer), b = metalLevelOf(previous_);
    ok = g.AddViaStack(p1.x, p1.y, metalLayer(std::min(a, b)), metalLayer(std::max(a, b)));
  }
  if (ok) {
    if (vertical)
      ok = g.put(p1.x - lo, std::min(p1.y, end.y) - lo, p1.x + hi, std::max(p1.y, end.y) + hi, layer);
    else
      ok = g.put(std::min(p1.x, end.x) - lo, p1.y - lo, std::max(p1.x, end.x) + hi, p1.y + hi, layer);
  }
  if (ok && isPolarizationPath(layer_)) {
    // the diffusion under the whole strip: the cuts' plates alone leave gaps at a pitch above the cell
    if (vertical)
      ok = g.put(p1.x - lo, std::min(p1.y, end.y) - lo, p1.x + hi, std::max(p1.y, end.y) + hi, layer_);
    else
      ok = g.put(std::min(p1.x, end.x) - lo, p1.y - lo, std::max(p1.x, end.x) + hi, p1.y + hi, layer_);
    ok = ok && polarizationCuts(g, p1, end);
  }
  if (ok && r_.endContacts) {
    // at both ends of the path so far: the start once, then each segment's end
    if (segments_ == 0) ok = endContact(g, p1, layer);
    ok = ok && endContact(g, end, layer);
  }
  // The current point, previous layer and count move on whatever ok is, so the next click
  // continues from this segment's end.
  cur_ = end;
  previous_ = layer;
  ++segments_;
  return ok;
}

// Returns false before a start and on metal 1 or any layer of level 0. The contact is placed with
// the current (upper) layer before the level drops, e.g. from metal3 it is a metal3 contact and
// the path goes on in metal2.
bool PathGenerator::down(LayoutGenerator& g, std::int64_t x, std::int64_t y) {
  const int level = metalLevelOf(layer_);
  if (!started_ || level < 2) return false;
  const PathPoint c = corner(x, y);
  LayoutGenerator::Operation op(g);
  const bool ok = g.AddContact(c.x, c.y, layer_);
  layer_ = metalLayer(level - 1);
  return ok;
}

// The level is raised before the contact, so both keys place the contact named by the upper of the
// two levels; top metal and level 0 return false.
bool PathGenerator::up(LayoutGenerator& g, std::int64_t x, std::int64_t y) {
  const int level = metalLevelOf(layer_);
  if (!started_ || level == 0 || level >= topMetalLevel(tech_)) return false;
  const PathPoint c = corner(x, y);
  layer_ = metalLayer(level + 1);
  LayoutGenerator::Operation op(g);
  return g.AddContact(c.x, c.y, layer_);
}

PathRequest pathRequest(const GeneratorSettings& s) {
  PathRequest r;
  r.layer = s.pathLayer;
  r.width = s.pathWidth;
  r.alternate = s.pathAlternate;
  r.endContacts = s.pathAddContacts;
  r.contacts = s.pathContacts;
  r.align = s.pathAlign;
  r.pitch = s.routingPitch;
  return r;
}

std::string pathPrompt(const LayerTable& layers, int layer) {
  // A polarization path is announced under metal 1's name, the layer it routes on.
  const int shown = isPolarizationPath(layer) ? kMetal : layer;
  return "Path " + layers[shown].name + ": in the drawing, click the start point of the routing path <esc to quit>";
}

// ---------------------------------------------------------------- command

PathCommand::PathCommand(FrameController& frame, GeneratorSettings& settings) : frame_(frame), s_(settings) {
  // Both path states are handled by this object.
  frame_.registerHandler(kModePathStart, this);
  frame_.registerHandler(kModePath, this);
}

PathCommand::~PathCommand() {
  // Only states still pointing at this object are cleared, so a handler registered later stays in
  // place.
  for (int m : {kModePathStart, kModePath})
    if (frame_.handler(m) == this) frame_.registerHandler(m, nullptr);
}

// A fresh undo mark, and any earlier path is dropped so the first click in the start state builds
// a new one.
void PathCommand::arm() {
  AppContext& ctx = frame_.context();
  ctx.db.setUndoMarks(kUndoRemoveAdded);
  path_.reset();
  frame_.setMode(kModePathStart, pathPrompt(ctx.db.layers, pathLayerIn(ctx.tech, s_.pathLayer)));
}

template <class F>
bool PathCommand::draw(F&& f) {
  LayoutDatabase& db = frame_.context().db;
  const int before = db.boxCount();
  bool ok = true;
  {
    LayoutDatabase::BulkAdd bulk(db);
    LayoutGenerator g(db, frame_.context().tech);
    ok = f(g);
    if (!ok) frame_.status().write(StatusMessage::Main, failureText(g, "path segment"));
  }
  if (db.boxCount() != before) {
    db.modified = true;
    db.extracted = false;
    const LayoutDatabase& view = db;
    for (int i = before + 1; i <= db.boxCount(); ++i) db.widenBoundingBox(view.box(i));
  }
  return ok;
}

void PathCommand::release(FrameController& f, LambdaPoint, LambdaPoint point) {
  // A click in the start state, or after Escape, starts a new path; every other click adds a
  // segment and moves the rubber band anchor to the path's new end.
  if (f.mode() == kModePathStart || !path_ || !path_->started()) {
    // every path starts from the settings of the page
    path_ = std::make_unique<PathGenerator>(f.context().tech, pathRequest(s_));
    const PathPoint p = path_->start(point.x, point.y);
    f.setPathPoint({static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)});
    return;
  }
  draw([&](LayoutGenerator& g) { return path_->segment(g, point.x, point.y); });
  if (releasePaletteButtons) releasePaletteButtons();
  f.redraw();
  const PathPoint c = path_->current();
  f.setPathPoint({static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y)});
}

// The cursor in lambda places the via; any key other than D and U changes nothing, and the lambda
// returns !g.failed() so a failure text appears only when the generator failed.
void PathCommand::key(FrameController& f, char c) {
  if (!path_ || !path_->started()) return;
  const LambdaPoint cursor = f.view().toLambda(f.current());
  bool changed = false;
  draw([&](LayoutGenerator& g) {
    changed = c == 'D' ? path_->down(g, cursor.x, cursor.y) : c == 'U' ? path_->up(g, cursor.x, cursor.y) : false;
    return !g.failed();
  });
  // The layer is saved and shown only when D or U took effect.
  if (!changed) return;
  // the next path starts on the level chosen here
  s_.pathLayer = path_->layer();
  if (selectLayer) selectLayer(path_->layer());
  f.redraw();
}

std::string PathCommand::dragText(FrameController& f, LambdaPoint anchor, LambdaPoint point) {
  // Text appears only in the segment state; offsets are anchor-to-point distances in lambda times
  // the technology's lambda.
  if (f.mode() != kModePath) return {};
  const double l = f.context().tech.lambda;
  const int layer = path_ ? path_->layer() : pathLayerIn(f.context().tech, s_.pathLayer);
  const std::string name = f.context().db.layers[isPolarizationPath(layer) ? kMetal : layer].name;
  return name + " Path " + F(double(point.x - anchor.x) * l, 4, 1) + "," + F(double(point.y - anchor.y) * l, 4, 1) +
         " \xB5m (Esc to stop)";
}

void PathCommand::cancel(FrameController&) {
  // path_ is kept, but since started() is now false the next click builds a new generator and keys
  // are ignored.
  if (path_) path_->end();
}

}  // namespace quill
