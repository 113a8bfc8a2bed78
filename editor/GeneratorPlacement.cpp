/*
 * Ties the generator pages to the main frame. The request builders copy a page's settings into the
 * request its Add call takes; GeneratorCommands registers a placement handler for each page's mode
 * and a callback for each menu entry, opens the window on a page, arms a page's mode with its
 * prompt and outline size, and on a click runs generate for that page into the layout database.
 * elementSize runs the same generate at the origin into a scratch box list, so the outline that
 * follows the cursor matches what a click draws. The pad ring is placed at once without a click,
 * the path page is handed to PathCommand, and the destructor unregisters everything it registered.
 */
#include "editor/GeneratorPlacement.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace quill {

// generate calls these builders on each click, so a placement always uses the settings as they
// stand at that moment.
ResistorRequest resistorRequest(const GeneratorSettings& s) {
  ResistorRequest r;
  r.ohms = s.resistance;
  r.parts = s.resistorParts;
  r.width = s.resistorWidth;
  r.material = s.resistorMaterial;
  r.removeSalicide = s.resistorRemoveSalicide;
  r.symbol = s.resistorSymbol;
  r.contacts = s.resistorContacts;
  return r;
}

DiodeRequest diodeRequest(const GeneratorSettings& s) {
  // Aggregate order matters here: pPlus, rows, columns, polarization, as declared in DiodeRequest.
  return {s.diodePPlus, s.diodeRows, s.diodeColumns, s.diodePolarization};
}

CapacitorRequest capacitorRequest(const GeneratorSettings& s) {
  CapacitorRequest c;
  c.picofarads = s.capacitance;
  c.interMetal = s.capaInterMetal;
  // The whole metal selection array is copied.
  c.metals = s.capaMetals;
  return c;
}

InductorRequest inductorRequest(const GeneratorSettings& s) {
  InductorRequest r;
  r.turns = s.inductorTurns;
  r.width = s.inductorWidth;
  r.spacing = s.inductorSpacing;
  r.hollow = s.inductorHollow;
  r.metals = s.inductorMetals;
  r.symbols = s.inductorSymbols;
  return r;
}

LogoRequest logoRequest(const GeneratorSettings& s) {
  LogoRequest r;
  r.text = s.logoText;
  r.size = s.logoSize;
  r.layer = s.logoLayer;
  return r;
}

GeneratorCommands::GeneratorCommands(FrameController& frame, GeneratorSettings& settings)
    : frame_(frame), settings_(settings), path_(frame, settings) {
  // These three handlers keep the mode rows already in place; only the passive pages get a mode
  // row with an element outline.
  contacts_.owner = mos_.owner = pad_.owner = this;
  contacts_.page = GeneratorPage::Contacts;
  mos_.page = GeneratorPage::Mos;
  pad_.page = GeneratorPage::Pads;
  frame_.registerHandler(kModeGenContacts, &contacts_);
  frame_.registerHandler(kModeGenMos, &mos_);
  frame_.registerHandler(kModeGenPad, &pad_);
  // the passive elements: their outline follows the cursor as the others' do
  const std::pair<Placement*, GeneratorPage> passives[] = {{&inductor_, GeneratorPage::Inductor},
                                                           {&logo_, GeneratorPage::Logo},
                                                           {&resistor_, GeneratorPage::Res},
                                                           {&diode_, GeneratorPage::Diode},
                                                           {&capacitor_, GeneratorPage::Capa},
                                                           {&bus_, GeneratorPage::Bus}};
  for (const auto& [h, page] : passives) {
    h->owner = this;
    h->page = page;
    ModeRow row = builtInMode(modeOf(page));
    row.rubber = RubberKind::Element;
    frame_.registerMode(row, h);
  }
  const std::pair<Command, GeneratorPage> entries[] = {
      {Command::GenResistor, GeneratorPage::Res},   {Command::GenPath, GeneratorPage::Path},
      {Command::GenInductor, GeneratorPage::Inductor}, {Command::GenDiode, GeneratorPage::Diode},
      {Command::GenCapa, GeneratorPage::Capa},      {Command::GenLogo, GeneratorPage::Logo}};
  for (const auto& [c, page] : entries) {
    // The page is copied into a plain value so each callback captures its own page.
    const GeneratorPage p = page;
    frame_.registerCommand(c, [this, p] { openOn(p, generatorStatus(p)); });
  }
  frame_.registerCommand(Command::GenContacts, [this] { openOn(GeneratorPage::Contacts, "Add contacts..."); });
  frame_.registerCommand(Command::GenNmos, [this] {
    settings_.mosKind = MosKind::N;
    openOn(GeneratorPage::Mos, "n-channel MOS Generator");
  });
  frame_.registerCommand(Command::GenPmos, [this] {
    settings_.mosKind = MosKind::P;
    openOn(GeneratorPage::Mos, "p-channel MOS Generator");
  });
  frame_.registerCommand(Command::GenPads, [this] { openOn(GeneratorPage::Pads, ""); });
  frame_.registerCommand(Command::GenBus, [this] { openOn(GeneratorPage::Bus, ""); });
}

