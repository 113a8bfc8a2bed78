/*
 * Writes the text files a field solver reads. structureFileLines turns the layer table into a
 * dielectric stack, and conductorFileLines lists the conductors of a computed CrossSection at
 * their positions in micrometres. Both builders return lines; writeStructureFile and
 * writeConductorFiles write them through writeAll and report the lines, the files written, the
 * error code and a status message in a StructureFileResult. Metal k is index 2k in the stack and
 * layer 2 * level in the conductor list, so the two files describe the same levels.
 */
#include "process/StructureFiles.h"

#include <algorithm>
#include <cstdio>

#include "core/Text.h"
#include "core/TextFile.h"

namespace quill {

namespace {

// An integer right-aligned in w characters, using F with 0 decimals.
std::string I(int v, int w) { return F(v, w, 0); }

// scientific notation, ten characters wide
std::string E10(double v) {
  char buf[64];
  // Example: 1.7e-8 gives " 1.700E-08".
  std::snprintf(buf, sizeof buf, "%10.3E", v);
  return buf;
}

std::string stackLine(int index, double eps, double thickness, const char* material) {
  return I(index, 6) + " " + F(eps, 8, 3) + " 0.0E+0 " + F(thickness, 8, 3) + " " + material;
}

// The error code is read whether or not open succeeded, and the result comes from the writer's
// failed state.
bool writeAll(const std::string& path, const std::vector<std::string>& lines, int& error) {
  SafeFileWriter f;
  if (f.open(path)) {
    for (const std::string& s : lines) f.line(s);
    f.commit();
  }
  error = f.errorCode();
  return !f.failed();
}

std::string cannotWrite(const std::string& path, int error) {
  return "Cannot write \"" + path + "\", error " + std::to_string(error);
}

}  // namespace

std::string replaceExtension(const std::string& path, const std::string& ext) {
  const auto slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a directory. So "dir.v2/file" becomes
  // "dir.v2/file.ext", while "a/b.txt" becomes "a/b.ext".
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "." + ext;
  return path.substr(0, dot + 1) + ext;
}

// Example: lambda 0.25 gives 0.05, formatted 5 wide with 3 decimals.
std::string defaultMesh(const TechnologyRules& tech) { return F(tech.lambda / 5, 5, 3); }

std::vector<std::string> structureFileLines(const LayerTable& L, const TechnologyRules& tech,
                                            const std::string& path) {
  // the levels the section draws
  const int m = std::clamp(tech.metalLevels, 2, 6);
  // The stack is numbered from the top: nitride is 2m + 2, each metal k is 2k with the oxide above
  // it at 2k + 1, and index 1 is the oxide from the surface up to metal 1. Example: 4 levels give
  // indices 10 down to 1 and a count line naming 10. A technology with 1 level still writes 2.
  std::vector<std::string> out;
  out.push_back("-- Dielectrics : eps, loss angle, thickness (\xB5m), material --(" + path + ")---");
  out.push_back("Ncou = INF   " + std::to_string(2 * m + 2) + " GND");
  out.push_back(I(2 * m + 3, 6) + "   1.000");
  out.push_back(stackLine(2 * m + 2, L[kNitride].permittivity, L[kNitride].thickness, "SI3N4"));
  for (int k = m; k >= 1; --k) {
    const LayerRecord& metal = L[metalLayer(k)];
    // The oxide above metal k runs from that metal's top to the next metal's height, or up to the
    // nitride for the top metal.
    const double top = metal.height + metal.thickness;
    if (k == m) {
      out.push_back(stackLine(2 * k + 1, L[kPassiv].permittivity, L[kNitride].height - top, "SIO2"));
    } else {
      const LayerRecord& next = L[metalLayer(k + 1)];
      out.push_back(stackLine(2 * k + 1, L[viaLayer(k)].permittivity, next.height - top, "SIO2"));
    }
    out.push_back(stackLine(2 * k, metal.permittivity, metal.thickness, "LOWK"));
  }
  out.push_back(stackLine(1, L[kContact].permittivity, L[kMetal].height, "SIO2"));
  out.push_back("--- Parameters: image, iteration ------");
  out.push_back("Param =  " + std::to_string(2 * m + 2) + " 001");
  return out;
}

StructureFileResult writeStructureFile(const LayerTable& L, const TechnologyRules& tech, const std::string& path) {
  StructureFileResult r;
  r.lines = structureFileLines(L, tech, path);
  if (!writeAll(path, r.lines, r.errorCode)) {
    r.message = cannotWrite(path, r.errorCode);
    return r;
  }
  r.written = true;
  r.files.push_back(path);
  r.message = "Create \"" + path + "\" to describe the layers of \"" + tech.technologyName + "\" technology.";
  return r;
}

ConductorInFile conductorInFile(const CrossSectionConductor& c, const CrossSection& cs, const LayerTable& L,
                                const TechnologyRules& tech) {
  ConductorInFile f;
  const double s = cs.scale();
  if (s > 0) {
    // Columns become micrometres: pixels divided by s give lambda, and times lambda give µm.
    // Example: left 120 at s 4 and lambda 0.25 is 7.5 µm. With s 0, the position and width keep
    // their defaults.
    f.x0 = c.left * tech.lambda / s;
    f.width = (c.right - c.left) * tech.lambda / s;
  }
  f.resistivity = 1e-6 * L[c.layer].sheetResistance * L[c.layer].thickness;
  return f;
}

std::vector<std::string> conductorFileLines(const CrossSection& cs, const LayerTable& L,
                                            const TechnologyRules& tech, const ConductorFileRequest& r) {
  const auto& all = cs.conductors();
  // At most kMaxSolverConductors lines are written, taken in the cross-section's order;
  // writeConductorFiles reports how many were left out.
  const int n = std::min<int>(static_cast<int>(all.size()), kMaxSolverConductors);
  std::vector<std::string> out;
  out.push_back("--- Conductors : n\xB0, layer, x0, widthx (\xB5m), resistivity, material ---(" + r.inPath + ")---");
  out.push_back("NCond = " + std::to_string(n));
  out.push_back("Mesh = " + r.meshX + " " + r.meshY);
  for (int i = 0; i < n; ++i) {
    const CrossSectionConductor& c = all[static_cast<std::size_t>(i)];
    const ConductorInFile f = conductorInFile(c, cs, L, tech);
    // 2 * level is the index metal k has in the structure file's stack.
    out.push_back(I(i + 1, 6) + " " + I(2 * c.level, 6) + " " + F(f.x0, 8, 3) + " " + F(f.width, 8, 3) + " " +
                  E10(f.resistivity) + " CU1");
  }
  out.push_back("");
  out.push_back("----------- Model of the structure ------------");
  out.push_back(r.structurePath);
  out.push_back(r.date + " " + r.time);
  return out;
}

StructureFileResult writeConductorFiles(const CrossSection& cs, const LayerTable& L, const TechnologyRules& tech,
                                        const ConductorFileRequest& r) {
  StructureFileResult res;
  // A cross-section too narrow to draw writes no file.
  if (!cs.drawable()) {
    res.message = "The cross-section is too narrow to describe";
    return res;
  }
  res.lines = conductorFileLines(cs, L, tech, r);
  res.leftOut = std::max(0, static_cast<int>(cs.conductors().size()) - kMaxSolverConductors);
  if (!writeAll(r.inPath, res.lines, res.errorCode)) {
    res.message = cannotWrite(r.inPath, res.errorCode);
    return res;
  }
  res.files.push_back(r.inPath);
  // The ini file is written only after the conductor file succeeded. If it fails, the conductor
  // file stays listed in files but written stays false.
  if (!writeAll(r.iniPath, {"[Project]", r.date}, res.errorCode)) {
    res.message = cannotWrite(r.iniPath, res.errorCode);
    return res;
  }
  res.files.push_back(r.iniPath);
  res.written = true;
  res.message = "Create \"" + r.inPath + "\" to describe this 2D structure";
  if (res.leftOut > 0)
    res.message += "; " + std::to_string(res.leftOut) + " conductors left out (the solver takes " +
                   std::to_string(kMaxSolverConductors) + ")";
  return res;
}

}  // namespace quill
