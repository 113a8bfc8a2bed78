/*
 * Runs KLayout in batch mode as a shell command and turns the lines it prints into results. Each
 * call builds a command line from shell-quoted arguments, runs it through popen with standard
 * error merged into the output, and keeps the exit code. klayoutWidthSpace writes its rules to a
 * scratch file, runs an embedded Ruby script that prints one VIOLATION line per offending edge
 * pair and then CHECKS DONE, and parses those lines back. klayoutCompareLayers works the same way,
 * but writes its script and box list into a folder the caller gives.
 */
#include "testing/KLayout.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quill::testing {

namespace {

// The argument is wrapped in single quotes, and each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

ToolRun runCommand(const std::string& command) {
  ToolRun r;
  // Appending " 2>&1" puts KLayout's error messages into output. When popen fails, exitCode stays
  // -1 and output stays empty.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = ::pclose(p);
  // A program ended by a signal also reports -1, the same as one that never started.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// a file of our own in the temporary folder, removed with the object
struct ScratchFile {
  // mkstemps replaces the six X characters and leaves the suffix in place. When it fails, path
  // stays empty, and each caller checks for that.
  explicit ScratchFile(const char* suffix) {
    std::string tmpl = std::string("/tmp/quill-klayout-XXXXXX") + suffix;
    const int fd = ::mkstemps(tmpl.data(), static_cast<int>(std::string(suffix).size()));
    if (fd >= 0) {
      ::close(fd);
      path = tmpl;
    }
  }
  ~ScratchFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  std::string path;
};

// For each rule line with at least four fields, the script finds the GDS layer with datatype 0 and
// runs a width and a space check at distance d, skipping any d below 1. CHECKS DONE is printed
// only after every line has been handled.
const char* kWidthSpaceScript = R"RUBY(
# width and space checks; $gds, $rules ("layer name width space" lines), $metric
ly = RBA::Layout.new
ly.read($gds)
top = ly.top_cell
metric = $metric == "euclidean" ? RBA::Region::Euclidian : RBA::Region::Projection
File.readlines($rules).each do |line|
  f = line.split
  next if f.size < 4 || top.nil?
  ln, name, w, s = f[0].to_i, f[1], f[2].to_i, f[3].to_i
  li = ly.layer_indexes.find { |i| ly.get_info(i).layer == ln && ly.get_info(i).datatype == 0 }
  next if li.nil?
  r = RBA::Region.new(top.begin_shapes_rec(li))
  [["width", w], ["space", s]].each do |kind, d|
    next if d < 1
    pairs = kind == "width" ? r.width_check(d, false, metric) : r.space_check(d, false, metric)
    pairs.each do |ep|
      b = ep.bbox
      puts "VIOLATION #{kind} #{ln} #{name} #{d} #{b.left} #{b.bottom} #{b.right} #{b.top}"
    end
  end
end
puts "CHECKS DONE"
)RUBY";

}  // namespace

bool klayoutAvailable() {
  // The static is initialised on the first call only. command -v exits with 0 when klayout is
  // found on the PATH.
  static const bool found = runCommand("command -v klayout").exitCode == 0;
  return found;
}

std::string klayoutMissing() {
  return "KLayout is not installed (no klayout on the PATH), so this independent check cannot run here; "
         "scripts/install-deps.sh installs it and CI always runs it";
}

ToolRun runKLayout(const std::string& scriptPath, const ScriptVars& vars) {
  std::string cmd = "klayout -b -r " + quoted(scriptPath);
  for (const auto& [name, value] : vars) cmd += " -rd " + quoted(name + "=" + value);
  return runCommand(cmd);
}

ToolRun runKLayoutSource(const std::string& rubySource, const ScriptVars& vars) {
  ScratchFile script(".rb");
  // Without a scratch file the result is the default ToolRun, with exitCode -1.
  if (script.path.empty()) return {};
  {
    std::ofstream f(script.path, std::ios::binary);
    f << rubySource;
  }
  return runKLayout(script.path, vars);
}

std::vector<LayerRule> widthSpaceRules(const LayerTable& layers) {
  std::vector<LayerRule> out;
  for (int l = kNwell; l <= kMetal6; ++l) {
    const LayerRecord& r = layers[l];
    // A rule below 1 becomes 0, and a layer whose two rules are both 0 is left out, so a via with
    // 0 and 0 gives no entry.
    LayerRule rule{l, r.name, r.widthRule >= 1 ? r.widthRule : 0, r.spacingRule >= 1 ? r.spacingRule : 0};
    if (rule.width > 0 || rule.space > 0) out.push_back(rule);
  }
  return out;
}

std::string KLayoutViolation::text() const {
  std::ostringstream s;
  s << layerName << " " << check << " below " << rule << " at (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2
    << ")";
  return s.str();
}