GeneratorCommands::~GeneratorCommands() {
  // A state is cleared only while its handler is one of this object's members. The two path states
  // are left to path_'s own destructor.
  const StateHandler* mine[] = {&contacts_, &mos_, &pad_, &inductor_, &logo_, &resistor_, &diode_, &capacitor_, &bus_};
  for (int m : {kModeGenContacts, kModeGenMos, kModeGenPad, kModeGenInductor, kModeGenLogo, kModeGenResistor,
                kModeGenDiode, kModeGenCapacitor, kModeGenBus})
    if (std::find(std::begin(mine), std::end(mine), frame_.handler(m)) != std::end(mine))
      frame_.registerHandler(m, nullptr);
  // the menu entries would call an object that is gone
  for (Command c : {Command::GenContacts, Command::GenNmos, Command::GenPmos, Command::GenPads, Command::GenBus, Command::GenResistor,
                    Command::GenPath, Command::GenInductor, Command::GenDiode, Command::GenCapa, Command::GenLogo})
    frame_.registerCommand(c, nullptr);
}

// Pages without a caption return an empty string, which openOn does not write.
const char* GeneratorCommands::generatorStatus(GeneratorPage page) {
  switch (page) {
    case GeneratorPage::Res: return "Resistance Generator";
    case GeneratorPage::Path: return "Path generator";
    case GeneratorPage::Inductor: return "Inductor Generator";
    case GeneratorPage::Diode: return "Diode Generator";
    case GeneratorPage::Capa: return "Capacitor Generator";
    case GeneratorPage::Logo: return "Logo Generator";
    default: return "";
  }
}

void GeneratorCommands::openOn(GeneratorPage page, const char* status) {
  // Nothing is written for an empty status, and the page opens only when openWindow is set.
  if (*status) frame_.status().write(StatusMessage::Main, status);
  if (openWindow) openWindow(page);
}

// 0 means the page has no placement state; arm then does nothing.
int GeneratorCommands::modeOf(GeneratorPage page) {
  switch (page) {
    case GeneratorPage::Contacts: return kModeGenContacts;
    case GeneratorPage::Mos: return kModeGenMos;
    case GeneratorPage::Pads: return kModeGenPad;
    case GeneratorPage::Inductor: return kModeGenInductor;
    case GeneratorPage::Logo: return kModeGenLogo;
    case GeneratorPage::Res: return kModeGenResistor;
    case GeneratorPage::Diode: return kModeGenDiode;
    case GeneratorPage::Capa: return kModeGenCapacitor;
    case GeneratorPage::Path: return kModePathStart;
    case GeneratorPage::Bus: return kModeGenBus;
    default: return 0;
  }
}

