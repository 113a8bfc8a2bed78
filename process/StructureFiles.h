// The text files a two-dimensional field solver reads: the dielectric stack
// of the technology (".str"), the conductors of the cut as drawn (".in") and
// its project file (".ini"). Each file is written whole or not at all.
#pragma once
#include <string>
#include <vector>

#include "core/Layers.h"
#include "core/TechnologyRules.h"
#include "process/CrossSection.h"

namespace quill {

// path with its extension (after the last dot of the file name) replaced
std::string replaceExtension(const std::string& path, const std::string& ext);

struct StructureFileResult {
  bool written = false;
  std::vector<std::string> lines;  // what the page's memo shows
  std::string message;             // for the status line
  int errorCode = 0;
  int leftOut = 0;                 // conductors past the solver's limit
  std::vector<std::string> files;  // written, in order
};

// The dielectric stack, bottom line 1 the oxide up to the first metal.
std::vector<std::string> structureFileLines(const LayerTable& L, const TechnologyRules& tech,
                                            const std::string& path);
StructureFileResult writeStructureFile(const LayerTable& L, const TechnologyRules& tech, const std::string& path);

struct ConductorFileRequest {
  std::string inPath;         // the ".in" file
  std::string iniPath;        // the project file
  std::string structurePath;  // the ".str" it refers to
  std::string meshX = "0.06", meshY = "0.06";
  std::string date, time;
};

// the conductor lines of the section as drawn, at most kMaxSolverConductors
std::vector<std::string> conductorFileLines(const CrossSection& cs, const LayerTable& L,
                                            const TechnologyRules& tech, const ConductorFileRequest& r);
// Writes the ".in" and then the ".ini"; nothing when the section was not drawn.
StructureFileResult writeConductorFiles(const CrossSection& cs, const LayerTable& L, const TechnologyRules& tech,
                                        const ConductorFileRequest& r);

// A conductor as the file gives it: micrometres from the paint area's left edge.
struct ConductorInFile {
  double x0 = 0, width = 0, resistivity = 0;
};
ConductorInFile conductorInFile(const CrossSectionConductor& c, const CrossSection& cs, const LayerTable& L,
                                const TechnologyRules& tech);

// the mesh fields' default: LAMB / 5 with three decimals
std::string defaultMesh(const TechnologyRules& tech);

}  // namespace quill
