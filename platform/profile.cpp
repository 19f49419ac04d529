// The user profile as an INI file, rewritten whole through a temporary file and a rename.
#include "platform/profile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/os.h"

namespace plat::profile {

std::string path() {
  if (const char *p = std::getenv("MORIX_PROFILE"); p && *p) return p;
  if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/morix/win.ini";
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/morix/win.ini";
}

}  // namespace plat::profile

namespace {

std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The file's lines, none when it does not exist. False when it is there but cannot be read: a
// write must not then replace it with what little it knows.
bool read_lines(const std::string &file, std::vector<std::string> &lines) {
  lines.clear();
  const int fd = plat::os().open(file.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT;
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = plat::os().read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
  plat::os().close(fd);
  if (n < 0) return false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return true;
}

bool is_section(const std::string &line, std::string *name) {
  std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = trim(t.substr(1, close - 1));
  return true;
}

bool key_of(const std::string &line, std::string *key, std::string *value) {
  std::string t = trim(line);
  if (t.empty() || t[0] == ';') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = trim(t.substr(0, eq));
  if (value) *value = trim(t.substr(eq + 1));
  return true;
}

bool make_dirs(const std::string &dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (plat::os().stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_dirs(dir.substr(0, slash))) return false;
  return plat::os().mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes the new contents beside the file and renames it over, so the old file stays whole until
// the new one is complete and on disk.
bool replace_file(const std::string &file, const std::string &data) {
  size_t slash = file.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
  if (!make_dirs(dir)) return false;
  std::string tmp = file + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  plat::Os &sys = plat::os();
  int fd = sys.mkstemp(name.data());
  if (fd < 0) return false;
  struct stat st;
  if (sys.stat(file.c_str(), &st) == 0) sys.fchmod(fd, st.st_mode & 07777);
  bool ok = sys.write(fd, data.data(), data.size()) == ssize_t(data.size()) && sys.fsync(fd) == 0;
  ok = sys.close(fd) == 0 && ok;
  if (ok) ok = sys.rename(name.data(), file.c_str()) == 0;
  if (!ok) {
    sys.unlink(name.data());
    return false;
  }
  sys.fsync_directory(dir.c_str());
  return true;
}

}  // namespace

int16_t GetProfileString(const char *section, const char *key, const char *default_text,
                         char *buffer, int16_t limit) {
  if (!buffer || limit <= 0) return 0;
  std::string value = default_text ? default_text : "";
  bool in_section = false;
  std::string name, k, v;
  if (section && key) {
    std::vector<std::string> lines;
    read_lines(plat::profile::path(), lines);
    for (const std::string &line : lines) {
      if (is_section(line, &name)) {
        in_section = strcasecmp(name.c_str(), section) == 0;
        continue;
      }
      if (in_section && key_of(line, &k, &v) && strcasecmp(k.c_str(), key) == 0) {
        // The caller gets a C string: a zero byte in the file ends the value, and the count
        // returned is the length of what the caller can read.
        value = trim(v.substr(0, v.find('\0')));
        break;
      }
    }
  }
  size_t n = std::min<size_t>(value.size(), static_cast<size_t>(limit - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return static_cast<int16_t>(n);
}

int16_t GetProfileInt(const char *section, const char *key, int16_t default_value) {
  char buf[32];
  if (GetProfileString(section, key, "", buf, sizeof buf) == 0) return default_value;
  return static_cast<int16_t>(std::atoi(buf));
}

BOOL WriteProfileString(const char *section, const char *key, const char *text) {
  if (!section) return FALSE;
  std::string file = plat::profile::path();
  std::vector<std::string> lines;
  if (!read_lines(file, lines)) return FALSE;
  std::vector<std::string> out;
  bool in_section = false, found_section = false, done = false;
  std::string name, k;
  auto add_key = [&]() {
    if (!done && key && text) out.push_back(std::string(key) + "=" + text);
    done = true;
  };
  for (const std::string &line : lines) {
    if (is_section(line, &name)) {
      if (in_section) {
        // Keep a blank line between sections when a key is added at the end of ours.
        bool blank = !out.empty() && trim(out.back()).empty();
        if (blank) out.pop_back();
        add_key();
        if (blank) out.push_back("");
      }
      in_section = strcasecmp(name.c_str(), section) == 0;
      if (in_section) found_section = true;
      if (in_section && !key) continue;  // the whole section goes
      out.push_back(line);
      continue;
    }
    if (in_section) {
      if (!key) continue;
      if (key_of(line, &k, nullptr) && strcasecmp(k.c_str(), key) == 0) {
        if (!done && text) out.push_back(std::string(key) + "=" + text);
        done = true;
        continue;
      }
    }
    out.push_back(line);
  }
  if (in_section) add_key();
  if (!found_section && key && text) {
    if (!out.empty() && !trim(out.back()).empty()) out.push_back("");
    out.push_back(std::string("[") + section + "]");
    out.push_back(std::string(key) + "=" + text);
  }
  std::ostringstream data;
  for (const std::string &line : out) data << line << "\n";
  return replace_file(file, data.str()) ? TRUE : FALSE;
}