// Requests are rebuilt from the settings on each call; a page with no case draws nothing and
// reports success.
bool GeneratorCommands::generate(LayoutGenerator& g, GeneratorPage page, std::int64_t x, std::int64_t y) const {
  switch (page) {
    case GeneratorPage::Contacts: return PlaceContacts(g, settings_, x, y);
    case GeneratorPage::Mos: return AddMosDevice(g, settings_.mosDevice(), x, y);
    case GeneratorPage::Pads: return PlaceSinglePad(g, settings_, x, y);
    case GeneratorPage::Inductor:
      return AddInductor(g, frame_.context().db.layers, inductorRequest(settings_), x, y);
    case GeneratorPage::Logo: return AddLogo(g, logoRequest(settings_), x, y);
    case GeneratorPage::Res: return AddResistor(g, frame_.context().db.layers, resistorRequest(settings_), x, y);
    case GeneratorPage::Diode: return AddDiode(g, diodeRequest(settings_), x, y);
    case GeneratorPage::Capa:
      return AddCapacitor(g, frame_.context().db.layers, capacitorRequest(settings_), x, y);
    case GeneratorPage::Bus: return AddBus(g, busRequest(settings_), x, y);
    default: return true;
  }
}

// Contact arrays are sized from the rules; every other page is generated at (0,0) into a scratch
// list and its outline is the union of all boxes, or an empty Rect when nothing was generated.
Rect GeneratorCommands::elementSize(GeneratorPage page) const {
  // arrays may be far larger than any box table: their extent comes from the rules
  if (page == GeneratorPage::Contacts) return contactsExtent(frame_.context().tech, settings_);
  std::vector<GeneratedBox> boxes;
  LayoutGenerator g(frame_.context().tech, boxes);
  generate(g, page, 0, 0);
  if (boxes.empty()) return {};
  Rect r{boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[0].y2};
  for (const GeneratedBox& b : boxes)
    r = {std::min(r.x1, b.x1), std::min(r.y1, b.y1), std::max(r.x2, b.x2), std::max(r.y2, b.y2)};
  return r;
}

void GeneratorCommands::arm(GeneratorPage page) {
  const int mode = modeOf(page);
  // the pad ring is generated at once
  if (page == GeneratorPage::Pads && settings_.padRing) {
    placePadRing();
    return;
  }
  if (mode == 0) return;
  if (page == GeneratorPage::Path) {
    path_.arm();
    return;
  }
  // One mark at arm time; place adds a fresh mark for each page except MOS, so MOS devices share
  // this one.
  frame_.context().db.setUndoMarks(kUndoRemoveAdded);
  std::string prompt;
  switch (page) {
    case GeneratorPage::Contacts: prompt = "In the drawing, select the location for contacts..."; break;
    case GeneratorPage::Mos: prompt = "In the drawing, select the location for the MOS..."; break;
    case GeneratorPage::Inductor: prompt = "In the drawing, select the location for the on-chip inductor..."; break;
    case GeneratorPage::Logo: prompt = "In the drawing, select the location for the logo..."; break;
    case GeneratorPage::Res: prompt = "In the drawing, select the location for resistor..."; break;
    case GeneratorPage::Diode: prompt = "In the drawing, select the location for the diode..."; break;
    case GeneratorPage::Capa: prompt = "In the drawing, select the location for capacitor..."; break;
    case GeneratorPage::Bus: prompt = "In the drawing, select the location for the coupled lines ..."; break;
    // The Pads page without a ring falls here, with the single pad prompt.
    default: prompt = singlePadPrompt(settings_.singlePadSize); break;
  }
  frame_.beginPlacement(mode, elementSize(page), prompt);
}

void GeneratorCommands::cancel() {
  if (releasePaletteButtons) releasePaletteButtons();
  frame_.boxMode();
}

template <class F>
bool GeneratorCommands::placeWith(const char* what, F&& f) {
  LayoutDatabase& db = frame_.context().db;
  const int before = db.boxCount();
  LayoutGenerator g(db, frame_.context().tech);
  const bool ok = f(g);
  if (db.boxCount() != before) {
    db.modified = true;
    db.extracted = false;
  }
  if (!ok) frame_.status().write(StatusMessage::Main, failureText(g, what));
  return ok;
}

