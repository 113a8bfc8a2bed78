// The layout file (.MSK): writer, reader (open and insert), the repair scan
// for files without carriage returns, and the technology check that loads a
// rule file named by a label.
#pragma once
#include <string>

#include "core/AppContext.h"

namespace quill {

enum class ReadMode { Open, Insert };

struct ReadOptions {
  // when the file added nothing and has bare LF line ends, write "out.msk"
  // with CR LF (the editor); the batch program only reports
  bool repairScan = true;
  bool technologyCheck = true;
};

struct ReadReport {
  bool opened = false;
  bool ioError = false;
  int boxesAdded = 0, labelsAdded = 0, rlcAdded = 0;
  // items of the file that did not fit in their full table
  int boxesNotRead = 0, labelsNotRead = 0, rlcNotRead = 0;
  int knownLines = 0;   // lines of a kind the format has
  bool sawNul = false;  // a NUL byte among the first bytes: refused, nothing read
  bool notLayout = false;  // the file does not start like a layout: refused, nothing read
  bool endedEarly = false;  // no closing line: what was there was read
  bool bareLf = false;  // a LF not preceded by CR
  bool bareCr = false;  // a CR alone ended a line
  bool repaired = false;
  int refusedLines = 0; // numbers beyond 32 bits
  // the file was read (it may still be incomplete)
  bool accepted() const { return opened && !sawNul && !notLayout; }
  bool incomplete() const { return boxesNotRead > 0 || labelsNotRead > 0 || rlcNotRead > 0; }
};

// lastError of a file refused as not a layout (or not text at all)
inline constexpr int kErrNotLayoutFile = 122;

// "100000 boxes, 3 labels and 1 R/L/C symbol": what an incomplete read left out
std::string notReadText(int boxes, int labels, int rlc);
// The question before a save over a file that was read incompletely, or ""
// when saving to name loses nothing.
std::string incompleteSaveQuestion(const AppContext& ctx, const std::string& name);
// name and other are the same file (the same path, or one file through links)
bool sameFile(const std::string& name, const std::string& other);

// Reads path into the context's layout. The caller clears the database
// before an open. Reports through status, dialogs and lastError.
ReadReport readLayout(AppContext& ctx, const std::string& path, ReadMode mode, const ReadOptions& options = {});

// Clears the layout, reads path and makes it the current file.
ReadReport openLayout(AppContext& ctx, const std::string& path, const ReadOptions& options = {});

// Writes the layout to name. On success the file becomes fileName and
// modified is cleared; on failure nothing changes and the previous file
// stays whole. Returns success.
bool saveLayout(AppContext& ctx, const std::string& name);

// File dialog filters; extensions of either case match.
inline constexpr const char* kLayoutFilter = "Layout files (*.msk *.MSK *.Msk);;All files (*)";
inline constexpr const char* kRuleFilter = "Rule files (*.rul *.RUL *.Rul);;All files (*)";

// File/Save (saveAs false) and File/Save As: a layout never saved, and Save
// As, ask for a name through the file dialog (".msk" added when missing).
// A save over a file that was read incompletely asks first. Returns
// success; a cancelled dialog or a "No" saves nothing.
bool saveCommand(AppContext& ctx, bool saveAs);

// Writes a copy of path to outPath with a CR before every bare LF; true
// when at least one CR was added.
bool repairLineEnds(const std::string& path, const std::string& outPath);

// Loads the rule file that a label names, if any.
void technologyCheck(AppContext& ctx, const std::string& layoutPath);

// path with the extension ext (".msk", ".rul") kept in any case, or added
// in lower case when missing; a path that names an existing file is kept.
std::string withExtension(const std::string& path, const std::string& ext);

}  // namespace quill
