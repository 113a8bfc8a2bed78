// CIF text files: the writer turns the layout into one symbol of polygons
// and labels; the reader takes the common subset (symbols, calls with any
// sequence of translations, mirrors and quarter turns, boxes, polygons,
// wires, layers, labels), flattens it and adds it to the layout. Layers map
// through each layer's CIF name; the per-layer overetch grows boxes on
// output and shrinks them on input.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"
#include "platform/Clock.h"
#include "platform/StatusMessage.h"

namespace quill {

// The name each layer goes by in CIF files: its cifName, or "Q" + its code
// when another layer has the same cifName (so every layer reads back to
// itself).
struct CifLayerNames {
  std::array<std::string, kLayerCount + 1> name;
  std::array<bool, kLayerCount + 1> renamed{};
};
CifLayerNames cifLayerNames(const LayerTable& layers);

// The layout's name with the text from the last dot of its file name on
// replaced by ".CIF" (".CIF" appended when there is no dot).
std::string cifFileName(const std::string& layoutFileName);

// "DS 1 a b": a/b = unit / 0.01 µm, reduced; false when no small fraction
// matches the unit.
bool cifScaleFraction(double unitUm, std::int64_t& a, std::int64_t& b);

struct CifWriteOptions {
  std::string fileName;      // empty: cifFileName of the layout's name
  double unitUm = 0.001;     // one CIF coordinate unit
  std::string topCell = "topcell";
  std::string textLayer = "94";
  bool makeActiveArea = true;  // "Create active area with overetched N+, P+ diff"
};

struct CifWriteResult {
  bool written = false;
  std::string fileName;
  std::string message;                // the closing status text
  std::vector<std::string> warnings;  // renamed layers, changed label texts
  bool labelTextChanged = false;
  std::int64_t dsA = 1, dsB = 1;
  int polygons = 0, labels = 0;
  std::array<int, kLayerCount + 1> perLayer{};  // polygons written under each layer's name
  std::vector<std::pair<std::string, int>> layers;  // CIF name -> polygons, in file order
  int ioError = 0;
};

// Writes the layout; the table is only read (no sort, no compaction), so
// positions and the recorded undo stay as they are.
CifWriteResult writeCif(const LayoutDatabase& db, const TechnologyRules& tech, const CifWriteOptions& options,
                        StatusMessage& status, const Clock& clock);

struct CifPreview {
  bool opened = false;
  std::vector<std::string> lines;  // the first 200 lines
  int dsCount = 0;                 // lines beginning with "DS"
  std::string message;
};
// unixLines: a line ends only at a line feed (carriage returns are kept)
CifPreview previewCif(const std::string& path, bool unixLines, StatusMessage& status);

enum class CifInvalidLayers { Drop, Metal2, Locate };

struct CifReadOptions {
  double unitNm = 10.0;  // one CIF unit before the symbols' own scale
  bool handleActiveArea = true;
  CifInvalidLayers invalidLayers = CifInvalidLayers::Drop;
};

struct CifRefusedCall {
  std::int64_t cell = 0;
  std::string reason;  // "recursive", "rotation" or "undefined"
};

struct CifReadResult {
  bool opened = false;
  bool stopped = false;
  bool sawNul = false;
  int boxes = 0, labels = 0;
  std::array<int, kLayerCount + 1> perLayer{};  // boxes placed on each layer
  int cells = 0;
  std::int64_t calls = 0;
  std::int64_t geometryRead = 0;
  std::vector<std::string> unknownLayers;
  std::vector<std::string> renamedLayers;  // "Q" names read back to their layer
  std::int64_t nonManhattanEdges = 0, ignoredWireSegments = 0, outOfRange = 0;
  std::int64_t malformed = 0;  // elements cut short (no ";", too few numbers)
  std::vector<CifRefusedCall> refusedCalls;
  std::vector<std::int64_t> emptyCells;
  bool tooLarge = false;
  std::uint64_t needed = 0;  // boxes the flattened file holds
  int labelsDropped = 0;     // label table full
  std::vector<std::string> report;  // the report lines, CP1252
  std::string labelMessage;         // "Unknow layers :..." or empty
  std::string message;              // the closing status text
  // something read was dropped, approximated or refused
  bool lossy() const {
    return !unknownLayers.empty() || nonManhattanEdges || ignoredWireSegments || outOfRange || !refusedCalls.empty() ||
           tooLarge || labelsDropped || malformed;
  }
};

// Reads path and adds what it places to the layout (drawing held back).
// Stops early when status asks to stop.
CifReadResult readCif(LayoutDatabase& db, const TechnologyRules& tech, const std::string& path,
                      const CifReadOptions& options, StatusMessage& status, const Clock& clock);
// The same over text in memory.
CifReadResult readCifText(LayoutDatabase& db, const TechnologyRules& tech, std::string_view text,
                          const CifReadOptions& options, StatusMessage& status, const Clock& clock);

}  // namespace quill
