#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_codec.h"

namespace host::threats {

struct StartupItem {
  std::string Name;
  std::string Source;
  std::string Status;  // always "VERIFIED"
  std::string Target;
};

struct NetConnection {
  std::string Local;
  std::string Proto;
  std::string Remote;
  std::string State;
};

inline constexpr std::size_t kMaxNetConnections = 12;

// Connections gathered from one or more listings: counts cover every line, the list only the
// first kMaxNetConnections established ones in listing order.
struct ConnectionSummary {
  std::int64_t EstablishedCount = 0;
  std::int64_t ListeningCount = 0;
  std::vector<NetConnection> Connections;
};

// The read-only snapshot of the machine, fields in the reply's key order.
struct SystemAuditReport {
  std::string Arch;
  std::string AuditedAt;
  std::int64_t CpuCores = 0;
  std::vector<std::string> CustomHosts;
  std::string DataDir;
  std::int64_t EstablishedCount = 0;
  std::string HomeDir;
  std::string Hostname;
  std::string HostsPath;
  std::int64_t ListeningCount = 0;
  std::vector<NetConnection> NetConnections;
  std::string Os;
  std::vector<StartupItem> StartupItems;
  std::string VaultDir;
};

// The 15-key report; customHostsCount is derived from CustomHosts. Lists are never null.
core::Json toJson(const SystemAuditReport& r);

// Gathers the snapshot of this machine: the hosts file, the startup entries and the TCP
// connections, plus the machine facts and the two directories given. Never fails: a source
// that cannot be read leaves its part empty. Takes no lock; any thread; may take as long as
// the sources do.
SystemAuditReport runSystemSecurityAudit(const std::string& dataDir, const std::string& vaultDir);

// The pieces below are public so that each source can be tested on its own text.

// Active lines of a hosts file: trimmed, not empty, not starting with "#"; an inline comment
// after an entry stays part of it.
std::vector<std::string> parseHostsFile(std::string_view text);

// Windows: "<SystemRoot>\System32\drivers\etc\hosts", with "C:\Windows" for an empty root.
std::string windowsHostsPath(std::string_view systemRoot);

// Windows: the output of `reg query <key>`. Heading lines ("HKEY_...") and lines of fewer
// than three fields are skipped; the value name is the first field, the data the third and
// later fields joined by single blanks.
std::vector<StartupItem> parseRegQueryOutput(std::string_view output, const std::string& key);

// Windows: the output of `netstat -an`. Only TCP lines count; states are matched in English.
void addNetstatOutput(std::string_view output, ConnectionSummary& into);

// Linux: one /proc/net/tcp or /proc/net/tcp6 table. Addresses come out as "a.b.c.d:port" and
// "[v6]:port", states as upper-case names (ESTABLISHED, LISTEN, TIME_WAIT, ...).
void addProcNetTcp(std::string_view table, bool ipv6, ConnectionSummary& into);

// Linux: one XDG autostart entry; nullopt when the entry is marked Hidden=true.
std::optional<StartupItem> parseAutostartEntry(std::string_view text, std::string_view fileName,
                                               const std::string& folder);

// Where the Linux audit reads; tests point it at files of their own.
struct LinuxAuditSources {
  std::string hostsPath = "/etc/hosts";
  std::vector<std::string> autostartDirs;  // per-user folder first
  std::string tcpTable = "/proc/net/tcp";
  std::string tcp6Table = "/proc/net/tcp6";
};
// The autostart folders of this user: $XDG_CONFIG_HOME/autostart (else ~/.config/autostart),
// then /etc/xdg/autostart.
LinuxAuditSources defaultLinuxAuditSources();
// Fills the hosts, startup and connection parts of the report from the Linux sources.
void auditLinuxSources(const LinuxAuditSources& sources, SystemAuditReport& report);

// Runs a console program and gives its standard output; nullopt when it cannot be started or
// ends with a non-zero status.
using CommandRunner =
    std::function<std::optional<std::string>(const std::string& program, const std::vector<std::string>& args)>;
// Fills the hosts, startup and connection parts of the report from the Windows sources: the two
// Run keys through `reg query`, the hosts file under systemRoot, `netstat -an`.
void auditWindowsSources(const CommandRunner& run, std::string_view systemRoot, SystemAuditReport& report);

}  // namespace host::threats
