/*
 * Keeps a desktop entry in the user's autostart folder that launches the running program with
 * --background at login. forThisUser builds the file path from the user's configuration folder and
 * the image path read from /proc/self/exe. install quotes that path with desktopExecArgument and
 * writes the entry atomically, present looks for a regular file, and remove unlinks it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/login_start.h"
#include "platform/paths.h"

namespace host::platform {

std::string runningImagePath() {
  std::string buf(256, '\0');
  for (;;) {
    // readlink writes no terminator and truncates silently, so a result that fills the buffer may
    // be cut off and only a shorter one is taken as whole; a 300-byte path fills 256 bytes, then
    // fits in 512.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);  // maybe cut off: read again with room to spare
  }
}

// Example: /opt/x$y becomes "/opt/x\$y" in the first pass, and the second doubles that backslash;
// the launcher's string unescaping gives back one backslash, and its quoting rules then give
// /opt/x$y.
std::string desktopExecArgument(std::string_view arg) {
  // Always quoted: inside double quotes only these four need a backslash.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Then the layers the launcher undoes first: a lone "%" would start a field code, and the
  // string-value escapes turn "\\" back into "\" before the quoting is read.
  std::string out;
  for (char c : quoted) {
    switch (c) {
      case '%':
        out += "%%";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

LoginStart LoginStart::forThisUser() {
  const std::string config = userConfigDir();
  const std::string file =
      config.empty() ? std::string() : joinPath(joinPath(config, "autostart"), "corvane-vardel.desktop");
  return LoginStart(file, runningImagePath());
}

LoginStart::LoginStart(std::string location, std::string program)
    : location_(std::move(location)), program_(std::move(program)) {}

bool LoginStart::present() const {
  struct stat st {};
  return !location_.empty() && ::stat(location_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status LoginStart::install() const {
  if (location_.empty()) return makeError(ErrorCode::kUnavailable, "no configuration folder for this user");
  // Only an absolute path is written, so the entry does not depend on the directory the launcher
  // runs it from.
  if (program_.empty() || program_.front() != '/') {
    return makeError(ErrorCode::kUnavailable, "the program's own path is unknown");
  }
  // The folder is everything before the last slash; it is created owner-only before the entry is
  // written into it.
  const std::size_t slash = location_.rfind('/');
  const std::string folder = location_.substr(0, slash);
  if (!makeDirs(folder, 0700)) return makeError(ErrorCode::kUnavailable, "cannot create " + folder);
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Corvane Vardel\n"
      "Comment=Real-time protection in the background\n"
      "Exec=" +
      desktopExecArgument(program_) +
      " --background\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "X-GNOME-Autostart-enabled=true\n";
  if (!writeFileAtomic(location_, entry, 0644)) {
    return makeError(ErrorCode::kUnavailable, "cannot write " + location_);
  }
  return Ok{};
}

Status LoginStart::remove() const {
  if (location_.empty()) return Ok{};
  // An entry already gone (ENOENT) counts as removed, so remove can be repeated.
  if (::unlink(location_.c_str()) == 0 || errno == ENOENT) return Ok{};
  return makeError(ErrorCode::kUnavailable, "cannot remove " + location_ + ": " + std::strerror(errno));
}

std::string LoginStart::where() const { return location_; }

}  // namespace host::platform
