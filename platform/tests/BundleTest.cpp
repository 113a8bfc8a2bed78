// The bundled data and the help pages are found where an installed program,
// a build tree or QUILLMERE_DATA put them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Bundle.h"

using namespace quill;
namespace fs = std::filesystem;

namespace {
// A scratch tree under the system temporary folder, named by the process id, emptied when made and
// removed when destroyed. touch writes a one-character file, creating its parent folders, and
// returns its full path; dir creates a folder and returns its path.
struct Tree {
  fs::path root = fs::temp_directory_path() / ("quill-bundle-" + std::to_string(::getpid()));
  Tree() { fs::remove_all(root); }
  ~Tree() { fs::remove_all(root); }
  std::string touch(const std::string& rel) {
    const fs::path p = root / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p.string();
  }
  std::string dir(const std::string& rel) {
    fs::create_directories(root / rel);
    return (root / rel).string();
  }
};
}  // namespace

TEST(Bundle, InstalledProgramFindsShareQuillmere) {
  Tree t;
  const std::string rules = t.touch("usr/share/quillmere/default.rul");
  t.touch("usr/share/quillmere/html/index.htm");
  const std::string bin = t.dir("usr/bin"), home = t.dir("home");
  const auto folders = bundledDataFolders(bin, nullptr);
  // Both sides go through canonical because folders found from the program sit behind a ".." step
  // (usr/bin/../share/quillmere) that a plain string comparison would not match.
  EXPECT_EQ(fs::canonical(findBundledFile("default.rul", folders)), fs::canonical(rules));
  EXPECT_EQ(findBundledFile("absent.rul", folders), "");
  // The home start-up folder has no html/index.htm, so the help folder comes from the installed
  // share/quillmere.
  EXPECT_EQ(fs::canonical(helpFolder(home, folders)), fs::canonical(t.root / "usr/share/quillmere"));
}

TEST(Bundle, StartFolderAndEnvironmentComeFirst) {
  Tree t;
  t.touch("usr/share/quillmere/default.rul");
  t.touch("usr/share/quillmere/html/index.htm");
  const std::string own = t.touch("mine/default.rul");
  t.touch("lab/html/index.htm");
  const std::string bin = t.dir("usr/bin");
  // The folder given as the environment value is tried first. The result is compared as a plain
  // string, so the found path must keep that folder exactly as given.
  const auto folders = bundledDataFolders(bin, (t.root / "mine").c_str());
  EXPECT_EQ(findBundledFile("default.rul", folders), own);
  // the start-up folder's own pages win over the installed ones
  EXPECT_EQ(helpFolder((t.root / "lab").string(), folders), (t.root / "lab").string());
}

TEST(Bundle, BuildTreeFindsTheSourcePagesBesideData) {
  Tree t;
  t.touch("src/data/default.rul");
  t.touch("src/html/index.htm");
  // the program at src/build/app/editor/quillmere
  const std::string bin = t.dir("src/build/app/editor");
  // From src/build/app/editor, the build tree's data folder src/data is three levels up.
  const auto folders = bundledDataFolders(bin, nullptr);
  EXPECT_FALSE(findBundledFile("default.rul", folders).empty());
  // The help folder here is src, the parent of src/data, because html sits beside data rather than
  // inside it.
  EXPECT_EQ(fs::canonical(helpFolder(t.dir("elsewhere"), folders) + "/html/index.htm"),
            fs::canonical(t.root / "src/html/index.htm"));
  // nothing anywhere: the start-up folder, so the message names the page asked for
  Tree empty;
  const std::string start = empty.dir("start");
  EXPECT_EQ(helpFolder(start, bundledDataFolders(empty.dir("bin"), nullptr)), start);
}

TEST(Bundle, ProgramFolderIsWhereThisTestRuns) {
  const std::string dir = programFolder();
  ASSERT_FALSE(dir.empty());
  // The program folder must hold this test's own executable, so the check depends on the binary
  // being named platform_bundle_tests.
  EXPECT_TRUE(fs::exists(fs::path(dir) / "platform_bundle_tests"));
}
