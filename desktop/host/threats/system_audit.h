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

// Where the startup entries were looked for; the view names exactly these.
struct StartupSource {
  std::string Kind;  // "xdgAutostart" (a folder of .desktop entries) or "runKey" (a registry key)
  std::string Location;
  bool Found = false;  // the folder could be listed, the key could be queried
};

struct NetConnection {
  std::string Local;
  std::string Proto;
  std::string Remote;
  std::string State;
  // This process's own socket, or the page's end of a loopback connection to one of its ports.
  bool Own = false;
  // Who holds the socket, as the listing tells: the socket inode on Linux, the owning process
  // id on Windows; 0 when the listing does not say.
  std::uint64_t Inode = 0;
  std::uint64_t Pid = 0;
};

inline constexpr std::size_t kMaxNetConnections = 12;
// Bounds the reply on a busy server; far more rows than anyone reads through.
inline constexpr std::size_t kMaxListedConnections = 1000;

// Connections gathered from one or more listings: counts cover every line, Connections only the
// first kMaxNetConnections established ones in listing order, Listed every established and
// listening one in listing order up to kMaxListedConnections.
struct ConnectionSummary {
  std::int64_t EstablishedCount = 0;
  std::int64_t ListeningCount = 0;
  std::vector<NetConnection> Connections;
  std::vector<NetConnection> Listed;
};

// The read-only snapshot of the machine, fields in the reply's key order.
struct SystemAuditReport {
  std::string Arch;
  std::string AuditedAt;
  std::vector<NetConnection> Connections;  // every established and listening one, ours marked
  std::int64_t CpuCores = 0;
  std::vector<std::string> CustomHosts;
  std::string DataDir;
  std::int64_t EstablishedCount = 0;
  std::string HomeDir;
  std::string Hostname;
  std::vector<std::string> HostsCustomLines;  // the active lines a stock system does not have
  std::string HostsPath;
  std::int64_t ListeningCount = 0;
  std::vector<NetConnection> NetConnections;
  std::string Os;
  std::vector<StartupItem> StartupItems;
  std::vector<StartupSource> StartupSources;
  std::string VaultDir;
};

// The report's keys; customHostsCount is derived from CustomHosts, hostsStandardCount from
// CustomHosts and HostsCustomLines. Lists are never null.
core::Json toJson(const SystemAuditReport& r);

// Gathers the snapshot of this machine: the hosts file, the startup entries and the TCP
// connections, plus the machine facts and the two directories given. The connections of this
// process, and those to ownPorts on loopback, are marked as ours. Never fails: a source that
// cannot be read leaves its part empty. Takes no lock; any thread; may take as long as the
// sources do.
SystemAuditReport runSystemSecurityAudit(const std::string& dataDir, const std::string& vaultDir,
                                         const std::vector<std::uint16_t>& ownPorts = {});

// The pieces below are public so that each source can be tested on its own text.

// Active lines of a hosts file: trimmed, not empty, not starting with "#"; an inline comment
// after an entry stays part of it.
std::vector<std::string> parseHostsFile(std::string_view text);

// True for an active hosts line that ships with the system: loopback addresses carrying only
// the localhost names or this machine's own name (hostName, as Debian maps it to 127.0.1.1),
// the IPv6 multicast names on their fixed addresses, and "255.255.255.255 broadcasthost".
// Anything else, even "127.0.0.1 localhost" plus one more name, is custom.
bool isStandardHostsLine(std::string_view line, std::string_view hostName);

// Windows: "<SystemRoot>\System32\drivers\etc\hosts", with "C:\Windows" for an empty root.
std::string windowsHostsPath(std::string_view systemRoot);

// Windows: the output of `reg query <key>`. Heading lines ("HKEY_...") and lines of fewer
// than three fields are skipped; the value name is the first field, the data the third and
// later fields joined by single blanks.
std::vector<StartupItem> parseRegQueryOutput(std::string_view output, const std::string& key);

// Windows: the output of `netstat -an`, or of `netstat -ano` whose fifth field is the owning
// process id. Only TCP lines count; states are matched in English.
void addNetstatOutput(std::string_view output, ConnectionSummary& into);

// Linux: one /proc/net/tcp or /proc/net/tcp6 table. Addresses come out as "a.b.c.d:port" and
// "[v6]:port", states as upper-case names (ESTABLISHED, LISTEN, TIME_WAIT, ...).
void addProcNetTcp(std::string_view table, bool ipv6, ConnectionSummary& into);

// Marks Own on the rows held by this process (by socket inode or by process id), on the rows
// with a loopback end on one of ownPorts, and on the loopback rows whose far end is a port an
// own row listens on: the page's side of each connection to the host is in the listing too,
// held by the browser.
void markOwnConnections(std::vector<NetConnection>& rows, const std::vector<std::uint64_t>& ownInodes,
                        std::uint64_t ownPid, const std::vector<std::uint16_t>& ownPorts);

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
// Fills the hosts, startup and connection parts of the report from the Linux sources; the
// hosts lines are judged against report.Hostname, and no row is marked as ours yet.
void auditLinuxSources(const LinuxAuditSources& sources, SystemAuditReport& report);

// Runs a console program and gives its standard output; nullopt when it cannot be started or
// ends with a non-zero status.
using CommandRunner =
    std::function<std::optional<std::string>(const std::string& program, const std::vector<std::string>& args)>;
// Fills the hosts, startup and connection parts of the report from the Windows sources: the two
// Run keys through `reg query`, the hosts file under systemRoot, `netstat -ano` (or `-an` where
// the owner column is not offered). As on Linux, no row is marked as ours yet.
void auditWindowsSources(const CommandRunner& run, std::string_view systemRoot, SystemAuditReport& report);

// This system's sources, read into the report: the Windows tools and files, or the Linux
// files. One of two files defines it, chosen by the build.
void auditThisSystem(SystemAuditReport& report);

}  // namespace host::threats
