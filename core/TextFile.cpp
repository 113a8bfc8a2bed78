/*
 * Reads text line by line through a buffer and writes files by replacing them atomically.
 * LineReader reads a head block at open, so headHasNul() and empty() are known at once. Its get()
 * then refills the same buffer while next() splits lines and records NUL bytes and bare line ends.
 * SafeFileWriter must be called as open, then write or line any number of times, then commit or
 * abandon. Only the first failure's code and Problem are kept, and later writes become no-ops.
 * Open also sweeps the target folder of temporaries left by processes that are gone.
 */
#include "core/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quill {

// Access errors map to 5, 0 stays 0, and any other errno e gives 100 + e, so e = 2 gives 102.
int ioResultFromErrno(int e) {
  if (e == EACCES || e == EPERM || e == EROFS) return 5;
  return e == 0 ? 0 : 100 + e;
}

// Returns false for an empty path, a missing path, a folder or a device.
bool fileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

LineReader::~LineReader() { close(); }

// Every flag is reset, so one reader can be reopened on another file.
bool LineReader::open(const std::string& path) {
  close();
  ioError_ = sawNul_ = sawBareLf_ = sawBareCr_ = eof_ = headHasNul_ = empty_ = false;
  errno_ = 0;
  lineNo_ = 0;
  hasPushed_ = false;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    errno_ = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    errno_ = EISDIR;
    return false;
  }
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) {
    errno_ = errno;
    return false;
  }
  buf_.resize(kHeadBytes);
  pos_ = 0;
  // a device or a pipe may give less per read: gather the whole head
  len_ = fill(0);
  // Only the head block is scanned. A NUL byte later in the file is reported by sawNul() instead.
  headHasNul_ = std::memchr(buf_.data(), 0, len_) != nullptr;
  // A read error with zero bytes does not count as empty.
  empty_ = len_ == 0 && !ioError_;
  return true;
}

// Keeps reading until the buffer is full, because a pipe or device can return short reads. It
// stops at the first zero-byte read, marking eof_ and, on ferror, the errno.
std::size_t LineReader::fill(std::size_t from) {
  std::size_t n = from;
  while (n < buf_.size()) {
    std::size_t got = std::fread(buf_.data() + n, 1, buf_.size() - n, f_);
    n += got;
    if (got == 0) {
      if (std::ferror(f_)) {
        ioError_ = true;
        errno_ = errno ? errno : EIO;
      }
      eof_ = true;
      break;
    }
  }
  return n;
}

void LineReader::close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

// Returns bytes as 0..255, so a NUL byte (0) stays distinct from the end marker -1. Once eof_ is
// set, no further read is tried.
int LineReader::get() {
  if (pos_ == len_) {
    if (eof_ || !f_) return -1;
    len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
    pos_ = 0;
    if (len_ == 0) {
      if (std::ferror(f_)) {
        ioError_ = true;
        errno_ = errno ? errno : EIO;
      }
      eof_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buf_[pos_++]);
}

// A line given back by unread comes first and counts again in lineNo_.
bool LineReader::next(std::string& line) {
  if (hasPushed_) {
    hasPushed_ = false;
    line = std::move(pushed_);
    ++lineNo_;
    return true;
  }
  line.clear();
  int c = get();
  // Returns false only when no byte at all is left, so a last line without a line end is still
  // returned.
  if (c < 0) return false;
  while (c >= 0 && c != '\n' && c != '\r') {
    if (c == 0) sawNul_ = true;
    // Bytes beyond kMaxLine are still consumed up to the line end but dropped.
    if (line.size() < kMaxLine) line += static_cast<char>(c);
    c = get();
  }
  if (c == '\n') {
    sawBareLf_ = true;
  } else if (c == '\r') {
    // CR LF consumes both bytes. A CR at the very end of the file is not flagged as bare.
    int d = get();
    if (d >= 0 && d != '\n') {
      --pos_;  // the first byte of the next line, just read from the buffer
      sawBareCr_ = true;
    }
  }
  ++lineNo_;
  return true;
}

// next() increments lineNo_ again for this line, which keeps lineNumber() consistent.
void LineReader::unread(std::string line) {
  pushed_ = std::move(line);
  hasPushed_ = true;
  --lineNo_;
}

// ------------------------------------------------------------ safe writer

namespace {

const char* kindOf(mode_t m) {
  if (S_ISDIR(m)) return "a folder";
  if (S_ISFIFO(m)) return "a FIFO (named pipe)";
  if (S_ISCHR(m)) return "a character device";
  if (S_ISBLK(m)) return "a block device";
  if (S_ISSOCK(m)) return "a socket";
  return "not a regular file";
}

// "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Signal 0 only tests whether the process exists, and EPERM means it exists under another user.
// Values of 0 or below are rejected because kill treats them as process groups.
bool processRuns(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

void removeStaleTemporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = SafeFileWriter::kTempPrefix;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.compare(0, prefix.size(), prefix) != 0) continue;
    // ".quillmere-save-<pid>-XXXXXX": only files of a process that is gone
    char* end = nullptr;
    // For ".quillmere-save-1234-ab12cd" this parses 1234, and the check below requires the '-'
    // after it.
    long pid = std::strtol(n.c_str() + prefix.size(), &end, 10);
    if (!end || *end != '-' || processRuns(pid)) continue;
    stale.push_back(dir + "/" + n);
  }
  ::closedir(d);
  // Removal waits until the folder has been read. lstat restricts it to regular files, so links or
  // folders with the same prefix stay.
  for (const std::string& p : stale) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(p.c_str());
  }
}