bool GeneratorCommands::place(GeneratorPage page, LambdaPoint p) {
  // each contact array and pad can be undone alone; the MOS devices placed
  // since the generate button go together
  if (page != GeneratorPage::Mos) frame_.context().db.setUndoMarks(kUndoRemoveAdded);
  const char* what = page == GeneratorPage::Mos        ? "MOS device"
                     : page == GeneratorPage::Contacts ? "contacts"
                     : page == GeneratorPage::Inductor ? "inductor"
                     : page == GeneratorPage::Logo     ? "logo"
                     : page == GeneratorPage::Res      ? "resistor"
                     : page == GeneratorPage::Diode    ? "diode"
                     : page == GeneratorPage::Capa     ? "capacitor"
                     : page == GeneratorPage::Bus      ? "bus"
                                                       : "bonding pad";
  LayoutDatabase& db = frame_.context().db;
  const int before = db.boxCount();
  bool ok = false;
  {
    // one redraw at the end instead of drawing each of maybe thousands of boxes
    LayoutDatabase::BulkAdd bulk(db);
    ok = placeWith(what, [&](LayoutGenerator& g) { return generate(g, page, p.x, p.y); });
  }
  const LayoutDatabase& view = db;
  // Only the boxes numbered after before are looked at, once the BulkAdd scope has closed.
  for (int i = before + 1; i <= db.boxCount(); ++i) db.widenBoundingBox(view.box(i));
  if (releasePaletteButtons) releasePaletteButtons();
  // the spiral is seldom seen whole where it was clicked
  if (page == GeneratorPage::Inductor) frame_.view().viewAll();
  frame_.redraw();
  return ok;
}

bool GeneratorCommands::placePadRing() {
  AppContext& ctx = frame_.context();
  frame_.status().write(StatusMessage::Main, "Generate pads");
  // compacted before the undo mark is taken, so that the mark stays where the ring starts
  ctx.db.compactBoxes();
  ctx.db.setUndoMarks(kUndoRemoveAdded);
  PadRingResult res;
  bool ok = false;
  {
    LayoutDatabase::BulkAdd bulk(ctx.db);
    ok = placeWith("pad ring", [&](LayoutGenerator& g) { return PlacePadRing(g, settings_, ctx.pads, res); });
  }
  // The ring's summary message is shown only on success; the bounding box is then recomputed in
  // full and the view fits the whole drawing.
  if (ok) frame_.status().write(StatusMessage::Info, res.message);
  ctx.db.computeBoundingBox();
  frame_.view().viewAll();
  frame_.redraw();
  return ok;
}

bool GeneratorCommands::placeContact(LambdaPoint p, int kind) {
  // Palette contacts and pads get no undo mark, BulkAdd or redraw here.
  return placeWith("contact", [&](LayoutGenerator& g) { return g.AddContact(p.x, p.y, kind); });
}

bool GeneratorCommands::placeBondingPad(LambdaPoint p, std::int32_t size) {
  return placeWith("bonding pad", [&](LayoutGenerator& g) { return g.AddBondingPad(p.x, p.y, size); });
}

GeneratorPage GeneratorCommands::pageNamed(std::string_view caption) {
  // Captions are matched one page at a time; an unknown caption falls back to the Contacts page.
  for (int i = 0; i < kGeneratorPageCount; ++i)
    if (caption == pageCaption(static_cast<GeneratorPage>(i))) return static_cast<GeneratorPage>(i);
  return GeneratorPage::Contacts;
}

void GeneratorCommands::bindPalette(FramePaletteHost& host) {
  // These callbacks hold this, so they are valid only while this object lives.
  host.contactGenerator = [this](std::int32_t x, std::int32_t y, int kind) { placeContact({x, y}, kind); };
  host.padGenerator = [this](std::int32_t x, std::int32_t y, std::int32_t size) { placeBondingPad({x, y}, size); };
  host.generatorWindow = [this](std::string_view page) {
    if (openWindow) openWindow(pageNamed(page));
  };
}

}  // namespace quill
