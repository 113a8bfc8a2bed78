// Line-oriented text files as every format here uses them: CP1252 bytes,
// lines ended by CR LF on writing; reading accepts CR LF and bare LF.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Streams a file line by line through a fixed buffer. A line ends at LF,
// CR LF or a CR alone (files from systems that end lines with CR only).
class LineReader {
 public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // false when the file cannot be opened; errnoValue() says why. The first
  // kHeadBytes are read at once so that headHasNul() and empty() answer
  // before anything else is read (an endless device is refused quickly).
  bool open(const std::string& path);
  // the next line without its line end; false at the end or on an error
  bool next(std::string& line);
  // gives the line back: the next call to next() returns it again
  void unread(std::string line);
  void close();

  bool ioError() const { return ioError_; }
  bool sawNul() const { return sawNul_; }
  bool sawBareLf() const { return sawBareLf_; }  // a LF not preceded by CR
  bool sawBareCr() const { return sawBareCr_; }  // a CR not followed by LF
  // a NUL byte among the first kHeadBytes: not a text file
  bool headHasNul() const { return headHasNul_; }
  // the file holds no byte at all
  bool empty() const { return empty_; }
  int errnoValue() const { return errno_; }
  long lineNumber() const { return lineNo_; }
  // longer lines are cut to this many bytes (the rest is skipped)
  static constexpr std::size_t kMaxLine = 1 << 16;
  static constexpr std::size_t kHeadBytes = 1 << 16;

 private:
  int get();
  std::size_t fill(std::size_t from);
  std::FILE* f_ = nullptr;
  std::vector<char> buf_;
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false, ioError_ = false, sawNul_ = false, sawBareLf_ = false, sawBareCr_ = false;
  bool headHasNul_ = false, empty_ = false;
  int errno_ = 0;
  long lineNo_ = 0;
  bool hasPushed_ = false;
  std::string pushed_;
};

// Every file the program writes goes through this writer. It writes into a
// temporary file beside the target and renames it onto the target only when
// every write, the sync and the close succeeded, so a failed or killed save
// never loses the previous file. A symbolic link to a regular file is
// followed (the link stays, its file is replaced); any other kind of target
// (folder, FIFO, device, socket, dangling link) is refused. Temporary files
// that a killed save left in the folder are removed by the next save there.
class SafeFileWriter {
 public:
  enum class Problem {
    None,
    NotRegular,       // the target is not a regular file (errorText names its kind)
    Protected,        // the target exists and may not be written
    FolderProtected,  // no permission to create a file in the folder
    DiskFull,
    Other,
  };

  SafeFileWriter() = default;
  virtual ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // false with errorCode() set (5 access denied, else 100 + the system's errno)
  bool open(const std::string& path);
  void write(std::string_view s);
  void line(std::string_view s) {
    write(s);
    write("\r\n");
  }
  // writes what is buffered, syncs, closes and renames; false with
  // errorCode() on any failure (the target is then untouched)
  bool commit();
  void abandon();
  int errorCode() const { return error_; }
  bool failed() const { return error_ != 0; }
  Problem problem() const { return problem_; }
  // what went wrong, naming the file or the folder; empty when nothing did
  std::string errorText() const;
  const std::string& path() const { return shown_; }

  // the name prefix of our temporary files
  static constexpr const char* kTempPrefix = ".quillmere-save-";

 protected:
  // one write(2); a test stands in for a failing disk here
  virtual long writeSome(int fd, const char* data, std::size_t n);

 private:
  void fail(int err, Problem p);
  bool flushBuffer();
  bool writeAll(const char* data, std::size_t size);
  int fd_ = -1;
  std::string shown_, target_, temp_, dir_, kind_;
  std::string buf_;
  int error_ = 0;
  Problem problem_ = Problem::None;
  bool existed_ = false;
};

// the temporary files of saves whose process no longer runs, in dir
void removeStaleTemporaries(const std::string& dir);

// error code of the file layer for a system errno (5 for access denied)
int ioResultFromErrno(int e);

bool fileExists(const std::string& path);

}  // namespace quill
