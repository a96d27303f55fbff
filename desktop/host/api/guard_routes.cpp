#include <charconv>

#include "api/handlers.h"
#include "guard/guard.h"
#include "platform/clipboard_watch.h"
#include "platform/login_start.h"
#include "platform/url.h"

// Real-time protection's events and status. Replies are map-built, in camelCase.
namespace host::api {
namespace {

constexpr std::size_t kEventsPerReply = 500;

}  // namespace

core::Json guardStatusJson(const RouteContext& ctx) {
  guard::GuardStatus status;
  if (ctx.guard) status = ctx.guard->status();
  // What this system offers holds with or without a running guard.
  status.clipboardAvailable = platform::ClipboardWatch::available();
  status.clipboardUnavailableReason = platform::clipboardUnavailableReason();
  core::Json folders = core::Json::array();
  for (const auto& f : status.folders) {
    std::vector<std::pair<std::string, core::Json>> m{{"path", f.path}, {"watching", f.watching}};
    if (!f.error.empty()) m.emplace_back("error", f.error);
    folders.push_back(core::sortedObject(std::move(m)));
  }
  // The clipboard link guard's own state: "clipboard_url_guard_active" stays the user's wish,
  // this says whether this system can act on it.
  std::vector<std::pair<std::string, core::Json>> clipboard{{"available", status.clipboardAvailable},
                                                            {"running", status.clipboardWatching}};
  if (!status.clipboardAvailable) clipboard.emplace_back("reason", status.clipboardUnavailableReason);
  std::vector<std::pair<std::string, core::Json>> reply{
      {"running", status.running},
      {"folders", std::move(folders)},
      {"clipboard", core::sortedObject(std::move(clipboard))},
      {"lastEvent", status.lastEvent ? *status.lastEvent : core::Json(nullptr)}};
  // What start at login has really written, read afresh: the entry and whether it is there.
  if (ctx.loginStart) {
    reply.emplace_back("startAtLogin", core::sortedObject({{"present", ctx.loginStart->present()},
                                                           {"where", ctx.loginStart->where()}}));
  }
  return core::sortedObject(std::move(reply));
}

void handleEvents(RouteContext& ctx, Response& w, const Request& r) {
  std::int64_t after = 0;
  if (const auto query = r.target.find('?'); query != std::string::npos) {
    if (auto text = platform::queryValue(std::string_view(r.target).substr(query + 1), "after")) {
      const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), after);
      if (ec != std::errc() || end != text->data() + text->size() || after < 0) {
        return writeError(w, 400, "after must be a non-negative whole number");
      }
    }
  }
  core::Json events = core::Json::array();
  std::int64_t last = after;
  for (const auto& e : ctx.core.store().eventsAfter(after, kEventsPerReply)) {
    events.push_back(guard::eventJson(e.seq, e.at, e.json));
    last = e.seq;
  }
  writeJSON(w, 200,
            core::sortedObject({{"events", std::move(events)}, {"lastSeq", last}, {"guard", guardStatusJson(ctx)}}));
}

}  // namespace host::api
