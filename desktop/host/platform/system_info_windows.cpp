#include "platform/system_info.h"

#include <windows.h>

#include <bit>

#include "platform/windows_text.h"

namespace host::platform {

std::string targetOs() { return "windows"; }

std::string targetArch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#else
  return "unknown";
#endif
}

std::string hostName() {
  DWORD n = 0;
  ::GetComputerNameExW(ComputerNameDnsHostname, nullptr, &n);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  if (!::GetComputerNameExW(ComputerNameDnsHostname, buf.data(), &n)) return {};
  buf.resize(n);
  return win::narrow(buf);
}

int logicalCpuCount() {
  // Counted once, like the count a process sees at its start: the audit reports a fixed fact.
  static const int count = [] {
    DWORD_PTR processMask = 0, systemMask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask) && processMask != 0) {
      return std::popcount(static_cast<unsigned long long>(processMask));
    }
    const DWORD n = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<int>(n) : 1;
  }();
  return count;
}

std::uint64_t currentProcessId() { return ::GetCurrentProcessId(); }

// netstat names the owner of each socket by process id, so no inode is ever needed here.
std::vector<std::uint64_t> ownSocketInodes() { return {}; }

}  // namespace host::platform
