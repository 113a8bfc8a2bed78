// GDSII stream files. The writer puts the layout in one cell: each box a
// four-point BOUNDARY, each label a TEXT, the database unit one lambda (so
// coordinates stay whole numbers). The reader takes any library: it
// flattens the chosen top cell through SREF and AREF (the eight
// orientations; magnification 1 only), splits Manhattan polygons and paths
// into boxes on the lambda grid, and counts what it cannot place. Records
// are read with their lengths checked; nothing is read past the end.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/LayoutDatabase.h"
#include "core/TechnologyRules.h"

namespace quill {

// Our layer codes to GDS layer and datatype. Text lines: "CODE LAYER
// DATATYPE" ("ME 8 0"), "TEXT LAYER DATATYPE" for labels; "#" starts a
// comment. A layer without a line is neither written nor read.
struct GdsLayerMap {
  struct Entry {
    bool mapped = false;
    int layer = 0, datatype = 0;
  };
  std::array<Entry, kLayerCount + 1> layers{};
  int textLayer = 63, textType = 0;
  // every layer on its own index, datatype 0; labels on 63
  static GdsLayerMap defaults();
  // our layer for a GDS pair, 0 when none
  int layerOf(int gdsLayer, int datatype) const;
};

// The map file's text for map (the default one is what the help shows).
std::string gdsMapText(const GdsLayerMap& map, const LayerTable& layers);
// false with error naming the line on a line it cannot read
bool parseGdsMap(std::string_view text, const LayerTable& layers, GdsLayerMap& map, std::string& error);

// The layout's name with the text from its last dot replaced by ".gds" (appended when there is none).
std::string gdsFileName(const std::string& layoutFileName);

struct GdsWriteOptions {
  std::string libraryName = "QUILLMERE";
  std::string topCell = "TOP";
  // BGNLIB and BGNSTR dates: year, month, day, hour, minute, second
  std::array<int, 6> date{2000, 1, 1, 0, 0, 0};
};

struct GdsWriteResult {
  int boxes = 0, labels = 0;
  int unmapped = 0;  // boxes on layers the map leaves out
  std::array<int, kLayerCount + 1> perLayer{};
};

// The stream's bytes. lambdaUm: the technology's lambda.
std::string gdsStream(const LayoutDatabase& db, double lambdaUm, const GdsLayerMap& map,
                      const GdsWriteOptions& options, GdsWriteResult& result);
// The same handed to sink in pieces of about 64 kB (a file need not hold it all in memory).
void writeGdsStream(const LayoutDatabase& db, double lambdaUm, const GdsLayerMap& map, const GdsWriteOptions& options,
                    GdsWriteResult& result, const std::function<void(std::string_view)>& sink);

struct GdsReadOptions {
  std::string topCell;  // empty: the cell no other cell references
};

struct GdsReadResult {
  bool ok = false;           // false: nothing placed, message says why
  std::string message;
  std::string topCell;
  std::vector<std::string> topCells;  // every cell no other references
  double userUnitUm = 0, dbUnitUm = 0;
  int cells = 0;
  int boxes = 0, labels = 0;
  std::array<int, kLayerCount + 1> perLayer{};
  std::int64_t references = 0;          // SREF and AREF instances placed
  std::int64_t nonManhattan = 0;        // polygons, paths and rotations off the axes
  std::int64_t roundPaths = 0;          // paths with round ends
  std::int64_t magnified = 0;           // references with a magnification other than 1
  std::int64_t recursiveReferences = 0;
  std::int64_t undefinedReferences = 0;
  std::int64_t offGrid = 0;             // coordinates moved to the nearest lambda
  std::int64_t outOfRange = 0;          // shapes beyond the layout's coordinate range
  std::int64_t degenerate = 0;          // shapes with no area
  std::int64_t malformed = 0;           // elements missing a record they need
  std::vector<std::string> unknownLayers;  // "layer/datatype" with no map entry
  bool tooLarge = false;                // the box table filled up (or the file asks for endless work)
  std::uint64_t needed = 0;             // boxes the flattened cell holds
  int labelsDropped = 0;
  // something read was dropped, moved or refused
  bool lossy() const {
    return nonManhattan || roundPaths || magnified || recursiveReferences || undefinedReferences || offGrid ||
           outOfRange || degenerate || malformed || !unknownLayers.empty() || tooLarge || labelsDropped;
  }
};

// Adds what the stream places to db (which the caller usually clears first).
GdsReadResult readGdsStream(std::string_view bytes, LayoutDatabase& db, double lambdaUm, const GdsLayerMap& map,
                            const GdsReadOptions& options);
// The same from a file, read through a small window (a large file never sits in memory whole).
GdsReadResult readGdsFile(const std::string& path, LayoutDatabase& db, double lambdaUm, const GdsLayerMap& map,
                          const GdsReadOptions& options);

}  // namespace quill