std::string KLayoutDrc::summary(std::size_t most) const {
  std::string s;
  for (std::size_t i = 0; i < violations.size() && i < most; ++i) s += violations[i].text() + "\n";
  // With 13 violations and most at 10, the result is ten lines followed by "... 3 more".
  if (violations.size() > most) s += "... " + std::to_string(violations.size() - most) + " more\n";
  return s;
}

KLayoutDrc klayoutWidthSpace(const std::string& gdsPath, const std::vector<LayerRule>& rules, Metric metric) {
  KLayoutDrc result;
  ScratchFile ruleFile(".txt");
  // Without a rule file, ran stays false and the violation list stays empty.
  if (ruleFile.path.empty()) return result;
  {
    std::ofstream f(ruleFile.path);
    for (const LayerRule& r : rules) f << r.layer << ' ' << r.name << ' ' << r.width << ' ' << r.space << '\n';
  }
  const ToolRun run = runKLayoutSource(kWidthSpaceScript, {{"gds", gdsPath},
                                                           {"rules", ruleFile.path},
                                                           {"metric", metric == Metric::Euclidean ? "euclidean"
                                                                                                  : "projection"}});
  result.output = run.output;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    std::string tag;
    f >> tag;
    // ran becomes true only when the closing marker was printed and KLayout exited with 0. A
    // script that stops early leaves it false.
    if (tag == "CHECKS") result.ran = run.exitCode == 0;
    if (tag != "VIOLATION") continue;
    KLayoutViolation v;
    // The fields are read in the order the script prints them: kind, layer, name, distance, then
    // left, bottom, right and top.
    f >> v.check >> v.layer >> v.layerName >> v.rule >> v.x1 >> v.y1 >> v.x2 >> v.y2;
    result.violations.push_back(v);
  }
  return result;
}

namespace {
// per layer name, KLayout's merged area of the file, of our list and of
// their XOR; and the flattened texts
const char* kCompareScript = R"(
ly = RBA::Layout.new
ly.read($cif)
f = 0.001 / ly.dbu
want = {}
texts = []
File.readlines($boxes).each do |l|
  w = l.split
  next if w.empty?
  if w[0] == "text"
    texts << "#{w[1]} #{w[2]} #{w[3]}"
  else
    (want[w[0]] ||= RBA::Region.new).insert(RBA::Box.new((w[1].to_i * f).round, (w[2].to_i * f).round, (w[3].to_i * f).round, (w[4].to_i * f).round))
  end
end
got = {}
seen = []
ly.layer_indexes.each do |li|
  name = ly.get_info(li).name
  name = ly.get_info(li).to_s if name.nil? || name.empty?
  r = (got[name] ||= RBA::Region.new)
  ly.top_cells.each do |top|
    r.insert(RBA::Region.new(top.begin_shapes_rec(li)))
    it = top.begin_shapes_rec(li)
    while !it.at_end?
      s = it.shape
      if s.is_text?
        t = s.text.transformed(it.trans)
        seen << "#{t.string} #{(t.x / f).round} #{(t.y / f).round}"
      end
      it.next
    end
  end
end
(got.keys + want.keys).uniq.sort.each do |n|
  a = (got[n] || RBA::Region.new).merged
  b = (want[n] || RBA::Region.new).merged
  puts "layer #{n} cif #{a.area} list #{b.area} xor #{(a ^ b).area}"
end
seen.uniq.sort.each { |t| puts "text #{t}" }
)";
}  // namespace

// The text after the last space is the XOR area and must be exactly "0". An empty map gives false.
bool KLayoutLayers::allZero() const {
  for (const auto& [n, v] : layers)
    if (v.substr(v.rfind(' ') + 1) != "0") return false;
  return !layers.empty();
}

KLayoutLayers klayoutCompareLayers(const std::string& dir, const std::string& file, const NamedRects& boxes,
                                   const std::set<std::string>& texts) {
  {
    // The script and the list are closed at the end of this block, before KLayout reads them.
    std::ofstream(dir + "/cmp.rb") << kCompareScript;
    std::ofstream list(dir + "/list.txt");
    for (const auto& [name, v] : boxes)
      for (const auto& r : v) list << name << ' ' << r[0] << ' ' << r[1] << ' ' << r[2] << ' ' << r[3] << '\n';
    for (const auto& t : texts) list << "text " << t << '\n';
  }
  KLayoutLayers c;
  c.raw = runKLayout(dir + "/cmp.rb", {{"cif", file}, {"boxes", dir + "/list.txt"}}).output;
  std::istringstream in(c.raw);
  for (std::string line; std::getline(in, line);) {
    // A line such as "layer metal cif 10 list 10 xor 0" stores "cif 10 list 10 xor 0" under the
    // name "metal".
    if (line.rfind("layer ", 0) == 0) {
      const auto sp = line.find(' ', 6);
      c.layers[line.substr(6, sp - 6)] = line.substr(sp + 1);
    } else if (line.rfind("text ", 0) == 0) {
      // The "text " prefix is dropped, leaving "string x y".
      c.texts.insert(line.substr(5));
    }
  }
  return c;
}

}  // namespace quill::testing
