// The help pages cover what the program has: every menu command with its
// key, every rule code the checker can print, and every link leads
// somewhere. The lists come from the program's own tables and sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/tests/DrcCodesInSource.h"
#include "editor/Frame.h"
#include "platform/MemorySurface.h"
#include "testing/TestFiles.h"
#include "workbench/EditorModel.h"

using namespace quill;
namespace fs = std::filesystem;

namespace {

// The pages are read from the source tree, located by the compile-time QUILL_SOURCE_DIR.
const fs::path kPages = fs::path(QUILL_SOURCE_DIR) / "html";

std::string readFile(const fs::path& p) {
  // Binary mode keeps the CRLF line ends, which TheNamedPagesExist looks for literally.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// the text of an HTML fragment: tags dropped, the entities the pages use
// turned into CP1252, blanks collapsed
std::string plain(std::string s) {
  // Tags go first, so a "<" produced from &lt; is not taken for a tag.
  s = std::regex_replace(s, std::regex("<[^>]*>"), "");
  const std::pair<const char*, const char*> entities[] = {
      {"&rarr;", "->"}, {"&deg;", "\xB0"}, {"&micro;", "\xB5"}, {"&ndash;", "-"}, {"&nbsp;", " "},
      {"&lt;", "<"},    {"&gt;", ">"},     {"&quot;", "\""},    {"&amp;", "&"}};
  for (const auto& [e, c] : entities)
    for (std::size_t at = s.find(e); at != std::string::npos; at = s.find(e, at)) s.replace(at, std::string(e).size(), c);
  // Any run of whitespace, newlines included, becomes one blank, and an all-blank fragment yields
  // "".
  s = std::regex_replace(s, std::regex("\\s+"), " ");
  const auto b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

using Row = std::vector<std::string>;
std::vector<Row> tableRows(const std::string& html) {
  std::vector<Row> rows;
  // [\s\S] stands for any character, newlines included, and the lazy *? stops each match at its
  // own closing tag. A row with no cells is still kept, as an empty Row.
  const std::regex tr("<tr[^>]*>([\\s\\S]*?)</tr>"), cell("<t[dh][^>]*>([\\s\\S]*?)</t[dh]>");
  for (std::sregex_iterator r(html.begin(), html.end(), tr), end; r != end; ++r) {
    Row row;
    const std::string body = (*r)[1].str();
    for (std::sregex_iterator c(body.begin(), body.end(), cell); c != end; ++c) row.push_back(plain((*c)[1].str()));
    rows.push_back(row);
  }
  return rows;
}

// Drops the menu's accelerator marks and trailing blanks, so "&File " becomes "File". All blanks
// give npos + 1 = 0, hence "".
std::string withoutAmpersands(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  const auto e = s.find_last_not_of(' ');
  return s.substr(0, e + 1);
}

// The scan is not recursive and keeps only .htm files, so pictures under img/ are not pages.
std::vector<fs::path> pages() {
  std::vector<fs::path> p;
  for (const auto& e : fs::directory_iterator(kPages))
    if (e.path().extension() == ".htm") p.push_back(e.path());
  return p;
}

}  // namespace

TEST(HelpPages, TheNamedPagesExist) {
  for (const char* name : {"index.htm", "compile.htm", "verilog.htm", "firstlab.htm", "menus.htm", "rules.htm",
                           "windows.htm", "formats.htm"})
    EXPECT_TRUE(fs::is_regular_file(kPages / name)) << name;
  // the netlist compiler's page names its window and the text shown when it cannot open
  const std::string verilog = readFile(kPages / "verilog.htm");
  // The CRLF inside the bold text must match the file byte for byte.
  EXPECT_NE(verilog.find("<b>Verilog\r\nFile</b>"), std::string::npos);
  EXPECT_NE(verilog.find("Could not find"), std::string::npos);
  EXPECT_EQ(verilog.find("not written yet"), std::string::npos);
}

namespace {
// Help requests from the editor always fail, so the test never opens a page.
struct NoHelp : HelpOpener {
  bool open(const std::string&) override { return false; }
};

// Splits a shortcut list on ';' and drops empty parts: "Ctrl+S;F2" gives two keys and ";;" gives
// none.
std::vector<std::string> keysOf(const std::string& shortcut) {
  std::vector<std::string> k;
  std::stringstream ss(shortcut);
  for (std::string one; std::getline(ss, one, ';');)
    if (!one.empty()) k.push_back(one);
  return k;
}
}  // namespace

// The menu as the running editor registers it, features included, in both
// key maps.
TEST(HelpPages, EveryMenuCommandIsListedWithItsKeysInBothMaps) {
  const std::vector<Row> rows = tableRows(readFile(kPages / "menus.htm"));
  quill::testing::TestContext t;
  MemorySurface surface{200, 100};
  FrameWindow window;
  NoHelp help;
  EditorModel model(t.ctx, &surface, window, help);
  int checked = 0;
  for (const MenuEntry& e : model.frame().menu()) {
    const std::string caption = withoutAmpersands(e.caption);
    // A submenu entry appears as "Sub -> Caption", the form plain() gives to the page's &rarr;.
    const std::string full = *e.submenu ? std::string(e.submenu) + " -> " + caption : caption;
    SCOPED_TRACE(full);
    const Row* found = nullptr;
    // A row needs four cells (command, classic keys, standard keys, description); if several
    // match, the last one wins.
    for (const Row& r : rows)
      if (r.size() >= 4 && r[0] == full) found = &r;
    ASSERT_NE(found, nullptr) << "no row for this command in menus.htm";
    // Built-in commands take their keys from the selected key map; the others use their own
    // shortcut in both columns.
    const bool builtIn = std::any_of(menuEntries().begin(), menuEntries().end(),
                                     [&](const MenuEntry& b) { return b.command == e.command; });
    const std::string classic = builtIn ? shortcutOf(e.command, KeyMap::Classic) : e.shortcut;
    const std::string standard = builtIn ? shortcutOf(e.command, KeyMap::Standard) : e.shortcut;
    // Each key is only searched for in the cell, so a cell may list more than the map has.
    for (const std::string& k : keysOf(classic)) EXPECT_NE((*found)[1].find(k), std::string::npos) << "classic " << k;
    for (const std::string& k : keysOf(standard)) EXPECT_NE((*found)[2].find(k), std::string::npos) << "standard " << k;
    // a column without keys says so, rather than listing keys the map lacks
    if (classic.empty()) EXPECT_EQ((*found)[1], "-");
    if (standard.empty()) EXPECT_EQ((*found)[2], "-");
    EXPECT_FALSE((*found)[3].empty());
    ++checked;
  }
  // A lower bound, so a menu that fails to load cannot pass with nothing checked.
  EXPECT_GT(checked, 80);
}

TEST(HelpPages, EveryRuleCodeTheCheckerPrintsHasARowAndAPicture) {
  const std::string rules = readFile(kPages / "rules.htm");
  const std::set<std::string> codes = quill::testing::drcCodesInSource(QUILL_SOURCE_DIR);
  // The scan of the sources must have found codes at all, or the loop below would prove nothing.
  ASSERT_GT(codes.size(), 50u);
  for (const std::string& c : codes) {
    EXPECT_NE(rules.find("<tr id=\"" + c + "\">"), std::string::npos) << c << " has no row in rules.htm";
    EXPECT_NE(rules.find("src=\"img/" + c + ".svg\""), std::string::npos) << c << " has no picture";
  }
  // the messages without a code are explained too
  for (const char* id : {"angle", "lonely", "overlap"}) EXPECT_NE(rules.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
}

TEST(HelpPages, EveryLinkResolvesAndEveryPageIsReachable) {
  // Both links and image sources are checked, and each must be a relative path.
  const std::regex link("(?:href|src)=\"([^\"]*)\"");
  std::map<std::string, std::string> text;
  for (const fs::path& p : pages()) text[p.filename().string()] = readFile(p);
  std::set<std::string> reached{"index.htm"};
  int links = 0;
  for (const auto& [name, html] : text) {
    for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
      const std::string target = (*it)[1].str();
      SCOPED_TRACE(name + " -> " + target);
      ASSERT_FALSE(target.empty());
      ASSERT_EQ(target.find("://"), std::string::npos) << "the pages stay offline";
      const auto hash = target.find('#');
      const std::string file = hash == std::string::npos ? target : target.substr(0, hash);
      // A bare "#id" points into the page that holds it.
      const std::string in = file.empty() ? name : file;
      ASSERT_TRUE(fs::is_regular_file(kPages / in)) << "missing file";
      if (hash != std::string::npos) {
        const std::string id = target.substr(hash + 1);
        EXPECT_NE(text[in].find("id=\"" + id + "\""), std::string::npos) << "missing anchor";
      }
      // Only .htm targets mark a page as reached; index.htm is reached from the start as the entry
      // page.
      if (in.size() > 4 && in.substr(in.size() - 4) == ".htm") reached.insert(in);
      ++links;
    }
  }
  EXPECT_GT(links, 100);
  for (const auto& [name, html] : text) EXPECT_TRUE(reached.count(name)) << name << " is linked from no page";
}
