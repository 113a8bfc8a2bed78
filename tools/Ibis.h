// The pin list of a component read from an IBIS text file: the component's
// name and the rows of its [Pin] table (pin number, signal name, model).
// The electrical models of the file are not read. The pad ring takes the
// signal names, in table order, as its pad names.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct IbisPin {
  std::string pin, name, model;
};

struct IbisPinList {
  std::string component = "unknown";
  std::vector<IbisPin> pins;
  bool pinSection = false;  // a [Pin] section was found (it may hold no rows)
};

// Reads the text (LF or CR LF lines, each cut to 128 characters) from its
// second line on: [Component] names the component (a later one replaces
// it), [Pin] refills the table up to the next keyword; lines starting with
// "|" are comments, a row needs three words (a word ends at a blank, a tab,
// ")", "," or ";"; the line is cut at its first ";"). Keywords are read in
// any case and past their fourth character, so [Comment Char] is not a
// component and [Pin Mapping] is not a pin table.
IbisPinList readIbisText(std::string_view text);

// "Pin number: " + count
std::string pinNumberCaption(std::size_t count);

// The files tried for a netlist file name, in order: its name with the
// extension ".IBS", then ".ibs", then "default.ibs" (only the last when no
// netlist is on record).
std::vector<std::string> ibisCandidates(const std::string& netlistFile);

// Reads a whole file; false with the reason when it cannot be read.
bool readIbisFile(const std::string& path, IbisPinList& out, std::string& why);

}  // namespace quill
