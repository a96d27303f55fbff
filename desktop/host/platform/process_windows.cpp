#include "platform/process.h"

#include <windows.h>

#include <memory>
#include <thread>

#include "platform/windows_text.h"

namespace host::platform {
namespace {

using win::narrow;
using win::widen;

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
};

bool isRegularFile(const std::wstring& path) {
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool hasRunnableExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".exe" || ext == ".com";
}

// Only real executables: a batch file would run through the command interpreter, which
// reads its arguments by rules of its own.
std::vector<std::string> spellings(const std::string& name) {
  if (hasRunnableExtension(name)) return {name};
  return {name + ".exe", name + ".com"};
}

Error notFound(const std::string& program) {
  return makeError(ErrorCode::kNotFound, "exec: \"" + program + "\": executable file not found in %PATH%");
}

void appendQuoted(std::wstring& out, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    out += arg;
    return;
  }
  out.push_back(L'"');
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');  // the slashes stay literal, the quote too
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote they must not escape it
  out.push_back(L'"');
}

struct Launch {
  std::wstring application;
  std::wstring commandLine;
};

Result<Launch> prepare(const std::string& program, const std::vector<std::string>& args) {
  const std::string resolved = findOnPath(program);
  if (resolved.empty()) return notFound(program);
  std::vector<std::wstring> wargs;
  wargs.reserve(args.size());
  for (const auto& a : args) wargs.push_back(widen(a));
  // The program's own name opens the command line, as the C runtime expects argv[0].
  return Launch{widen(resolved), buildCommandLine(widen(program), wargs)};
}

Error startError(const std::string& program, DWORD err) {
  return makeError(ErrorCode::kUnavailable, "exec: \"" + program + "\": " + win::errorText(err));
}

}  // namespace

std::string getEnv(const std::string& name) {
  const std::wstring wname = widen(name);
  const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  if (got == 0 || got >= n) return {};
  buf.resize(got);
  return narrow(buf);
}

std::wstring buildCommandLine(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line;
  // argv[0] ends at the next quote, without escapes: it only needs quotes around blanks.
  if (program.find_first_of(L" \t") != std::wstring::npos) {
    line = L"\"" + program + L"\"";
  } else {
    line = program;
  }
  for (const auto& a : args) {
    line.push_back(L' ');
    appendQuoted(line, a);
  }
  return line;
}

std::string findOnPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find_first_of("\\/:") != std::string::npos) {
    for (const auto& candidate : spellings(name)) {
      if (isRegularFile(widen(candidate))) return candidate;
    }
    return isRegularFile(widen(name)) && hasRunnableExtension(name) ? name : std::string();
  }
  // PATH only: the current folder is never searched, so a planted reg.exe there is not run.
  const std::string path = getEnv("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    if (dir.back() != '\\' && dir.back() != '/') dir.push_back('\\');
    for (const auto& spelling : spellings(name)) {
      const std::string candidate = dir + spelling;
      if (isRegularFile(widen(candidate))) return candidate;
    }
  }
  return {};
}

Status startDetached(const std::string& program, const std::vector<std::string>& args) {
  auto launch = prepare(program, args);
  if (!launch.ok()) return launch.error();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // No handles inherited and no console: the program runs on its own and is never waited for.
  if (!::CreateProcessW(launch.value().application.c_str(), launch.value().commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
    return startError(program, ::GetLastError());
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return Ok{};
}

Result<std::string> runCaptured(const std::string& program, const std::vector<std::string>& args, long timeoutMs) {
  auto launch = prepare(program, args);
  if (!launch.ok()) return launch.error();

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readRaw = nullptr, writeRaw = nullptr;
  if (!::CreatePipe(&readRaw, &writeRaw, &inheritable, 0)) return startError(program, ::GetLastError());
  Handle readEnd(readRaw), writeEnd(writeRaw);
  ::SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);
  Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, 0, nullptr));

  // Exactly these two handles reach the child, even while other threads start programs of
  // their own: a stray copy of a write end would keep another reader waiting forever.
  HANDLE inherited[2] = {writeEnd.h, nul.h};
  const DWORD inheritedCount = nul.h ? 2 : 1;
  SIZE_T attrSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::unique_ptr<unsigned char[]> attrBuf(new unsigned char[attrSize ? attrSize : 1]);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.get());
  bool haveList = attrSize && ::InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize);
  if (haveList && !::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                               inheritedCount * sizeof(HANDLE), nullptr, nullptr)) {
    ::DeleteProcThreadAttributeList(attrs);
    haveList = false;
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = haveList ? sizeof si : sizeof si.StartupInfo;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = writeEnd.h;
  si.StartupInfo.hStdError = nul.h;
  si.lpAttributeList = haveList ? attrs : nullptr;

  // The job holds the tool and whatever it starts, so they can all be ended at once.
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.h) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  PROCESS_INFORMATION pi{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const BOOL started = ::CreateProcessW(launch.value().application.c_str(), launch.value().commandLine.data(), nullptr,
                                        nullptr, TRUE, flags, nullptr, nullptr, &si.StartupInfo, &pi);
  const DWORD startErr = ::GetLastError();
  if (haveList) ::DeleteProcThreadAttributeList(attrs);
  if (!started) return startError(program, startErr);
  Handle process(pi.hProcess), thread(pi.hThread);
  if (job.h) ::AssignProcessToJobObject(job.h, process.h);  // a refusal leaves the tool unjobbed, still bounded below
  ::ResumeThread(thread.h);
  // Only the child holds the write end now: the reader sees the end of the output when it ends.
  writeEnd.reset();
  nul.reset();

  std::string output;
  std::thread reader([&output, pipe = readEnd.h] {
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) output.append(buf, got);
  });

  const DWORD wait = ::WaitForSingleObject(process.h, timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : INFINITE);
  const bool timedOut = wait != WAIT_OBJECT_0;
  if (timedOut) ::TerminateProcess(process.h, 1);
  // Whatever the tool left running goes with it, so no leftover holds the pipe open.
  if (job.h) ::TerminateJobObject(job.h, 1);
  reader.join();

  if (timedOut) {
    return makeError(ErrorCode::kUnavailable,
                     "exec: \"" + program + "\": timed out after " + std::to_string(timeoutMs) + " ms");
  }
  DWORD code = 1;
  ::GetExitCodeProcess(process.h, &code);
  if (code != 0)
    return makeError(ErrorCode::kUnavailable, "exec: \"" + program + "\": exit status " + std::to_string(code));
  // reg and netstat write to a pipe in the console's code page, the OEM one for a new console:
  // read as UTF-8, a Run entry named "Zoë" would come out garbled.
  return win::fromCodePage(output, CP_OEMCP);
}

}  // namespace host::platform
