// Grading a class: each layout against a rubric of checks with points (the
// design rules, the drawn circuit against a reference netlist, simulated
// measurements within bounds, the area). Each layout is graded in a context
// of its own, so layouts can be graded side by side on worker threads; a
// layout that cannot be read, extracted or simulated loses the points of
// the checks that needed it, with the reason, and the class goes on.
#pragma once
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Geometry.h"

namespace quill {

enum class GradeKind { Drc, Lvs, Delay, Frequency, Power, Switching, Area };

struct GradeCheck {
  GradeKind kind = GradeKind::Drc;
  std::string name;  // as the report shows it; "drc", "lvs", ... when the rubric gives none
  double points = 0;
  // bounds of the measurement in SI units (s, Hz, W, V, lambda^2); NaN: none
  double min = std::numeric_limits<double>::quiet_NaN();
  double max = std::numeric_limits<double>::quiet_NaN();
  int maxViolations = 0;    // drc: violations of every check allowed
  double tolerance = 0.01;  // lvs: relative W, L and value tolerance
  std::string from, to;     // delay: start and stop nodes; switching: input and output; frequency: the node (to)
  std::string edge = "max";  // delay: "rise", "fall" or "max" of the two
  // the simulation of a measurement
  std::string model = "level1";
  double timeNs = 10, stepPs = 0, settleNs = 0;  // step 0: the technology's
};

struct Rubric {
  std::string technology;  // rule file (resolved against the rubric's folder)
  std::string reference;   // reference netlist for lvs checks (resolved), may be empty
  std::vector<GradeCheck> checks;
  double total() const;
};

// The rubric's JSON; relative file names are taken from baseDir. False
// with error saying what is wrong.
bool parseRubric(const std::string& json, const std::string& baseDir, Rubric& out, std::string& error);

struct CheckGrade {
  std::string name;
  GradeKind kind = GradeKind::Drc;
  double points = 0, earned = 0;
  bool passed = false;
  double value = std::numeric_limits<double>::quiet_NaN();  // the measurement (count, SI value, lambda^2)
  std::string valueText;  // the measurement for people ("3 violations", "41.2 ps")
  std::string reason;     // why points were lost; empty when none were
  std::vector<Rect> markers;  // where on the layout (design-rule violations)
};

struct LayoutGrade {
  std::string file;
  bool read = false;  // it was a layout and was read
  double earned = 0, total = 0;
  std::vector<CheckGrade> checks;
  std::string message;  // why it was not read, when it was not
};

// One layout. referenceText: the reference netlist's text (read once for the class).
LayoutGrade gradeLayout(const std::string& path, const Rubric& rubric, const std::string& referenceText);

// Every layout, on jobs worker threads, results in the order of paths;
// progress(done, total) is called from the calling thread's view as layouts finish.
std::vector<LayoutGrade> gradeClass(const std::vector<std::string>& paths, const Rubric& rubric,
                                    const std::string& referenceText, int jobs,
                                    const std::function<void(int, int)>& progress = {});

const char* gradeKindName(GradeKind k);

// The report's two files' contents: one CSV row per layout, and an HTML
// page with one section per layout (pictures: the file name of each
// layout's picture relative to the page, empty for none).
std::string gradeCsv(const std::vector<LayoutGrade>& grades, const Rubric& rubric);
std::string gradeHtml(const std::vector<LayoutGrade>& grades, const Rubric& rubric,
                      const std::vector<std::string>& pictures);

}  // namespace quill
