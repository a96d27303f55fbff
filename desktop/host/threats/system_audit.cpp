/*
 * Gathers a read-only snapshot of the machine and turns it into a JSON reply. Each source has its
 * own text parser: the hosts file, XDG autostart entries, `reg query` output, netstat output and
 * the kernel's /proc/net/tcp tables. The parsers fill the report directly, or fill a
 * ConnectionSummary through recordConnection, which takeConnections then moves into the report.
 * auditLinuxSources and auditWindowsSources run these parsers over their platform's sources.
 * runSystemSecurityAudit sets Hostname before calling auditThisSystem, because hosts lines are
 * judged against it, and only afterwards marks the rows held by this process. toJson writes the
 * finished report with a fixed key order and with arrays even when they are empty.
 */
#include "threats/system_audit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <set>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace host::threats {
namespace {

// Status given to every startup item built here, both from Run keys and from autostart entries.
constexpr std::string_view kVerified = "VERIFIED";

// Splits on '\n' only and keeps any '\r', which the callers trim. The loop runs while start <=
// size, so text ending in a newline yields a final empty line and empty text yields one empty
// line: "a\nb\n" gives "a", "b", "". The last step sets start to size + 1, which ends the loop.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Fields separated by runs of white space.
std::vector<std::string_view> splitFields(std::string_view line) {
  // Runs of ASCII white space, leading and trailing ones included, produce no empty fields. A
  // blank or all-space line therefore gives an empty vector, and every field returned is
  // non-empty.
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && platform::isAsciiSpace(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !platform::isAsciiSpace(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Joins fields[from..] with single blanks, which collapses the original spacing; a from past the
// end gives an empty string. Since splitFields never yields empty fields, a non-empty out means a
// field is already written.
std::string joinFields(const std::vector<std::string_view>& fields, size_t from) {
  std::string out;
  for (size_t i = from; i < fields.size(); ++i) {
    if (!out.empty()) out.push_back(' ');
    out.append(fields[i]);
  }
  return out;
}

// States are matched by substring, so netstat's "LISTENING" and the kernel table's "LISTEN" both
// count as listening; ESTABLISHED is tested first. Counts grow on every matching row, while
// Connections stops at kMaxNetConnections and Listed at kMaxListedConnections. Rows in any other
// state, such as TIME_WAIT, are neither counted nor kept.
void recordConnection(NetConnection conn, ConnectionSummary& into) {
  const bool established = conn.State.find("ESTABLISHED") != std::string::npos;
  const bool listening = !established && conn.State.find("LISTEN") != std::string::npos;
  if (established) {
    ++into.EstablishedCount;
    // The copy into Connections has to happen before conn is moved into Listed below.
    if (into.Connections.size() < kMaxNetConnections) into.Connections.push_back(conn);
  } else if (listening) {
    ++into.ListeningCount;
  }
  if ((established || listening) && into.Listed.size() < kMaxListedConnections) into.Listed.push_back(std::move(conn));
}

// At most 19 digits, so n * 10 + digit stays below 10^19 and cannot wrap a 64-bit value. Signs,
// blanks and empty input give nullopt, which the callers turn into 0, meaning the owner is not
// known.
std::optional<std::uint64_t> parseDecimal(std::string_view s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// "127.0.0.1:80", "[::1]:80" -> the address part without brackets, and the port.
std::pair<std::string_view, std::string_view> splitEndpoint(std::string_view endpoint) {
  // rfind picks the last colon, so the colons of an IPv6 address stay in the address part:
  // "[::1]:80" gives "::1" and "80". Without any colon, the whole text is the address and the port
  // is empty.
  const size_t colon = endpoint.rfind(':');
  if (colon == std::string_view::npos) return {endpoint, {}};
  std::string_view address = endpoint.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  return {address, endpoint.substr(colon + 1)};
}

// A purely textual test: 127.x.x.x in dotted form, ::1 in its compressed and full spellings, and
// IPv4-mapped 127.x addresses in the lower-case form that formatIPv6 writes.
bool isLoopbackAddress(std::string_view address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.") ||
         address == "0:0:0:0:0:0:0:1";
}

// Returns -1 for anything that is not hex, and every caller treats that as a parse failure.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The kernel prints each 32-bit word of an address as a native integer in hex, so on a
// little-endian machine the bytes of every word come out reversed.
std::optional<std::vector<unsigned char>> addressBytes(std::string_view hex) {
  // Rejects empty input and lengths that are not whole 8-digit words. Worked case on
  // little-endian: "0100007F" reads as bytes 01 00 00 7F, which are reversed to 7F 00 00 01 and
  // printed as 127.0.0.1. Four words give the 16 bytes of an IPv6 address, each word reversed on
  // its own.
  if (hex.size() % 8 != 0 || hex.empty()) return std::nullopt;
  std::vector<unsigned char> bytes;
  for (size_t w = 0; w < hex.size(); w += 8) {
    std::array<unsigned char, 4> word{};
    for (size_t b = 0; b < 4; ++b) {
      const int hi = hexDigit(hex[w + 2 * b]), lo = hexDigit(hex[w + 2 * b + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      word[b] = static_cast<unsigned char>(hi * 16 + lo);
    }
    if constexpr (std::endian::native == std::endian::little) std::reverse(word.begin(), word.end());
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  return bytes;
}

std::string formatIPv4(const unsigned char* b) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

// Text form of RFC 5952: lower-case hex, the longest run of two or more zero groups (the first
// of equal runs) as "::", IPv4-mapped addresses with a dotted tail.
std::string formatIPv6(const std::vector<unsigned char>& b) {
  // Builds the eight 16-bit groups in network order from byte pairs; the caller has already
  // checked that there are 16 bytes.
  std::array<unsigned, 8> g{};
  for (size_t i = 0; i < 8; ++i) g[i] = static_cast<unsigned>(b[2 * i] << 8 | b[2 * i + 1]);
  if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xFFFF) {
    return "::ffff:" + formatIPv4(&b[12]);
  }
  // Finds the longest run of zero groups. The strict > keeps the first of equal runs, and a single
  // zero group is never compressed. bestStart stays -1 when no run of two exists, and the loop
  // below then writes all eight groups.
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > bestLen && j - i >= 2) bestStart = i, bestLen = j - i;
    i = j;
  }
  std::string out;
  char buf[8];
  for (int i = 0; i < 8; ++i) {
    // At the chosen run, "::" replaces the whole run and i jumps to its last group. Because out
    // then ends in ':', the check below adds no separator before the next group. Example: 2001 db8
    // 0 0 0 0 0 1 gives bestStart 2, bestLen 5 and "2001:db8::1"; all zeros give "::".
    if (i == bestStart) {
      out += "::";
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out.push_back(':');
    // buf holds at most four hex digits plus the terminator.
    std::snprintf(buf, sizeof buf, "%x", g[i]);
    out += buf;
  }
  return out;
}

// "0100007F:1F90" -> "127.0.0.1:8080"; IPv6 addresses in brackets.
std::optional<std::string> formatEndpoint(std::string_view field, bool ipv6) {
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto bytes = addressBytes(field.substr(0, colon));
  // The byte count must match the table kind, 4 for tcp and 16 for tcp6, so a row of the wrong
  // width is skipped rather than misprinted.
  if (!bytes || bytes->size() != (ipv6 ? 16u : 4u)) return std::nullopt;
  unsigned port = 0;
  const std::string_view portHex = field.substr(colon + 1);
  // At most four hex digits, so the port cannot exceed 65535.
  if (portHex.empty() || portHex.size() > 4) return std::nullopt;
  for (char c : portHex) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    port = port * 16 + static_cast<unsigned>(d);
  }
  const std::string address = ipv6 ? "[" + formatIPv6(*bytes) + "]" : formatIPv4(bytes->data());
  return address + ":" + std::to_string(port);
}

// The two hex digits are the kernel's TCP state number, used as an index: "01" is ESTABLISHED,
// "0A" (10) is LISTEN and "06" is TIME_WAIT. Zero, numbers past the table and malformed codes all
// give "UNKNOWN".
std::string tcpStateName(std::string_view code) {
  static constexpr std::array<std::string_view, 13> kNames = {
      "",      "ESTABLISHED", "SYN_SENT", "SYN_RECV", "FIN_WAIT1", "FIN_WAIT2",   "TIME_WAIT",
      "CLOSE", "CLOSE_WAIT",  "LAST_ACK", "LISTEN",   "CLOSING",   "NEW_SYN_RECV"};
  if (code.size() != 2 || hexDigit(code[0]) < 0 || hexDigit(code[1]) < 0) return "UNKNOWN";
  const int n = hexDigit(code[0]) * 16 + hexDigit(code[1]);
  return n > 0 && n < static_cast<int>(kNames.size()) ? std::string(kNames[n]) : "UNKNOWN";
}

}  // namespace

// Keys are written in alphabetical order, matching the field order of SystemAuditReport. Each list
// starts as Json::array(), so an empty vector encodes as [] rather than null. Rows in
// netConnections carry four keys and rows in connections add "own"; Inode and Pid are never
// written.
core::Json toJson(const SystemAuditReport& r) {
  core::Json startup = core::Json::array();
  for (const auto& s : r.StartupItems) {
    startup.push_back(core::Json{{"name", s.Name}, {"source", s.Source}, {"status", s.Status}, {"target", s.Target}});
  }
  core::Json sources = core::Json::array();
  for (const auto& s : r.StartupSources) {
    sources.push_back(core::Json{{"found", s.Found}, {"kind", s.Kind}, {"location", s.Location}});
  }
  core::Json conns = core::Json::array();
  for (const auto& c : r.NetConnections) {
    conns.push_back(core::Json{{"local", c.Local}, {"proto", c.Proto}, {"remote", c.Remote}, {"state", c.State}});
  }
  core::Json listed = core::Json::array();
  for (const auto& c : r.Connections) {
    listed.push_back(
        core::Json{{"local", c.Local}, {"own", c.Own}, {"proto", c.Proto}, {"remote", c.Remote}, {"state", c.State}});
  }
  core::Json hosts = core::Json::array();
  for (const auto& h : r.CustomHosts) hosts.push_back(h);
  core::Json customLines = core::Json::array();
  for (const auto& h : r.HostsCustomLines) customLines.push_back(h);
  // CustomHosts holds every active line and HostsCustomLines the subset that is not standard, so
  // the difference counts the standard lines: 3 active lines with 1 custom give 2. std::min keeps
  // the unsigned subtraction from wrapping when a report has more custom lines than active ones.
  const auto standardCount =
      static_cast<std::int64_t>(r.CustomHosts.size() - std::min(r.CustomHosts.size(), r.HostsCustomLines.size()));
  return core::Json{{"arch", r.Arch},
                    {"auditedAt", r.AuditedAt},
                    {"connections", std::move(listed)},
                    {"cpuCores", r.CpuCores},
                    {"customHosts", std::move(hosts)},
                    {"customHostsCount", static_cast<std::int64_t>(r.CustomHosts.size())},
                    {"dataDir", r.DataDir},
                    {"establishedCount", r.EstablishedCount},
                    {"homeDir", r.HomeDir},
                    {"hostname", r.Hostname},
                    {"hostsCustomLines", std::move(customLines)},
                    {"hostsPath", r.HostsPath},
                    {"hostsStandardCount", standardCount},
                    {"listeningCount", r.ListeningCount},
                    {"netConnections", std::move(conns)},
                    {"os", r.Os},
                    {"startupItems", std::move(startup)},
                    {"startupSources", std::move(sources)},
                    {"vaultDir", r.VaultDir}};
}

// Trimming removes the '\r' of CRLF files and any indentation before the '#' test. A '#' later in
// the line does not drop it.
std::vector<std::string> parseHostsFile(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : splitLines(text)) {
    line = platform::trimAsciiSpace(line);
    if (!line.empty() && line.front() != '#') out.emplace_back(line);
  }
  return out;
}

bool isStandardHostsLine(std::string_view line, std::string_view hostName) {
  // The inline comment is cut first so that words after '#' are not judged as host names: "::1
  // LOCALHOST # the loopback name" leaves "::1" and "LOCALHOST".
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  const auto fields = splitFields(line);
  // An address alone, or an empty line, is never standard.
  if (fields.size() < 2) return false;
  const std::string address = platform::asciiLower(fields[0]);
  const std::string host = platform::asciiLower(hostName);
  static const std::set<std::string, std::less<>> kLoopbackNames = {
      "localhost",  "localhost.localdomain",   "localhost4",    "localhost4.localdomain4",
      "localhost6", "localhost6.localdomain6", "ip6-localhost", "ip6-loopback"};
  static const std::set<std::string, std::less<>> kMulticastAddresses = {
      "fe00::0", "fe00::", "ff00::0", "ff00::", "ff02::1", "ff02::2", "ff02::3"};
  static const std::set<std::string, std::less<>> kMulticastNames = {"ip6-localnet", "ip6-mcastprefix", "ip6-allnodes",
                                                                     "ip6-allrouters", "ip6-allhosts"};
  const bool loopback = isLoopbackAddress(address);
  // Multicast addresses are compared as text, so only these exact spellings count.
  const bool multicast = kMulticastAddresses.contains(address);
  const bool broadcast = address == "255.255.255.255";
  // Every name on the line must fit the class of its address, and one name that does not makes the
  // whole line custom. With host "box", both "box" and "box.example.org" pass as the machine's own
  // name. An empty host name accepts no own name.
  for (size_t i = 1; i < fields.size(); ++i) {
    const std::string name = platform::asciiLower(fields[i]);
    const bool ownName = !host.empty() && (name == host || name.starts_with(host + "."));
    const bool ok = (loopback && (kLoopbackNames.contains(name) || ownName)) ||
                    (multicast && kMulticastNames.contains(name)) || (broadcast && name == "broadcasthost");
    if (!ok) return false;
  }
  return loopback || multicast || broadcast;
}

// Keeps the active lines that are not standard, in file order.
static std::vector<std::string> customHostsLines(const std::vector<std::string>& active, std::string_view hostName) {
  std::vector<std::string> out;
  for (const auto& line : active) {
    if (!isStandardHostsLine(line, hostName)) out.push_back(line);
  }
  return out;
}

// Trailing separators are stripped only while more than three characters remain, so a drive root
// like "C:\" survives. Exactly one backslash is then added when none ends the path. Both
// "C:\Windows\" and "C:\Windows" therefore give "C:\Windows\System32\drivers\etc\hosts".
std::string windowsHostsPath(std::string_view systemRoot) {
  std::string base = systemRoot.empty() ? std::string("C:\\Windows") : std::string(systemRoot);
  while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  if (base.back() != '\\' && base.back() != '/') base.push_back('\\');
  return base + "System32\\drivers\\etc\\hosts";
}

// Each value line reads name, type and data separated by white space. The "HKEY_" heading and
// blank lines are skipped. A value with no data, such as "(Default) REG_SZ", has only two fields
// and is skipped too. A name with a blank spills into the type slot: "Acme Updater REG_EXPAND_SZ
// x" gives name "Acme" and data "REG_EXPAND_SZ x". Source is the key as queried, not the heading.
std::vector<StartupItem> parseRegQueryOutput(std::string_view output, const std::string& key) {
  std::vector<StartupItem> items;
  for (std::string_view line : splitLines(output)) {
    line = platform::trimAsciiSpace(line);
    if (line.empty() || line.starts_with("HKEY_")) continue;
    const auto fields = splitFields(line);
    if (fields.size() < 3) continue;
    items.push_back(StartupItem{std::string(fields[0]), key, std::string(kVerified), joinFields(fields, 2)});
  }
  return items;
}

void addNetstatOutput(std::string_view output, ConnectionSummary& into) {
  for (std::string_view line : splitLines(output)) {
    line = platform::trimAsciiSpace(line);
    // Upper-casing the first three characters accepts "TCP", "TCPv6" and "tcp"; UDP rows and
    // heading lines are skipped.
    if (!platform::asciiUpper(line.substr(0, 3)).starts_with("TCP")) continue;
    const auto fields = splitFields(line);
    if (fields.size() < 4) continue;
    // The aggregate follows NetConnection's member order (Local, Proto, Remote, State), not
    // netstat's column order, hence fields 1, 0, 2, 3. The state is upper-cased so that
    // recordConnection's English substrings match; a localised state matches neither and counts
    // nowhere.
    NetConnection conn{std::string(fields[1]), std::string(fields[0]), std::string(fields[2]),
                       platform::asciiUpper(fields[3])};
    // With -o the fifth field is the owning process id; a missing or non-numeric one leaves Pid at
    // 0.
    if (fields.size() >= 5) conn.Pid = parseDecimal(fields[4]).value_or(0);
    recordConnection(std::move(conn), into);
  }
}

void addProcNetTcp(std::string_view table, bool ipv6, ConnectionSummary& into) {
  // The first line of every table is the column heading and is skipped without being inspected.
  bool heading = true;
  for (std::string_view line : splitLines(table)) {
    if (heading) {  // "  sl  local_address rem_address   st ..."
      heading = false;
      continue;
    }
    // The fields are the slot ("0:"), the local and remote endpoints, the hex state, then
    // counters. Rows with fewer than four fields or with unreadable endpoints are skipped.
    const auto fields = splitFields(line);
    if (fields.size() < 4) continue;
    auto local = formatEndpoint(fields[1], ipv6);
    auto remote = formatEndpoint(fields[2], ipv6);
    if (!local || !remote) continue;
    // Proto is "TCP" for both tables; the bracketed address is what sets IPv6 rows apart.
    NetConnection conn{*local, "TCP", *remote, tcpStateName(fields[3])};
    // The tenth field is the socket inode, which markOwnConnections matches against this process's
    // sockets.
    if (fields.size() >= 10) conn.Inode = parseDecimal(fields[9]).value_or(0);
    recordConnection(std::move(conn), into);
  }
}

void markOwnConnections(std::vector<NetConnection>& rows, const std::vector<std::uint64_t>& ownInodes,
                        std::uint64_t ownPid, const std::vector<std::uint16_t>& ownPorts) {
  // First pass: a row is ours when its inode or its process id matches, and 0 in either means
  // unknown and never matches. Each own listening row adds its port to the set next to ownPorts.
  // The ports are kept as decimal text so they compare directly with the text split from
  // endpoints.
  const std::set<std::uint64_t> inodes(ownInodes.begin(), ownInodes.end());
  std::set<std::string, std::less<>> ports;
  for (std::uint16_t p : ownPorts) ports.insert(std::to_string(p));
  for (auto& c : rows) {
    c.Own = (c.Inode != 0 && inodes.contains(c.Inode)) || (c.Pid != 0 && c.Pid == ownPid);
    if (c.Own && c.State.find("LISTEN") != std::string::npos) ports.emplace(splitEndpoint(c.Local).second);
  }
  // The second pass needs the finished port set, since an own listener may come after the rows it
  // serves. A row is ours when its local end is on loopback at an own port. It is also ours when
  // both ends are on loopback and the far end is an own port, as for a client held by another
  // process. Rows on non-loopback addresses are never marked by port alone.
  for (auto& c : rows) {
    if (c.Own) continue;
    const auto [localAddress, localPort] = splitEndpoint(c.Local);
    const auto [remoteAddress, remotePort] = splitEndpoint(c.Remote);
    const bool localEnd = isLoopbackAddress(localAddress) && ports.contains(localPort);
    const bool pageEnd =
        isLoopbackAddress(localAddress) && isLoopbackAddress(remoteAddress) && ports.contains(remotePort);
    c.Own = localEnd || pageEnd;
  }
}

namespace {

// Moves both lists out, so conns is left without rows.
void takeConnections(ConnectionSummary&& conns, SystemAuditReport& report) {
  report.EstablishedCount = conns.EstablishedCount;
  report.ListeningCount = conns.ListeningCount;
  report.NetConnections = std::move(conns.Connections);
  report.Connections = std::move(conns.Listed);
}

}  // namespace

std::optional<StartupItem> parseAutostartEntry(std::string_view text, std::string_view fileName,
                                               const std::string& folder) {
  std::string name, exec;
  bool inMainGroup = false, hidden = false;
  // Only keys inside the [Desktop Entry] group count. Any other group heading, such as [Desktop
  // Action New], switches them off until that heading returns. A key given twice keeps its last
  // value, and localised keys like "Name[de]" match nothing.
  for (std::string_view line : splitLines(text)) {
    line = platform::trimAsciiSpace(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = platform::trimAsciiSpace(line.substr(0, eq));
    const std::string_view value = platform::trimAsciiSpace(line.substr(eq + 1));
    if (key == "Name") {
      name = value;
    } else if (key == "Exec") {
      // Runs of white space in Exec collapse to single blanks.
      exec = joinFields(splitFields(value), 0);
    } else if (key == "Hidden") {
      // Only the exact value "true" hides the entry.
      hidden = value == "true";
    }
  }
  if (hidden) return std::nullopt;
  // Without a Name, the item is named after its file less the ".desktop" suffix, so
  // "zeta-agent.desktop" gives "zeta-agent". An item is returned even with no Exec, with an empty
  // Target.
  if (name.empty()) {
    name = fileName;
    if (name.ends_with(".desktop")) name.resize(name.size() - 8);
  }
  return StartupItem{name, folder, std::string(kVerified), exec};
}

// With neither XDG_CONFIG_HOME nor a home directory, the per-user folder is left out and only
// /etc/xdg/autostart is searched. The hosts path and TCP tables keep the struct's defaults.
LinuxAuditSources defaultLinuxAuditSources() {
  LinuxAuditSources s;
  std::string config = platform::getEnv("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = platform::homeDir();
    if (!home.empty()) config = platform::joinPath(home, ".config");
  }
  if (!config.empty()) s.autostartDirs.push_back(platform::joinPath(config, "autostart"));
  s.autostartDirs.push_back("/etc/xdg/autostart");
  return s;
}

void auditLinuxSources(const LinuxAuditSources& sources, SystemAuditReport& report) {
  for (const std::string& folder : sources.autostartDirs) {
    auto entries = platform::listDirectory(folder);
    // Every folder gets a StartupSource, so a missing one still shows, with Found false.
    report.StartupSources.push_back(StartupSource{"xdgAutostart", folder, entries.has_value()});
    if (!entries) continue;
    // The listing comes in no particular order; by name, the report is the same on every run.
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : *entries) {
      // Only regular files ending in ".desktop" are read; unreadable files are skipped and leave
      // no trace in the report.
      if (!e.isRegularFile || !e.name.ends_with(".desktop")) continue;
      auto text = platform::readFile(e.path);
      if (!text) continue;
      if (auto item = parseAutostartEntry(*text, e.name, folder)) report.StartupItems.push_back(std::move(*item));
    }
  }

  // The path is set before reading, so a missing hosts file is still named; CustomHosts then stays
  // empty.
  report.HostsPath = sources.hostsPath;
  if (auto hosts = platform::readFile(sources.hostsPath)) report.CustomHosts = parseHostsFile(*hosts);
  // Judged against report.Hostname, which the caller must set first.
  report.HostsCustomLines = customHostsLines(report.CustomHosts, report.Hostname);

  ConnectionSummary conns;
  // Both tables feed one summary, so the caps span them and IPv4 rows take the first places.
  if (auto t = platform::readFile(sources.tcpTable)) addProcNetTcp(*t, false, conns);
  if (auto t = platform::readFile(sources.tcp6Table)) addProcNetTcp(*t, true, conns);
  takeConnections(std::move(conns), report);
}

void auditWindowsSources(const CommandRunner& run, std::string_view systemRoot, SystemAuditReport& report) {
  // HKCU is queried before HKLM. Each key records a StartupSource, and a failed query gives Found
  // false and no items.
  for (const char* key : {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                          "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"}) {
    auto out = run("reg", {"query", key});
    report.StartupSources.push_back(StartupSource{"runKey", key, out.has_value()});
    if (out) {
      for (auto& item : parseRegQueryOutput(*out, key)) report.StartupItems.push_back(std::move(item));
    }
  }

  // As on Linux, the path is kept even when the file cannot be read.
  report.HostsPath = windowsHostsPath(systemRoot);
  if (auto hosts = platform::readFile(report.HostsPath)) report.CustomHosts = parseHostsFile(*hosts);
  report.HostsCustomLines = customHostsLines(report.CustomHosts, report.Hostname);

  // The owner column tells our own sockets apart; a netstat without it (refusing -o, or
  // printing its usage instead of a table) still gives the rows, just unattributed.
  ConnectionSummary conns;
  if (auto out = run("netstat", {"-ano"})) addNetstatOutput(*out, conns);
  // When -ano yields no established or listening row, whether the run failed or its output had no
  // usable table, one retry with -an runs on a fresh summary. On a machine with no such
  // connections, both commands simply run.
  if (conns.EstablishedCount == 0 && conns.ListeningCount == 0) {
    conns = ConnectionSummary{};
    if (auto out = run("netstat", {"-an"})) addNetstatOutput(*out, conns);
  }
  takeConnections(std::move(conns), report);
}

SystemAuditReport runSystemSecurityAudit(const std::string& dataDir, const std::string& vaultDir,
                                         const std::vector<std::uint16_t>& ownPorts) {
  SystemAuditReport r;
  // Hostname is read before auditThisSystem because the hosts lines are judged against
  // report.Hostname.
  r.Hostname = platform::hostName();
  r.HomeDir = platform::homeDir();
  auditThisSystem(r);
  // Only Connections, the listed rows, is marked. NetConnections keeps Own false, and toJson does
  // not write it for those rows.
  markOwnConnections(r.Connections, platform::ownSocketInodes(), platform::currentProcessId(), ownPorts);
  // The timestamp is taken after gathering, so it records when the audit finished.
  r.AuditedAt = platform::formatRFC3339(platform::nowUnixSeconds());
  r.Os = platform::targetOs();
  r.Arch = platform::targetArch();
  r.CpuCores = platform::logicalCpuCount();
  r.DataDir = dataDir;
  r.VaultDir = vaultDir;
  return r;
}

}  // namespace host::threats
