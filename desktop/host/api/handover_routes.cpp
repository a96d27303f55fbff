#include "api/handlers.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace host::api {
namespace {

platform::Status startWith(const RouteContext& ctx, const platform::Command& cmd) {
  return ctx.startProcess ? ctx.startProcess(cmd.program, cmd.args) : platform::startDetached(cmd.program, cmd.args);
}

}  // namespace

void handleOpenExternal(RouteContext& ctx, Response& w, const Request& r) {
  auto json = core::parseObject(r.body);
  std::string url;
  if (json) {
    core::FieldReader f(*json);
    f.text("url", url);
    if (!f.ok()) json.reset();
  }
  if (!json) return writeError(w, 400, "invalid url");
  if (auto opened = platform::openLinkInBrowser(url, ctx.startProcess); !opened) {
    return writeError(w, 400, opened.error().message);
  }
  writeJSON(w, 200, core::sortedObject({{"opened", true}}));
}

void handleOpenFolder(RouteContext& ctx, Response& w, const Request& r) {
  std::string target;
  if (auto json = core::parseObject(r.body)) {
    core::FieldReader f(*json);
    f.text("target", target);  // a target of another type leaves it empty: the vault folder
    if (!f.ok()) target.clear();
  }
  const std::string home = ctx.homeDir ? ctx.homeDir() : platform::homeDir();
  std::string folder;
  if (target == "downloads" && !home.empty()) {
    folder = platform::joinPath(home, "Downloads");
  } else if (target == "data") {
    folder = ctx.core.dataDir();
  } else {
    folder = ctx.core.vaultDir();
  }
  (void)platform::makeDirs(folder,
                           0700);  // a missing Downloads folder is made; other failures show in the file manager
  (void)startWith(ctx, platform::fileManagerCommand(folder));  // nothing to report: the folder is named in the reply
  writeJSON(w, 200, core::sortedObject({{"opened", folder}}));
}

}  // namespace host::api
