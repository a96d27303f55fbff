#include "threats/system_audit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace host::threats {
namespace {

using host::testing::TempDir;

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

TEST(SystemAudit, WindowsHostsPathFallsBackToDefaultRoot) {
  EXPECT_EQ(windowsHostsPath(""), "C:\\Windows\\System32\\drivers\\etc\\hosts");
  EXPECT_EQ(windowsHostsPath("D:\\WINNT"), "D:\\WINNT\\System32\\drivers\\etc\\hosts");
  EXPECT_EQ(windowsHostsPath("C:\\Windows\\"), "C:\\Windows\\System32\\drivers\\etc\\hosts");
}

const char kRunKey[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST(SystemAudit, RegQueryOutputBecomesStartupItems) {
  const std::string output =
      "\r\n"
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
      "    OneDrive    REG_SZ    \"C:\\Users\\u\\AppData\\Local\\OneDrive.exe\" /background\r\n"
      "    Acme Updater    REG_EXPAND_SZ    %ProgramFiles%\\Acme\\upd.exe    --quiet     --tray\r\n"
      "    (Default)    REG_SZ\r\n"
      "\r\n";
  const auto items = parseRegQueryOutput(output, kRunKey);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Name, "OneDrive");
  EXPECT_EQ(items[0].Target, "\"C:\\Users\\u\\AppData\\Local\\OneDrive.exe\" /background");
  EXPECT_EQ(items[0].Source, kRunKey);
  EXPECT_EQ(items[0].Status, "VERIFIED");
  // A name with a blank keeps only its first word; the rest and the type open the data.
  EXPECT_EQ(items[1].Name, "Acme");
  EXPECT_EQ(items[1].Target, "REG_EXPAND_SZ %ProgramFiles%\\Acme\\upd.exe --quiet --tray");
}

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
  EXPECT_EQ(s.EstablishedCount, 21);
  EXPECT_EQ(s.ListeningCount, 2);
  ASSERT_EQ(s.Connections.size(), 12u);
  EXPECT_EQ(s.Connections[0].Proto, "TCP");
  EXPECT_EQ(s.Connections[0].Local, "10.0.0.2:51000");
  EXPECT_EQ(s.Connections[0].Remote, "93.184.216.34:443");
  EXPECT_EQ(s.Connections[0].State, "ESTABLISHED");
  EXPECT_EQ(s.Connections[11].Local, "10.0.0.2:51011");

  // Lower-case states are upper-cased; localised state names count nowhere.
  ConnectionSummary lower;
  addNetstatOutput("  tcp 1.1.1.1:1 2.2.2.2:2 established\n", lower);
  ASSERT_EQ(lower.Connections.size(), 1u);
  EXPECT_EQ(lower.Connections[0].State, "ESTABLISHED");
  EXPECT_EQ(lower.Connections[0].Proto, "tcp");

  ConnectionSummary localised;
  std::string german = netstatWithEstablished(3, "HERGESTELLT");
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
}

TEST(SystemAudit, ProcNetTcpKeepsFirstTwelveAndSkipsBrokenLines) {
  std::string table = "  sl  local_address rem_address   st\n";
  for (int i = 0; i < 20; ++i) table += "  " + std::to_string(i) + ": 0100007F:0050 0100007F:9C40 01 0\n";
  table += "  20: zz:0050 0100007F:9C40 01 0\n  21: 0100007F\n";
  ConnectionSummary s;
  addProcNetTcp(table, false, s);
  EXPECT_EQ(s.EstablishedCount, 20);
  EXPECT_EQ(s.Connections.size(), 12u);
  EXPECT_EQ(s.Connections[11].Remote, "127.0.0.1:40000");
}

