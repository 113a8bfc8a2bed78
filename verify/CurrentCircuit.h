// The program's one circuit: the extraction options, the circuit extracted
// with them, and whether that circuit still describes the layout as it
// stands (the layout's change count and the options the circuit was
// extracted with, not a flag anyone may set). Every command that needs the
// circuit asks ensureExtracted() first.
#pragma once
#include <memory>

#include "verify/Extract.h"

namespace quill {

// the options that shape the circuit are the same (the SPICE and simulation choices do not)
inline bool sameCircuitOptions(const ExtractionOptions& a, const ExtractionOptions& b);

class CurrentCircuit {
 public:
  // owns its options and circuit
  CurrentCircuit(LayoutDatabase& db, const TechnologyRules& tech, Services& services);
  // over options and a circuit kept elsewhere (the program's records)
  CurrentCircuit(LayoutDatabase& db, const TechnologyRules& tech, Services& services, ExtractionOptions& options,
                 ExtractedCircuit& circuit);
  CurrentCircuit(const CurrentCircuit&) = delete;
  CurrentCircuit& operator=(const CurrentCircuit&) = delete;

 private:
  std::unique_ptr<ExtractionOptions> ownOptions_;
  std::unique_ptr<ExtractedCircuit> ownCircuit_;

 public:
  ExtractionOptions& options;

  const ExtractedCircuit& circuit() const { return circuit_; }
  // for extraction-side tools; a simulation only reads the circuit
  ExtractedCircuit& mutableCircuit() { return circuit_; }
  LayoutDatabase& layout() { return db_; }
  const TechnologyRules& technology() const { return tech_; }
  Services& services() { return sv_; }

  // the circuit describes the layout as it stands, extracted with the options in force
  bool valid() const;
  // extracts unless valid (the outcome is then Skipped, with the last message)
  ExtractResult ensureExtracted(ExtractionView* view = nullptr, const ExtractionLimits& limits = {});
  // a fresh extraction whatever the state (the Extract button)
  ExtractResult extractAgain(ExtractionView* view = nullptr, const ExtractionLimits& limits = {});
  // the outcome of the last extraction run through this owner
  const ExtractResult& lastResult() const { return last_; }

 private:
  LayoutDatabase& db_;
  const TechnologyRules& tech_;
  Services& sv_;
  ExtractedCircuit& circuit_;
  ExtractResult last_;
};

inline bool sameCircuitOptions(const ExtractionOptions& a, const ExtractionOptions& b) {
  return a.cleaningMode == b.cleaningMode && a.cleaningCycles == b.cleaningCycles &&
         a.lateralCouplings == b.lateralCouplings && a.verticalCouplings == b.verticalCouplings &&
         a.model == b.model && a.lengthFilterOn == b.lengthFilterOn && a.minimumNetLength == b.minimumNetLength;
}

inline CurrentCircuit::CurrentCircuit(LayoutDatabase& db, const TechnologyRules& tech, Services& services)
    : ownOptions_(std::make_unique<ExtractionOptions>()),
      ownCircuit_(std::make_unique<ExtractedCircuit>()),
      options(*ownOptions_),
      db_(db),
      tech_(tech),
      sv_(services),
      circuit_(*ownCircuit_) {}

inline CurrentCircuit::CurrentCircuit(LayoutDatabase& db, const TechnologyRules& tech, Services& services,
                               ExtractionOptions& opts, ExtractedCircuit& circuit)
    : options(opts), db_(db), tech_(tech), sv_(services), circuit_(circuit) {}

inline bool CurrentCircuit::valid() const {
  return circuit_.describes(db_) && sameCircuitOptions(options, circuit_.extractedWith());
}

inline ExtractResult CurrentCircuit::ensureExtracted(ExtractionView* view, const ExtractionLimits& limits) {
  if (valid()) {
    ExtractResult r = last_;
    r.outcome = ExtractOutcome::Skipped;
    if (r.message.empty()) r.message = sv_.status.text(StatusMessage::Main);
    return r;
  }
  return extractAgain(view, limits);
}

inline ExtractResult CurrentCircuit::extractAgain(ExtractionView* view, const ExtractionLimits& limits) {
  // the layout may still say extracted for another circuit or other options
  db_.extracted = false;
  last_ = extractCircuit(db_, tech_, options, circuit_, sv_, limits, view);
  return last_;
}

}  // namespace quill
