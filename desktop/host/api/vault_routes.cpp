#include "api/handlers.h"

#include "platform/paths.h"
#include "vault/vault.h"

namespace host::api {
namespace {

// The body of restore and delete: {"id": text}. nullopt when it is not a JSON object or the
// id is not text; an absent id reads as empty (no entry has it).
std::optional<std::string> decodeIdBody(const std::string& body) {
  auto json = core::parseObject(body);
  if (!json) return std::nullopt;
  std::string id;
  core::FieldReader f(*json);
  f.text("id", id);
  if (!f.ok()) return std::nullopt;
  return id;
}

void writeVaultList(Response& w, const vault::VaultList& list) { writeJSON(w, 200, core::toJsonList(list)); }

}  // namespace

void handleQuarantine(RouteContext& ctx, Response& w, const Request& r) {
  if (r.method == "GET") return writeVaultList(w, vault::listQuarantine(ctx.core));

  auto request = vault::decodeQuarantineRequest(r.body);
  if (!request) return writeError(w, 400, "invalid quarantine payload");
  vault::IntakeOutcome outcome;
  auto created =
      vault::quarantineSpecimen(ctx.core, *request, ctx.homeDir ? ctx.homeDir() : platform::homeDir(), &outcome);
  if (!created) {
    // A refused path or text is the caller's to fix; a container that cannot be sealed is ours.
    const int status = created.error().code == platform::ErrorCode::kInvalidInput ? 400 : 500;
    return writeError(w, status, created.error().message);
  }
  // The reply stays the vault list; the entry this request made or found also says what
  // became of the file ("moved", "recorded", "copied" or "already in the vault").
  core::Json list = core::toJsonList(created.value());
  if (list.is_array()) {
    for (auto& entry : list) {
      if (entry.is_object() && entry["id"] == outcome.ID) entry["outcome"] = outcome.Outcome;
    }
  }
  writeJSON(w, 200, list);
}

void handleQuarantineRestore(RouteContext& ctx, Response& w, const Request& r) {
  auto id = decodeIdBody(r.body);
  if (!id) return writeError(w, 400, "invalid request");
  writeVaultList(w, vault::restoreQuarantined(ctx.core, *id));
}

void handleQuarantineDelete(RouteContext& ctx, Response& w, const Request& r) {
  auto id = decodeIdBody(r.body);
  if (!id) return writeError(w, 400, "invalid request");
  writeVaultList(w, vault::deleteQuarantined(ctx.core, *id));
}

void handleQuarantineExport(RouteContext& ctx, Response& w, const Request&) {
  writeJSON(w, 200, vault::exportQuarantineReport(ctx.core));
}

}  // namespace host::api