SafeFileWriter::~SafeFileWriter() { abandon(); }

// Only the first failure is recorded. ENOSPC or EDQUOT turns Other into DiskFull.
void SafeFileWriter::fail(int err, Problem p) {
  if (error_) return;
  error_ = ioResultFromErrno(err ? err : EIO);
  problem_ = p;
  if (p == Problem::Other && (err == ENOSPC || err == EDQUOT)) problem_ = Problem::DiskFull;
}

long SafeFileWriter::writeSome(int fd, const char* data, std::size_t n) { return ::write(fd, data, n); }

// Any earlier temporary is dropped and all error state is cleared before the new target is
// checked.
bool SafeFileWriter::open(const std::string& path) {
  abandon();
  error_ = 0;
  problem_ = Problem::None;
  kind_.clear();
  existed_ = false;
  shown_ = target_ = path;
  if (path.empty()) {
    fail(ENOENT, Problem::Other);
    return false;
  }
  struct stat lst{};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // follow the link so the link stays and its file is replaced
    char real[PATH_MAX];
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !::realpath(path.c_str(), real)) {
      kind_ = "a symbolic link to nothing";
      fail(ENOENT, Problem::NotRegular);
      return false;
    }
    // target_ becomes the resolved file, so its folder receives the temporary, while shown_ keeps
    // the name the caller gave.
    target_ = real;
  }
  mode_t mode = 0666;
  struct stat st{};
  if (::stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      kind_ = kindOf(st.st_mode);
      fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, Problem::NotRegular);
      return false;
    }
    // a file without any write bit is protected, whoever we run as
    if ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0) {
      fail((st.st_mode & 0222) == 0 ? EACCES : errno, Problem::Protected);
      return false;
    }
    // A replaced file keeps the permission bits of the old one.
    mode = st.st_mode & 07777;
    existed_ = true;
  } else {
    // umask can only be read by setting it, so it is restored at once. Umask 022 gives mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  dir_ = folderOf(target_);
  removeStaleTemporaries(dir_);
  // The temporary sits in the target's own folder, because rename fails across file systems.
  std::string tmpl = dir_ + "/" + kTempPrefix + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    int e = errno;
    fail(e, e == EACCES || e == EPERM || e == EROFS ? Problem::FolderProtected : Problem::Other);
    return false;
  }
  temp_ = name.data();
  fd_ = fd;
  // mkstemp creates the file with mode 0600, so the chosen mode is applied here.
  if (::fchmod(fd, mode) != 0) {
    fail(errno, Problem::Other);
    abandon();
    return false;
  }
  buf_.clear();
  buf_.reserve(1 << 16);
  return true;
}

// Retries partial writes and EINTR. A write that returns 0 is recorded as ENOSPC.
bool SafeFileWriter::writeAll(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size && !error_) {
    long n = writeSome(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n == 0 ? ENOSPC : errno, Problem::Other);
    else done += static_cast<std::size_t>(n);
  }
  return !error_;
}

bool SafeFileWriter::flushBuffer() {
  writeAll(buf_.data(), buf_.size());
  buf_.clear();
  return !error_;
}

// Writes are ignored before open or after a failure. Text is gathered until the buffer reaches 64
// KiB, or goes straight out when it is that large and the buffer is empty.
void SafeFileWriter::write(std::string_view s) {
  if (fd_ < 0 || error_) return;
  constexpr std::size_t kBlock = 1 << 16;
  // a large piece goes out as it is, without a copy through the buffer
  if (buf_.empty() && s.size() >= kBlock) {
    writeAll(s.data(), s.size());
    return;
  }
  buf_.append(s);
  if (buf_.size() >= kBlock) flushBuffer();
}

// The steps run in order: flush, fsync, close, then rename. fsync's EINVAL is ignored, the
// descriptor is closed even after an error, and on any failure the temporary is removed while the
// target stays untouched.
bool SafeFileWriter::commit() {
  if (fd_ < 0) {
    if (!error_) fail(EBADF, Problem::Other);
    return false;
  }
  if (!error_) flushBuffer();
  if (!error_ && ::fsync(fd_) != 0 && errno != EINVAL) fail(errno, Problem::Other);
  if (::close(fd_) != 0 && !error_) fail(errno, Problem::Other);
  fd_ = -1;
  if (!error_ && ::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno, Problem::Other);
  if (error_) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  // the rename itself lasts only once the folder is on the disk
  int d = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  // A folder that cannot be opened or synced still leaves commit returning true.
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  return true;
}

// A second call finds nothing left to close or remove.
void SafeFileWriter::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  buf_.clear();
}

// Other reports the numeric error code, while each other Problem gets its own sentence.
std::string SafeFileWriter::errorText() const {
  const std::string q = "\"" + shown_ + "\"";
  switch (problem_) {
    case Problem::None: return {};
    case Problem::NotRegular: return "Error: " + q + " is " + kind_ + ", not a regular file: nothing was written";
    case Problem::Protected: return "Error:The file " + q + " is protected and cannot be overwritten";
    case Problem::FolderProtected:
      return "Error: no permission to write in the folder \"" + folderOf(shown_) + "\": " + q + " was not written";
    case Problem::DiskFull:
      return "Disk full: " + q + " was not written" + (existed_ ? " (the previous file is kept)" : "");
    case Problem::Other: break;
  }
  return "Access error (" + std::to_string(error_) + ") when writing file " + q;
}

}  // namespace quill