TEST(SystemAudit, AutostartEntriesAndHostsFromLinuxSources) {
  TempDir t;
  t.write("user/alpha.desktop",
          "[Desktop Entry]\nType=Application\nName=Alpha Sync\nExec=/opt/alpha/bin/alpha   --tray\t --quiet\n"
          "[Desktop Action New]\nName=Not this one\nExec=/wrong\n");
  t.write("user/hidden.desktop", "[Desktop Entry]\nName=Hidden One\nExec=/bin/hidden\nHidden=true\n");
  t.write("user/readme.txt", "[Desktop Entry]\nName=Not an entry\n");
  t.write("system/zeta-agent.desktop", "[Desktop Entry]\nExec=zeta\n");
  LinuxAuditSources src;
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
  // A missing hosts file still names its path.
  EXPECT_EQ(r.HostsPath, src.hostsPath);
  EXPECT_TRUE(r.CustomHosts.empty());
  EXPECT_EQ(r.EstablishedCount, 1);
  EXPECT_EQ(r.ListeningCount, 1);

  src.hostsPath = t.write("hosts", "127.0.0.1 localhost\n# x\n");
  SystemAuditReport again;
  auditLinuxSources(src, again);
  EXPECT_EQ(again.CustomHosts, std::vector<std::string>{"127.0.0.1 localhost"});
}

TEST(SystemAudit, WindowsSourcesSkipAFailingKey) {
  std::vector<std::string> calls;
  const CommandRunner run = [&](const std::string& program,
                                const std::vector<std::string>& args) -> std::optional<std::string> {
    calls.push_back(program + (args.empty() ? "" : " " + args[0] + (args.size() > 1 ? " " + args[1] : "")));
    if (program == "reg" && args[1].starts_with("HKCU")) return std::nullopt;  // missing key: exit status 1
    if (program == "reg") return "HKEY_LOCAL_MACHINE\\...\\Run\r\n    Agent    REG_SZ    C:\\agent.exe\r\n";
    return netstatWithEstablished(1, "ESTABLISHED");
  };
  SystemAuditReport r;
  auditWindowsSources(run, "", r);
  EXPECT_EQ(calls, (std::vector<std::string>{"reg query HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                             "reg query HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                             "netstat -an"}));
  ASSERT_EQ(r.StartupItems.size(), 1u);
  EXPECT_EQ(r.StartupItems[0].Source, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(r.HostsPath, "C:\\Windows\\System32\\drivers\\etc\\hosts");
  EXPECT_EQ(r.EstablishedCount, 2);
  EXPECT_EQ(r.ListeningCount, 2);
}

TEST(SystemAudit, ReportKeysInOrderWithArraysWhenEmpty) {
  SystemAuditReport r;
  r.CustomHosts = {"a", "b"};
  const std::string got = core::encodeReply(toJson(r));
  EXPECT_EQ(got,
            "{\"arch\":\"\",\"auditedAt\":\"\",\"cpuCores\":0,\"customHosts\":[\"a\",\"b\"],\"customHostsCount\":2,"
            "\"dataDir\":\"\",\"establishedCount\":0,\"homeDir\":\"\",\"hostname\":\"\",\"hostsPath\":\"\","
            "\"listeningCount\":0,\"netConnections\":[],\"os\":\"\",\"startupItems\":[],\"vaultDir\":\"\"}\n");
}

TEST(SystemAudit, RunsOnThisMachine) {
  const SystemAuditReport r = runSystemSecurityAudit("/data/dir", "/data/dir/Quarantine");
  EXPECT_EQ(r.DataDir, "/data/dir");
  EXPECT_EQ(r.VaultDir, "/data/dir/Quarantine");
  EXPECT_EQ(r.Os, "linux");
  EXPECT_EQ(r.HostsPath, "/etc/hosts");
  EXPECT_GE(r.CpuCores, 1);
  EXPECT_EQ(r.AuditedAt.size(), 20u);
  EXPECT_EQ(r.AuditedAt.back(), 'Z');
  EXPECT_LE(r.NetConnections.size(), 12u);
  EXPECT_GE(r.EstablishedCount, static_cast<std::int64_t>(r.NetConnections.size()));
}

}  // namespace
}  // namespace host::threats
