#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/handlers.h"
#include "api/router.h"
#include "api/server.h"
#include "core/desktop_core.h"
#include "core/embedded.h"
#include "core/json_codec.h"
#include "platform/login_start.h"
#include "platform/paths.h"
#include "tests/support/fs_path.h"
#include "tests/support/temp_dir.h"

// Route handlers called in-process on a fresh data directory, with a home folder beside it and
// a process starter that records instead of starting anything.
namespace host::api::testing {

struct StartedProcess {
  std::string program;
  std::vector<std::string> args;
};

struct RouteFixture {
  host::testing::TempDir tmp{"cv-routes"};  // first: removed after the core has closed its files
  std::string root = tmp.path, dataDir, home;
  std::unique_ptr<core::DesktopCore> core;
  std::unique_ptr<RouteContext> ctx;
  std::vector<StartedProcess> started;
  platform::Status startResult = platform::Ok{};

  RouteFixture() {
    dataDir = root + "/data";
    home = root + "/home";
    platform::makeDirs(home);
    restart();
  }
  ~RouteFixture() {
    (void)loginStart().remove();
    ctx.reset();
    core.reset();  // Windows deletes no file that is still open, and the core holds its database open
  }

  // A new core on the same directory, as after the process started again.
  void restart() {
    ctx.reset();
    core.reset();
    core = std::make_unique<core::DesktopCore>(dataDir, core::embeddedRulePackText());
    ctx = std::make_unique<RouteContext>(
        RouteContext{*core, "https://cloud.test",
                     [this](const std::string& program, const std::vector<std::string>& args) {
                       started.push_back({program, args});
                       return startResult;
                     },
                     [this] { return home; }});
    ctx->loginStart = std::make_shared<const platform::LoginStart>(loginStart());
  }

  // The fixture's own start-at-login entry: in its home folder, or a Run value of its own name.
#ifdef _WIN32
  platform::LoginStart loginStart(std::string program = "C:\\Corvane Vardel\\CorvaneVardel.exe") const {
    return platform::LoginStart("CorvaneVardelTest-" + root.substr(root.find_last_of("\\/") + 1), program);
  }
#else
  platform::LoginStart loginStart(std::string program = "/opt/Corvane Vardel/cv") const {
    return platform::LoginStart(home + "/.config/autostart/corvane-vardel.desktop", program);
  }
#endif

  Response call(void (*handler)(RouteContext&, Response&, const Request&), std::string method, std::string body,
                std::string target = "") {
    Request r;
    r.method = std::move(method);
    r.body = std::move(body);
    r.target = std::move(target);
    Response w;
    handler(*ctx, w, r);
    return w;
  }

  // Through the route table, as the server dispatches an admitted request: the method checks
  // are the router's.
  Response route(std::string method, std::string path, std::string body = "") {
    Liveness liveness;
    const Router router(*ctx, liveness, 0, "", {});
    Request r;
    r.method = std::move(method);
    r.path = path;
    r.target = std::move(path);
    r.body = std::move(body);
    Response w;
    dispatch(router.match(r.path), r, w);
    return w;
  }
};

inline core::Json bodyJson(const Response& w) { return core::parseJson(w.body).value_or(core::Json("unparsed")); }

inline std::vector<std::string> keysOf(const core::Json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, _] : object.items()) keys.push_back(k);
  return keys;
}

}  // namespace host::api::testing
