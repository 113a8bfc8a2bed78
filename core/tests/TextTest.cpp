/*
 * Tests the core text helpers, the value parser and the two file classes, mostly as tables of
 * inputs with expected results. The text part covers the fixed-width number format F, half-even
 * rounding, truncating division, the CP1252 and UTF-8 conversions, the 128-character cut and
 * ParseValue with its suffixes, separators and clamping. The file part covers SafeFileWriter,
 * which writes into a temporary and replaces the target only on commit, and LineReader. Each file
 * test works inside a TempDir with relative names such as "fifo" and ".". FullDiskWriter fakes a
 * full disk, and SmallTmpfs mounts a small tmpfs when run as root; the tests fall back to these or
 * skip when that mount is not possible.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/ParseValue.h"
#include "core/Text.h"
#include "core/TextFile.h"
#include "testing/TestFiles.h"

using namespace quill;

TEST(FixedFormat, PadsNeverCutsAndRoundsLikePrintf) {
  struct Case { double x; int w, d; const char* want; };
  const Case cases[] = {
      {5.0, 4, 2, "5.00"},     {0.475, 6, 4, "0.4750"}, {1.2, 4, 2, "1.20"},   {12345.678, 4, 2, "12345.68"},
      {3.5, 1, 0, "4"},        {2.5, 1, 0, "2"},        {-0.001, 5, 2, " 0.00"}, {-1.5, 6, 1, "  -1.5"},
      {0.0625, 5, 3, "0.062"},
  };
  for (const Case& c : cases) EXPECT_EQ(F(c.x, c.w, c.d), c.want) << c.x << " " << c.w << ":" << c.d;
  EXPECT_EQ(F(std::numeric_limits<double>::quiet_NaN(), 4, 2), " nan");
}

TEST(Rounding, HalvesGoToEvenAndDivTruncates) {
  EXPECT_EQ(roundHalfEven(2.5), 2.0);
  EXPECT_EQ(roundHalfEven(3.5), 4.0);
  EXPECT_EQ(roundHalfEven(-2.5), -2.0);
  EXPECT_EQ(roundToInt32(2147483647.4).value(), 2147483647);
  EXPECT_FALSE(roundToInt32(2147483648.0).has_value());
  EXPECT_FALSE(roundToInt32(std::nan("")).has_value());
  EXPECT_EQ(divTrunc(-7, 6), -1);
  EXPECT_EQ(divTrunc(7, -6), -1);
  EXPECT_EQ(divTrunc(5, 0), 0);
  EXPECT_EQ(divTrunc(std::numeric_limits<std::int64_t>::min(), -1), std::numeric_limits<std::int64_t>::max());
}

TEST(Cp1252, RoundTripsAndMarksUndefinedBytes) {
  // The literal is split because a hex escape takes every hex digit after it, so an unsplit
  // "\xB0C" would be read as a single escape.
  std::string cp = "\xB5m \xB0" "C \x80 \x9F";
  std::string u = cp1252ToUtf8(cp);
  EXPECT_EQ(u, "\xC2\xB5m \xC2\xB0" "C \xE2\x82\xAC \xC5\xB8");
  EXPECT_EQ(utf8ToCp1252(u), cp);
  // Two bytes that CP1252 leaves undefined each become the same three-byte marker, while the
  // separator byte passes through unchanged.
  EXPECT_EQ(cp1252ToUtf8("\x81|\x9D"), "\xEF\xBF\xBD|\xEF\xBF\xBD");
  EXPECT_EQ(utf8ToCp1252("\xE4\xB8\xAD x \xC3"), "? x ?");  // a missing character and a cut sequence
}

// Text longer than 128 characters is cut to exactly 128; shorter text comes back unchanged.
TEST(CutText, KeepsAtMost128Characters) {
  EXPECT_EQ(cutText(std::string(300, 'a')).size(), 128u);
  EXPECT_EQ(cutText("short"), "short");
}

// def is what ParseValue returns when nothing can be read, max and min are the clamp bounds in the
// order ParseValue takes them, and value and valid are the expected result and flag.
struct ParseCase {
  const char* text;
  double def, max, min;
  double value;
  bool valid;
};

class ParseValueTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseValueTable, Value) {
  const ParseCase& c = GetParam();
  // The flag starts as the opposite of the expected one, so the test only passes if ParseValue
  // really writes it.
  bool valid = !c.valid;
  double v = ParseValue(c.text, c.def, c.max, c.min, valid);
  EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
  EXPECT_EQ(valid, c.valid) << '"' << c.text << '"';
}

// Bounds wide enough that ordinary values are never clamped, yet overflowing input still lands on
// them.
constexpr double kBig = 1e30;
// Leading blanks and a plus sign are skipped, and a minus sign anywhere negates the number. Suffix
// letters of either case multiply the value, and each one applies, so "1kk" is 1e6. An unknown
// letter makes the input invalid and returns def. A blank, ';', '(', ',' or '/' ends the number
// and keeps it valid. An exponent with no digits is ignored. Values out of range are clamped and
// marked invalid, and zero times an overflowing exponent stays 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseValueTable,
    ::testing::Values(ParseCase{"0.12", 0, kBig, -kBig, 0.12, true},
                      ParseCase{"  +0.12", 0, kBig, -kBig, 0.12, true},
                      ParseCase{"0.9k", 0, kBig, -kBig, 900, true},
                      ParseCase{"-20", 0, kBig, -kBig, -20, true},
                      ParseCase{"20-", 0, kBig, -kBig, -20, true},           // "-" anywhere
                      ParseCase{"2p", 7, kBig, -kBig, 7, false},             // P is no suffix
                      ParseCase{"1.5e-3", 0, kBig, -kBig, 1.5e-3, true},
                      ParseCase{"1e3k", 0, kBig, -kBig, 1e6, true},          // suffix after exponent
                      ParseCase{"2m", 0, kBig, -kBig, 2e-3, true},           // M is milli
                      ParseCase{"3U", 0, kBig, -kBig, 3e-6, true},
                      ParseCase{"4n", 0, kBig, -kBig, 4e-9, true},
                      ParseCase{"5f", 0, kBig, -kBig, 5e-15, true},
                      ParseCase{"6a", 0, kBig, -kBig, 6e-18, true},
                      ParseCase{"7G", 0, kBig, -kBig, 7e9, true},
                      ParseCase{"8t", 0, kBig, -kBig, 8e12, true},
                      ParseCase{"1kk", 0, kBig, -kBig, 1e6, true},           // all suffixes apply
                      ParseCase{"e5", 3, kBig, -kBig, 3, false},             // letter first
                      ParseCase{"", 3, kBig, -kBig, 3, false},
                      ParseCase{"   ", 3, kBig, -kBig, 3, false},
                      ParseCase{"-", 3, kBig, -kBig, 3, false},              // no digit
                      ParseCase{"12 volts", 0, kBig, -kBig, 12, true},       // a blank ends it
                      ParseCase{"5;x", 0, kBig, -kBig, 5, true},
                      ParseCase{"5(x", 0, kBig, -kBig, 5, true},
                      ParseCase{"5,5", 0, kBig, -kBig, 5, true},
                      ParseCase{"5/2", 0, kBig, -kBig, 5, true},
                      ParseCase{"5x", 1, kBig, -kBig, 1, false},
                      ParseCase{"1e-", 0, kBig, -kBig, 1, true},
                      ParseCase{"11", 0, 10, 0, 10, false},                  // clamped to the maximum
                      ParseCase{"-1", 0, 10, 0, 0, false},
                      ParseCase{"1e400", 0, kBig, -kBig, kBig, false},
                      ParseCase{"0e400", 0, kBig, -kBig, 0, true},           // no NaN from 0 x inf
                      ParseCase{"0.001", 0, kBig, -kBig, 0.001, true}));

TEST(ParseValue, ReadsOnlyTheFirst128Characters) {
  // 127 blanks plus "5" make exactly 128 characters, so the "x" at index 128 is never read and the
  // 5 stays valid.
  std::string t = std::string(127, ' ') + "5" + "x";  // the "x" lies beyond the cut
  bool valid = false;
  EXPECT_EQ(ParseValue(t, 0, 100, -100, valid), 5);
  EXPECT_TRUE(valid);
  std::string longDigits(1000, '9');
  // valid still holds true from the call above, so expecting false proves the flag is overwritten.
  // The 128 nines are about 1e128, far above kBig.
  EXPECT_EQ(ParseValue(longDigits, 0, kBig, -kBig, valid), 1e30);  // 128 nines, clamped
  EXPECT_FALSE(valid);
  // The detailed form keeps the exponent as written, while the value underflows to 0.
  ParsedValue d = ParseValueDetailed("1e-999", 0, kBig, -kBig);
  EXPECT_EQ(d.exponent, -999);
  EXPECT_EQ(d.value, 0.0);
}

// ------------------------------------------------------------ text files

namespace {

// rfind(prefix, 0) can only match at position 0, so this counts the entries whose names start with
// the writer's temporary prefix.
std::size_t ourTemporaries(const std::string& dir) {
  std::size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir))
    n += e.path().filename().string().rfind(SafeFileWriter::kTempPrefix, 0) == 0 ? 1 : 0;
  return n;
}

bool writeWhole(SafeFileWriter& w, const std::string& path, const std::string& text) {
  // The comma operator discards what write returns, so only open and commit decide the result; a
  // failed open skips the write.
  return w.open(path) && (w.write(text), w.commit());
}

// a disk that takes `room` bytes and then reports itself full
class FullDiskWriter : public SafeFileWriter {
 public:
  explicit FullDiskWriter(std::size_t room) : room_(room) {}

 protected:
  // Hands the base class at most room_ bytes per call and fails with ENOSPC once room_ is used up.
  // With room 1000 and 200000 bytes, the first call passes at most 1000 bytes on and a later call
  // returns -1.
  long writeSome(int fd, const char* data, std::size_t n) override {
    if (room_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t k = std::min(n, room_);
    room_ -= k;
    return SafeFileWriter::writeSome(fd, data, k);
  }

 private:
  // Bytes still accepted before the fake disk reports itself full.
  std::size_t room_;
};

// a small file system of its own, where the test may mount one (as root)
struct SmallTmpfs {
  std::string dir;
  bool mounted = false;
  explicit SmallTmpfs(const std::string& at, const char* options) : dir(at) {
    std::filesystem::create_directory(dir);
    // The mount is tried only when the effective user is root; in every other case dir stays a
    // plain directory and mounted is false.
    mounted = ::geteuid() == 0 && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallTmpfs() {
    // Unmounts only what this object mounted; the directory itself is left behind.
    if (mounted) ::umount(dir.c_str());
  }
};

}  // namespace

// Each non-regular target must be refused with NotRegular, an error text that quotes the name
// followed by its kind, and a non-zero errorCode. A link is described by what it points to, while
// a dangling link is described as a link.
TEST(SafeFileWriter, RefusesTargetsThatAreNotRegularFilesNamingTheirKind) {
  quill::testing::TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  std::filesystem::create_symlink("nowhere", "dangling");
  std::filesystem::create_directory("folder");
  std::filesystem::create_symlink("/dev/null", "devlink");
  std::filesystem::create_symlink("fifo", "pipelink");  // as /proc/self/fd/1 may be
  struct Case {
    const char* target;
    const char* kind;
  };
  const Case cases[] = {
      {"fifo", "is a FIFO (named pipe)"},     {"/dev/null", "is a character device"},
      {"dangling", "is a symbolic link to nothing"}, {"folder", "is a folder"},
      {"devlink", "is a character device"},   {"pipelink", "is a FIFO (named pipe)"},
  };
  for (const Case& c : cases) {
    SafeFileWriter w;
    EXPECT_FALSE(w.open(c.target)) << c.target;
    EXPECT_EQ(w.problem(), SafeFileWriter::Problem::NotRegular) << c.target;
    EXPECT_NE(w.errorText().find(std::string("\"") + c.target + "\" " + c.kind), std::string::npos)
        << w.errorText();
    EXPECT_NE(w.errorCode(), 0);
  }
  // the targets are what they were, and nothing was left beside them
  struct stat st{};
  ASSERT_EQ(::lstat("fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat("dangling", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Writing through the dangling link would have created "nowhere".
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
  EXPECT_EQ(ourTemporaries("."), 0u);

  // a link to a regular file is followed: the link stays
  quill::testing::writeBytes("real", "old");
  std::filesystem::create_symlink("real", "link");
  SafeFileWriter w;
  // The save goes through the link to the regular file behind it. Afterwards the link is still a
  // link, so the file it points to was replaced, not the link itself.
  ASSERT_TRUE(writeWhole(w, "link", "new"));
  EXPECT_TRUE(std::filesystem::is_symlink("link"));
  EXPECT_EQ(quill::testing::readBytes("real"), "new");
}

TEST(SafeFileWriter, AFullDiskSaysSoAndKeepsThePreviousFile) {
  quill::testing::TempDir dir;
  const std::string big(200000, 'x');
  // A 64k tmpfs cannot hold the 200000 bytes, so the writer meets a real ENOSPC.
  SmallTmpfs fs(dir.file("small"), "size=64k");
  const std::string target = (fs.mounted ? std::string("small") : std::string(".")) + "/out.txt";
  quill::testing::writeBytes(target, "previous\r\n");
  std::unique_ptr<SafeFileWriter> w;
  if (fs.mounted) w = std::make_unique<SafeFileWriter>();
  else w = std::make_unique<FullDiskWriter>(1000);  // no file system of our own: a disk that fills
  ASSERT_TRUE(w->open(target));
  w->write(big);
  // The failure shows at commit, after the write call has taken all the data.
  EXPECT_FALSE(w->commit());
  EXPECT_EQ(w->problem(), SafeFileWriter::Problem::DiskFull);
  // The text adds "the previous file is kept" only when a target already existed; compare the
  // message for other.txt below.
  EXPECT_EQ(w->errorText(), "Disk full: \"" + target + "\" was not written (the previous file is kept)");
  EXPECT_EQ(quill::testing::readBytes(target), "previous\r\n");
  // The failed save must also remove its temporary.
  EXPECT_EQ(ourTemporaries(fs.mounted ? "small" : "."), 0u);

  // a write that fails in the middle is never followed by a rename
  FullDiskWriter half(10);
  ASSERT_TRUE(half.open("other.txt"));
  half.write(big);
  EXPECT_FALSE(half.commit());
  EXPECT_FALSE(std::filesystem::exists("other.txt"));
  EXPECT_EQ(half.errorText(), "Disk full: \"other.txt\" was not written");
}

TEST(SafeFileWriter, AFolderWithoutWritePermissionIsNamed) {
  quill::testing::TempDir dir;
  std::string folder = "locked";
  std::unique_ptr<SmallTmpfs> ro;
  // Root ignores permission bits, so a read-only tmpfs stands in for the locked folder, and the
  // test is skipped if it cannot be mounted.
  if (::geteuid() == 0) {
    // root writes through permission bits: a read-only file system instead
    ro = std::make_unique<SmallTmpfs>(dir.file("locked"), "size=64k,ro");
    if (!ro->mounted) GTEST_SKIP() << "running as root without a read-only file system to try";
  } else {
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
  }
  SafeFileWriter w;
  EXPECT_FALSE(w.open(folder + "/new.msk"));
  EXPECT_EQ(w.problem(), SafeFileWriter::Problem::FolderProtected);
  EXPECT_EQ(w.errorCode(), 5);
  EXPECT_NE(w.errorText().find("no permission to write in the folder \"locked\""), std::string::npos);
  ::chmod(folder.c_str(), 0755);
}

TEST(SafeFileWriter, AKilledWriteLeavesTheOldFileAndTheNextSaveClearsItsTemporary) {
  quill::testing::TempDir dir;
  quill::testing::writeBytes("target.msk", "old contents\r\n");
  // The child writes 64 blocks of 64 KiB into the temporary and then kills itself, so neither
  // commit nor any destructor runs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SafeFileWriter w;
    // If open fails, the child exits normally with code 3, and the WIFSIGNALED check below fails.
    if (!w.open("target.msk")) ::_exit(3);
    for (int i = 0; i < 64; ++i) w.write(std::string(65536, 'n'));
    ::raise(SIGKILL);  // killed in the middle of the save
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(quill::testing::readBytes("target.msk"), "old contents\r\n");
  EXPECT_EQ(ourTemporaries("."), 1u);  // what the killed save had written

  // a temporary of a save still running is left alone
  const std::string running = std::string(SafeFileWriter::kTempPrefix) + std::to_string(::getpid()) + "-abcdef";
  quill::testing::writeBytes(running, "in progress");
  SafeFileWriter w;
  ASSERT_TRUE(writeWhole(w, "other.msk", "new\r\n"));
  // The count stays at 1 because the killed child's temporary is removed and the running one is
  // kept, as the next check confirms.
  EXPECT_EQ(ourTemporaries("."), 1u);
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_EQ(quill::testing::readBytes("target.msk"), "old contents\r\n");
}

TEST(LineReader, EndsLinesAtCrLfLfOrACrAloneAndLooksForNulAtTheStart) {
  quill::testing::TempDir dir;
  // "d\r\r\n" gives "d" and then an empty line: the first CR ends a line by itself, and the CR LF
  // pair ends the next one.
  quill::testing::writeBytes("mixed", "a\r\nb\nc\rd\r\r\ne");
  LineReader r;
  ASSERT_TRUE(r.open("mixed"));
  std::vector<std::string> got;
  for (std::string l; r.next(l);) got.push_back(l);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_TRUE(r.sawBareLf());
  EXPECT_TRUE(r.sawBareCr());
  EXPECT_FALSE(r.headHasNul());

  // a NUL among the first bytes is seen at open, before any line is read
  quill::testing::writeBytes("binary", std::string("REC(0,0,1,1,ME)\r\n") + '\0' + "x");
  ASSERT_TRUE(r.open("binary"));
  EXPECT_TRUE(r.headHasNul());
  // an endless device answers at open too
  ASSERT_TRUE(r.open("/dev/zero"));
  EXPECT_TRUE(r.headHasNul());
  r.close();
  quill::testing::writeBytes("empty", "");
  ASSERT_TRUE(r.open("empty"));
  // A file of zero bytes opens and reports itself empty.
  EXPECT_TRUE(r.empty());
}
