#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host::platform {

std::string getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::string findOnPath(const std::string& name) {
  if (name.empty()) return {};
  auto executable = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) return executable(name) ? name : std::string();
  std::string path = getEnv("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = std::move(dir);
    candidate += '/';
    candidate += name;
    if (executable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

Status startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::string resolved = findOnPath(program);
  if (resolved.empty()) {
    return makeError(ErrorCode::kNotFound, "exec: \"" + program + "\": executable file not found in $PATH");
  }
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return makeError(ErrorCode::kInternal, std::strerror(errno));

  pid_t child = ::fork();
  if (child < 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return makeError(ErrorCode::kInternal, std::strerror(errno));
  }
  if (child == 0) {
    // Double fork: the grandchild is adopted by init, so we never leave a zombie behind.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      if (devnull > 2) ::close(devnull);
    }
    // Nothing of ours reaches the program: a socket or file opened by a library without
    // close-on-exec, or by another thread between its open and the flag, would otherwise live
    // on in it (a browser would keep our port). Only the exec report pipe stays, until exec.
    const unsigned report = static_cast<unsigned>(pipefd[1]);
    if (report > 3) (void)::close_range(3, report - 1, 0);
    (void)::close_range(report + 1, ~0U, 0);
    ::execv(resolved.c_str(), argv.data());
    int err = errno;
    (void)!::write(pipefd[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(pipefd[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int execErr = 0;
  ssize_t n;
  do {
    n = ::read(pipefd[0], &execErr, sizeof execErr);
  } while (n < 0 && errno == EINTR);
  ::close(pipefd[0]);
  if (n == static_cast<ssize_t>(sizeof execErr)) {
    return makeError(ErrorCode::kUnavailable, "exec: \"" + program + "\": " + std::strerror(execErr));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return makeError(ErrorCode::kInternal, "could not start \"" + program + "\"");
  }
  return Ok{};
}

}  // namespace host::platform
