/*
 * Checks each source parser on fixed text, then the Linux and Windows audits end to end.
 * auditLinuxSources runs on files written to a temporary directory, and auditWindowsSources runs
 * through a scripted CommandRunner that records its calls. A fixed report checks the JSON key
 * order and the empty arrays. The last two tests run runSystemSecurityAudit on the real machine.
 * One of them holds a Boost.Asio loopback listener and a connection to it, so the listing must
 * show both ends and the listener, and mark them as own.
 */
#include "threats/system_audit.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace host::threats {
namespace {

using host::testing::TempDir;

// Cases cover comment-only text with CRLF and blank lines, inline comments and inner spacing that
// must be kept, and empty text. For empty text, splitLines yields one empty line and trimming then
// drops it.
TEST(SystemAudit, HostsFileKeepsActiveLinesWhole) {
  const struct {
    std::string text;
    std::vector<std::string> want;
  } kCases[] = {
      {"# only comments\n\n   # indented comment\r\n\t\n", {}},
      {"127.0.0.1 localhost\r\n# c\n  10.0.0.5   intranet.example   # office\n::1 ip6-localhost",
       {"127.0.0.1 localhost", "10.0.0.5   intranet.example   # office", "::1 ip6-localhost"}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseHostsFile(c.text), c.want);
  }
}

// The host name "box" is passed throughout, so "box.example.org" passes through the host-plus-dot
// prefix. The failing cases each show one rule: an extra name, a loopback name off loopback, a
// loopback name on a multicast address, and an address with no name.
TEST(SystemAudit, HostsLinesThatShipWithTheSystemAreNotCustom) {
  const struct {
    const char* line;
    bool standard;
  } kCases[] = {
      {"127.0.0.1 localhost", true},
      {"127.0.0.1\tlocalhost localhost.localdomain localhost4 localhost4.localdomain4", true},
      {"::1 localhost ip6-localhost ip6-loopback", true},
      {"::1   LOCALHOST   # the loopback name", true},
      {"127.0.1.1 box.example.org box", true},  // this machine's own name, as Debian writes it
      {"fe00::0 ip6-localnet", true},
      {"ff02::2 ip6-allrouters", true},
      {"255.255.255.255 broadcasthost", true},
      {"127.0.1.1 other-box", false},               // a name that is not this machine's
      {"127.0.0.1 localhost bank.example", false},  // one extra name redirects a real site
      {"10.0.0.5 localhost", false},                // localhost sent off the machine
      {"0.0.0.0 ads.example", false},               // a blocking entry is still the user's own
      {"10.0.0.5   intranet.example   # office", false},
      {"ff02::1 localhost", false},
      {"127.0.0.1", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(isStandardHostsLine(c.line, "box"), c.standard);
  }
  // Without a known host name, no other name passes as the machine's own.
  EXPECT_FALSE(isStandardHostsLine("127.0.1.1 box", ""));
}

// The third case checks that a trailing backslash is not doubled.
TEST(SystemAudit, WindowsHostsPathFallsBackToDefaultRoot) {
  EXPECT_EQ(windowsHostsPath(""), "C:\\Windows\\System32\\drivers\\etc\\hosts");
  EXPECT_EQ(windowsHostsPath("D:\\WINNT"), "D:\\WINNT\\System32\\drivers\\etc\\hosts");
  EXPECT_EQ(windowsHostsPath("C:\\Windows\\"), "C:\\Windows\\System32\\drivers\\etc\\hosts");
}

// Passed as the key; every item's Source echoes it, not the HKEY_CURRENT_USER heading in the
// output.
const char kRunKey[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(SystemAudit, RegQueryOutputBecomesStartupItems) {
  const std::string output =
      "\r\n"
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
      "    OneDrive    REG_SZ    \"C:\\Users\\u\\AppData\\Local\\OneDrive.exe\" /background\r\n"
      "    Acme Updater    REG_EXPAND_SZ    %ProgramFiles%\\Acme\\upd.exe    --quiet     --tray\r\n"
      "    (Default)    REG_SZ\r\n"
      "\r\n";
  // Blank lines and the heading are skipped, and "(Default) REG_SZ" has no data field, so two
  // items remain. The quoted path keeps its quotes.
  const auto items = parseRegQueryOutput(output, kRunKey);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Name, "OneDrive");
  EXPECT_EQ(items[0].Target, "\"C:\\Users\\u\\AppData\\Local\\OneDrive.exe\" /background");
  EXPECT_EQ(items[0].Source, kRunKey);
  EXPECT_EQ(items[0].Status, "VERIFIED");
  // A name with a blank keeps only its first word; the rest and the type open the data.
  EXPECT_EQ(items[1].Name, "Acme");
  // The fields run Acme, Updater, REG_EXPAND_SZ and so on. "Updater" sits in the type slot and is
  // dropped, so the data starts at the real type.
  EXPECT_EQ(items[1].Target, "REG_EXPAND_SZ %ProgramFiles%\\Acme\\upd.exe --quiet --tray");
}

// The fixed rows are two TCP listeners, one TIME_WAIT row that counts nowhere, and two UDP rows,
// one labelled ESTABLISHED to show that UDP never counts. Then come n TCP rows in the given state
// on local ports 51000 upward, and one TCPv6 row in that state. With "ESTABLISHED", the
// established count is therefore n + 1.
std::string netstatWithEstablished(int n, const std::string& state) {
  std::string out =
      "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        State\r\n"
      "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING\r\n"
      "  TCP    [::]:445               [::]:0                 LISTENING\r\n"
      "  TCP    10.0.0.2:50000         10.0.0.9:80            TIME_WAIT\r\n"
      "  UDP    0.0.0.0:500            *:*                    \r\n"
      "  UDP    [::]:500               *:*                    ESTABLISHED\r\n";
  for (int i = 0; i < n; ++i) {
    out += "  TCP    10.0.0.2:" + std::to_string(51000 + i) + "    93.184.216.34:443      " + state + "\r\n";
  }
  out += "  TCPv6  [fe80::1]:5000     [fe80::2]:6000   " + state + "\r\n";
  return out;
}

TEST(SystemAudit, NetstatOutputCountsAndKeepsFirstTwelve) {
  ConnectionSummary s;
  addNetstatOutput(netstatWithEstablished(20, "ESTABLISHED"), s);
  // The 20 TCP rows plus the TCPv6 row make 21, and the two LISTENING rows make 2.
  EXPECT_EQ(s.EstablishedCount, 21);
  EXPECT_EQ(s.ListeningCount, 2);
  // Connections keeps the first twelve in listing order, ports 51000 to 51011.
  ASSERT_EQ(s.Connections.size(), 12u);
  EXPECT_EQ(s.Connections[0].Proto, "TCP");
  EXPECT_EQ(s.Connections[0].Local, "10.0.0.2:51000");
  EXPECT_EQ(s.Connections[0].Remote, "93.184.216.34:443");
  EXPECT_EQ(s.Connections[0].State, "ESTABLISHED");
  EXPECT_EQ(s.Connections[11].Local, "10.0.0.2:51011");
  // Every established and listening row is listed, nothing in between states.
  ASSERT_EQ(s.Listed.size(), 23u);
  // Listed holds the 2 listeners plus 21 established rows. The TIME_WAIT row is left out, and the
  // TCPv6 row comes last at index 22.
  EXPECT_EQ(s.Listed[0].Local, "0.0.0.0:135");
  EXPECT_EQ(s.Listed[0].State, "LISTENING");
  EXPECT_EQ(s.Listed[22].Local, "[fe80::1]:5000");

  // With -o the fifth field names the owning process.
  ConnectionSummary owned;
  // Both rows read 4321 from the fifth column.
  addNetstatOutput(
      "  TCP    127.0.0.1:8123   0.0.0.0:0   LISTENING   4321\r\n"
      "  TCP    127.0.0.1:8123   127.0.0.1:50123   ESTABLISHED   4321\r\n",
      owned);
  ASSERT_EQ(owned.Listed.size(), 2u);
  EXPECT_EQ(owned.Listed[0].Pid, 4321u);
  EXPECT_EQ(owned.Listed[1].Pid, 4321u);

  // Lower-case states are upper-cased; localised state names count nowhere.
  ConnectionSummary lower;
  addNetstatOutput("  tcp 1.1.1.1:1 2.2.2.2:2 established\n", lower);
  ASSERT_EQ(lower.Connections.size(), 1u);
  EXPECT_EQ(lower.Connections[0].State, "ESTABLISHED");
  // Only the state is upper-cased; Proto stays as printed.
  EXPECT_EQ(lower.Connections[0].Proto, "tcp");

  ConnectionSummary localised;
  std::string german = netstatWithEstablished(3, "HERGESTELLT");
  // Every English listening state is replaced by a localised one, and the other rows carry a
  // localised established state, so no row holds either English substring.
  for (size_t at; (at = german.find("LISTENING")) != std::string::npos;) german.replace(at, 9, "ABH\xC3\x96REN");
  addNetstatOutput(german, localised);
  EXPECT_EQ(localised.EstablishedCount, 0);
  EXPECT_EQ(localised.ListeningCount, 0);
  EXPECT_TRUE(localised.Connections.empty());
}

// Tables in the kernel's layout; each address word is printed as a little-endian integer.
const char kTcp[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0 100 0 0 10 0\n"
    "   1: 0200000A:C350 0101A8C0:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 2 1 0 20 4 30 10 -1\n"
    "   2: 0200000A:C351 0101A8C0:01BB 06 00000000:00000000 00:00000000 00000000     0        0 0 3 0\n";
// Decoded on a little-endian machine: row 0 is [::1]:22 (0x16) in LISTEN. Row 1 is
// [2001:db8::1]:8080 in ESTABLISHED, with an IPv4-mapped far end on 0xD431 = 54321. Row 2 is
// link-local in state 08, CLOSE_WAIT, which counts nowhere.
const char kTcp6[] =
    "  sl  local_address                         remote_address                        st tx_queue\n"
    "   0: 00000000000000000000000001000000:0016 00000000000000000000000000000000:0000 0A 00000000:00000000\n"
    "   1: B80D0120000000000000000001000000:1F90 0000000000000000FFFF00000100007F:D431 01 00000000:00000000\n"
    "   2: 000080FE00000000FF0000020000FE00:0050 000080FE00000000FF0000020100FE00:0051 08 00000000:00000000\n";

TEST(SystemAudit, ProcNetTcpTablesBecomeConnections) {
  ConnectionSummary s;
  addProcNetTcp(kTcp, false, s);
  addProcNetTcp(kTcp6, true, s);
  EXPECT_EQ(s.EstablishedCount, 2);
  EXPECT_EQ(s.ListeningCount, 2);
  ASSERT_EQ(s.Connections.size(), 2u);
  EXPECT_EQ(s.Connections[0].Proto, "TCP");
  EXPECT_EQ(s.Connections[0].Local, "10.0.0.2:50000");
  EXPECT_EQ(s.Connections[0].Remote, "192.168.1.1:443");
  EXPECT_EQ(s.Connections[0].State, "ESTABLISHED");
  EXPECT_EQ(s.Connections[1].Local, "[2001:db8::1]:8080");
  EXPECT_EQ(s.Connections[1].Remote, "[::ffff:127.0.0.1]:54321");
  // The two listeners are listed too, each with the socket's inode.
  ASSERT_EQ(s.Listed.size(), 4u);
  // Listed follows the order in which the tables were added: kTcp's listener and established row,
  // then kTcp6's. The inode is the tenth field, 1 and 2 here.
  EXPECT_EQ(s.Listed[0].Local, "127.0.0.1:8080");
  EXPECT_EQ(s.Listed[0].State, "LISTEN");
  EXPECT_EQ(s.Listed[0].Inode, 1u);
  EXPECT_EQ(s.Listed[1].Inode, 2u);
  EXPECT_EQ(s.Listed[2].Local, "[::1]:22");
}

TEST(SystemAudit, OwnConnectionsAreMarked) {
  auto row = [](std::string local, std::string remote, std::string state, std::uint64_t inode = 0,
                std::uint64_t pid = 0) {
    NetConnection c{std::move(local), "TCP", std::move(remote), std::move(state)};
    c.Inode = inode;
    c.Pid = pid;
    return c;
  };
  // Linux: our listener and the server end by inode; the page's end, held by the browser, by
  // its far end on our listening port. Someone else's loopback service stays theirs.
  std::vector<NetConnection> linux = {
      row("127.0.0.1:8123", "0.0.0.0:0", "LISTEN", 77),
      row("127.0.0.1:8123", "127.0.0.1:50100", "ESTABLISHED", 78),
      row("127.0.0.1:50100", "127.0.0.1:8123", "ESTABLISHED", 90),
      row("127.0.0.1:631", "0.0.0.0:0", "LISTEN", 91),
      row("127.0.0.1:50200", "127.0.0.1:631", "ESTABLISHED", 92),
      row("10.0.0.2:50300", "93.184.216.34:8123", "ESTABLISHED", 93),  // our port number, far away
      row("[::1]:8123", "[::]:0", "LISTEN", 94),                       // same number, another socket of someone else
  };
  markOwnConnections(linux, {5, 77, 78}, 1234, {});
  std::vector<bool> own;
  for (const auto& c : linux) own.push_back(c.Own);
  EXPECT_EQ(own, (std::vector<bool>{true, true, true, false, false, false, true}));

  // Windows: by process id, or where netstat gives no owner, by the server's port.
  std::vector<NetConnection> windows = {
      row("127.0.0.1:8123", "0.0.0.0:0", "LISTENING", 0, 4321),
      row("127.0.0.1:50100", "127.0.0.1:8123", "ESTABLISHED", 0, 999),
      row("0.0.0.0:445", "0.0.0.0:0", "LISTENING", 0, 4),
  };
  markOwnConnections(windows, {}, 4321, {});
  EXPECT_TRUE(windows[0].Own);
  EXPECT_TRUE(windows[1].Own);
  EXPECT_FALSE(windows[2].Own);

  std::vector<NetConnection> unattributed = {
      row("127.0.0.1:8123", "0.0.0.0:0", "LISTENING"),
      row("127.0.0.1:8123", "127.0.0.1:50100", "ESTABLISHED"),
      row("127.0.0.1:50100", "127.0.0.1:8123", "ESTABLISHED"),
      row("0.0.0.0:8123", "0.0.0.0:0", "LISTENING"),  // not on loopback: not the host's socket
      row("127.0.0.1:9000", "0.0.0.0:0", "LISTENING"),
  };
  markOwnConnections(unattributed, {}, 4321, {8123});
  own.clear();
  for (const auto& c : unattributed) own.push_back(c.Own);
  EXPECT_EQ(own, (std::vector<bool>{true, true, true, false, false}));
}

TEST(SystemAudit, ProcNetTcpKeepsFirstTwelveAndSkipsBrokenLines) {
  std::string table = "  sl  local_address rem_address   st\n";
  for (int i = 0; i < 20; ++i) table += "  " + std::to_string(i) + ": 0100007F:0050 0100007F:9C40 01 0\n";
  table += "  20: zz:0050 0100007F:9C40 01 0\n  21: 0100007F\n";
  ConnectionSummary s;
  addProcNetTcp(table, false, s);
  EXPECT_EQ(s.EstablishedCount, 20);
  EXPECT_EQ(s.Connections.size(), 12u);
  // Listed is far below its cap, so all 20 rows remain, while Connections stops at twelve.
  EXPECT_EQ(s.Listed.size(), 20u);
  EXPECT_EQ(s.Connections[11].Remote, "127.0.0.1:40000");
}

TEST(SystemAudit, AutostartEntriesAndHostsFromLinuxSources) {
  TempDir t;
  // alpha.desktop carries a second group whose Name and Exec must be ignored, and an Exec with
  // mixed blanks and a tab.
  t.write("user/alpha.desktop",
          "[Desktop Entry]\nType=Application\nName=Alpha Sync\nExec=/opt/alpha/bin/alpha   --tray\t --quiet\n"
          "[Desktop Action New]\nName=Not this one\nExec=/wrong\n");
  // hidden.desktop yields no item and readme.txt is not a .desktop file. zeta-agent.desktop has no
  // Name, so its item is named after the file.
  t.write("user/hidden.desktop", "[Desktop Entry]\nName=Hidden One\nExec=/bin/hidden\nHidden=true\n");
  t.write("user/readme.txt", "[Desktop Entry]\nName=Not an entry\n");
  t.write("system/zeta-agent.desktop", "[Desktop Entry]\nExec=zeta\n");
  LinuxAuditSources src;
  // The middle folder does not exist; it still gets a StartupSource, with Found false.
  src.autostartDirs = {t.path + "/user", t.path + "/missing", t.path + "/system"};
  src.hostsPath = t.path + "/no-hosts";
  src.tcpTable = t.write("tcp", kTcp);
  src.tcp6Table = t.path + "/no-tcp6";

  SystemAuditReport r;
  auditLinuxSources(src, r);
  ASSERT_EQ(r.StartupItems.size(), 2u);
  EXPECT_EQ(r.StartupItems[0].Name, "Alpha Sync");
  EXPECT_EQ(r.StartupItems[0].Target, "/opt/alpha/bin/alpha --tray --quiet");
  EXPECT_EQ(r.StartupItems[0].Source, t.path + "/user");
  EXPECT_EQ(r.StartupItems[0].Status, "VERIFIED");
  EXPECT_EQ(r.StartupItems[1].Name, "zeta-agent");
  EXPECT_EQ(r.StartupItems[1].Source, t.path + "/system");
  // The view names every folder looked in, and which of them exist.
  ASSERT_EQ(r.StartupSources.size(), 3u);
  EXPECT_EQ(r.StartupSources[0].Kind, "xdgAutostart");
  EXPECT_EQ(r.StartupSources[0].Location, t.path + "/user");
  EXPECT_TRUE(r.StartupSources[0].Found);
  EXPECT_EQ(r.StartupSources[1].Location, t.path + "/missing");
  EXPECT_FALSE(r.StartupSources[1].Found);
  EXPECT_TRUE(r.StartupSources[2].Found);
  // A missing hosts file still names its path.
  EXPECT_EQ(r.HostsPath, src.hostsPath);
  EXPECT_TRUE(r.CustomHosts.empty());
  // Only the IPv4 table exists. Its listener and its established row give one of each, and both
  // are listed.
  EXPECT_EQ(r.EstablishedCount, 1);
  EXPECT_EQ(r.ListeningCount, 1);
  EXPECT_EQ(r.Connections.size(), 2u);

  src.hostsPath = t.write("hosts", "127.0.0.1 localhost\n# x\n127.0.1.1 box\n\n10.1.2.3 nas.home\n");
  SystemAuditReport again;
  again.Hostname = "box";
  auditLinuxSources(src, again);
  EXPECT_EQ(again.CustomHosts, (std::vector<std::string>{"127.0.0.1 localhost", "127.0.1.1 box", "10.1.2.3 nas.home"}));
  EXPECT_EQ(again.HostsCustomLines, std::vector<std::string>{"10.1.2.3 nas.home"});
  EXPECT_EQ(toJson(again)["hostsStandardCount"], 2);
}

TEST(SystemAudit, WindowsSourcesSkipAFailingKey) {
  std::vector<std::string> calls;
  // The runner fails the HKCU query and answers HKLM with one value. It refuses "-ano" so that the
  // fallback runs, and returns the netstat fixture with one established TCP row for "-an".
  const CommandRunner run = [&](const std::string& program,
                                const std::vector<std::string>& args) -> std::optional<std::string> {
    // Records the program with at most its first two arguments.
    calls.push_back(program + (args.empty() ? "" : " " + args[0] + (args.size() > 1 ? " " + args[1] : "")));
    if (program == "reg" && args[1].starts_with("HKCU")) return std::nullopt;  // missing key: exit status 1
    if (program == "reg") return "HKEY_LOCAL_MACHINE\\...\\Run\r\n    Agent    REG_SZ    C:\\agent.exe\r\n";
    if (args[0] == "-ano") return std::nullopt;  // a netstat that knows no -o
    return netstatWithEstablished(1, "ESTABLISHED");
  };
  SystemAuditReport r;
  auditWindowsSources(run, "", r);
  EXPECT_EQ(calls, (std::vector<std::string>{"reg query HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                             "reg query HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                             "netstat -ano", "netstat -an"}));
  ASSERT_EQ(r.StartupItems.size(), 1u);
  ASSERT_EQ(r.StartupSources.size(), 2u);
  EXPECT_EQ(r.StartupSources[0].Kind, "runKey");
  EXPECT_EQ(r.StartupSources[0].Location, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_FALSE(r.StartupSources[0].Found);
  EXPECT_TRUE(r.StartupSources[1].Found);
  EXPECT_EQ(r.StartupItems[0].Source, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(r.HostsPath, "C:\\Windows\\System32\\drivers\\etc\\hosts");
  // One TCP row plus the TCPv6 row are established and two rows listen, four listed in all.
  EXPECT_EQ(r.EstablishedCount, 2);
  EXPECT_EQ(r.ListeningCount, 2);
  EXPECT_EQ(r.Connections.size(), 4u);
}

TEST(SystemAudit, ReportKeysInOrderWithArraysWhenEmpty) {
  SystemAuditReport r;
  r.CustomHosts = {"a", "b"};
  // A default report with two active hosts lines and no custom ones. customHostsCount and
  // hostsStandardCount are both 2, every empty list encodes as [], and encodeReply ends the text
  // with a newline.
  const std::string got = core::encodeReply(toJson(r));
  EXPECT_EQ(got,
            "{\"arch\":\"\",\"auditedAt\":\"\",\"connections\":[],\"cpuCores\":0,\"customHosts\":[\"a\",\"b\"],"
            "\"customHostsCount\":2,\"dataDir\":\"\",\"establishedCount\":0,\"homeDir\":\"\",\"hostname\":\"\","
            "\"hostsCustomLines\":[],\"hostsPath\":\"\",\"hostsStandardCount\":2,\"listeningCount\":0,"
            "\"netConnections\":[],\"os\":\"\",\"startupItems\":[],\"startupSources\":[],\"vaultDir\":\"\"}\n");

  NetConnection c{"127.0.0.1:1", "TCP", "127.0.0.1:2", "ESTABLISHED"};
  c.Own = true;
  r.Connections = {c};
  r.NetConnections = {c};
  r.StartupSources = {StartupSource{"runKey", "HKCU\\Run", true}};
  const core::Json j = toJson(r);
  // The older list keeps its four keys; the new one says whose a row is.
  EXPECT_EQ(core::encodeReply(j["netConnections"][0]),
            "{\"local\":\"127.0.0.1:1\",\"proto\":\"TCP\",\"remote\":\"127.0.0.1:2\",\"state\":\"ESTABLISHED\"}\n");
  EXPECT_EQ(core::encodeReply(j["connections"][0]),
            "{\"local\":\"127.0.0.1:1\",\"own\":true,\"proto\":\"TCP\",\"remote\":\"127.0.0.1:2\",\"state\":"
            "\"ESTABLISHED\"}\n");
  // The backslash in the location is escaped in the JSON text.
  EXPECT_EQ(core::encodeReply(j["startupSources"][0]),
            "{\"found\":true,\"kind\":\"runKey\",\"location\":\"HKCU\\\\Run\"}\n");
}

TEST(SystemAudit, RunsOnThisMachine) {
#ifdef _WIN32
  GTEST_SKIP() << "expects the Linux report (os \"linux\", /etc/hosts)";
#endif
  // On Linux the report must name /etc/hosts and give the os as "linux".
  const SystemAuditReport r = runSystemSecurityAudit("/data/dir", "/data/dir/Quarantine");
  EXPECT_EQ(r.DataDir, "/data/dir");
  EXPECT_EQ(r.VaultDir, "/data/dir/Quarantine");
  EXPECT_EQ(r.Os, "linux");
  EXPECT_EQ(r.HostsPath, "/etc/hosts");
  EXPECT_GE(r.CpuCores, 1);
  // RFC 3339 at whole seconds in UTC: "YYYY-MM-DDTHH:MM:SSZ" is 20 characters.
  EXPECT_EQ(r.AuditedAt.size(), 20u);
  EXPECT_EQ(r.AuditedAt.back(), 'Z');
  EXPECT_LE(r.NetConnections.size(), 12u);
  EXPECT_GE(r.EstablishedCount, static_cast<std::int64_t>(r.NetConnections.size()));
  // The counts and Listed agree only while the machine has fewer than kMaxListedConnections
  // established and listening rows, since the counts keep growing past the cap.
  EXPECT_EQ(static_cast<std::int64_t>(r.Connections.size()), r.EstablishedCount + r.ListeningCount);
}

bool endsWithPort(const std::string& endpoint, std::uint16_t port) {
  std::string suffix = ":";
  suffix += std::to_string(port);
  return endpoint.ends_with(suffix);
}

// Runs the real listing of this system (the kernel's tables, or netstat on Windows) while this
// test holds a loopback listener with one connection to it, as the host does with its page.
TEST(SystemAudit, FindsItsOwnConnectionsAndNamesWhatItReadOnThisSystem) {
  namespace net = boost::asio;
  net::io_context io;
  // Port 0 lets the system choose a free loopback port.
  net::ip::tcp::acceptor acceptor(io, net::ip::tcp::endpoint(net::ip::address_v4::loopback(), 0));
  const std::uint16_t port = acceptor.local_endpoint().port();
  net::ip::tcp::socket client(io);
  // Both ends of this connection belong to this process, so the audit must list the server end and
  // the client end as established rows.
  client.connect(acceptor.local_endpoint());
  net::ip::tcp::socket server = acceptor.accept();
  const std::uint16_t clientPort = client.local_endpoint().port();

  // The listener's port is passed as an own port, as the host passes its own ports.
  const SystemAuditReport r = runSystemSecurityAudit("d", "v", {port});
  const NetConnection* listener = nullptr;
  const NetConnection* serverEnd = nullptr;
  const NetConnection* pageEnd = nullptr;
  for (const auto& c : r.Connections) {
    // find("LISTEN") accepts both "LISTEN" and "LISTENING"; the two established rows are told
    // apart by which end holds which port.
    if (c.State.find("LISTEN") != std::string::npos && endsWithPort(c.Local, port)) listener = &c;
    if (c.State == "ESTABLISHED" && endsWithPort(c.Local, port) && endsWithPort(c.Remote, clientPort)) serverEnd = &c;
    if (c.State == "ESTABLISHED" && endsWithPort(c.Local, clientPort) && endsWithPort(c.Remote, port)) pageEnd = &c;
  }
  std::string listing;
  for (const auto& c : r.Connections) listing += c.Local + " " + c.Remote + " " + c.State + "\n";
  // On failure, the whole listing is printed along with the port being looked for.
  SCOPED_TRACE("port " + std::to_string(port) + ", listed:\n" + listing);
  ASSERT_NE(serverEnd, nullptr);
  ASSERT_NE(pageEnd, nullptr);
  EXPECT_TRUE(serverEnd->Own);
  EXPECT_TRUE(pageEnd->Own);
#ifndef _WIN32
  // Wine's netstat lists no listening sockets, so the listener is checked on Linux only.
  ASSERT_NE(listener, nullptr);
  EXPECT_TRUE(listener->Own);
#else
  (void)listener;
#endif

#ifdef _WIN32
  ASSERT_EQ(r.StartupSources.size(), 2u);
  EXPECT_EQ(r.StartupSources[0].Kind, "runKey");
  EXPECT_EQ(r.StartupSources[0].Location, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(r.StartupSources[1].Location, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
#else
  // Every source is an XDG folder, with /etc/xdg/autostart last, as defaultLinuxAuditSources
  // orders them.
  ASSERT_GE(r.StartupSources.size(), 1u);
  for (const auto& s : r.StartupSources) EXPECT_EQ(s.Kind, "xdgAutostart");
  EXPECT_EQ(r.StartupSources.back().Location, "/etc/xdg/autostart");

  // A second listener of this process, not named by port, is still ours: the kernel's table
  // gives each socket's inode, and this process holds it.
  net::ip::tcp::acceptor other(io, net::ip::tcp::endpoint(net::ip::address_v4::loopback(), 0));
  // The second audit passes no own ports, so this listener can only be marked by its socket inode
  // in the first pass of markOwnConnections.
  const std::uint16_t otherPort = other.local_endpoint().port();
  const SystemAuditReport again = runSystemSecurityAudit("d", "v");
  bool found = false;
  for (const auto& c : again.Connections) {
    // An exact "LISTEN", the name tcpStateName gives.
    if (c.State == "LISTEN" && endsWithPort(c.Local, otherPort)) {
      found = true;
      EXPECT_TRUE(c.Own);
    }
  }
  EXPECT_TRUE(found);
#endif
}

}  // namespace
}  // namespace host::threats
