#include "api/handlers.h"

// Placeholder until these routes are built: an honest 501, never a fake success.
namespace host::api {

void handleSystemAudit(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleUrlPrecheck(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleCloudDetonate(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleUpdaterCheck(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }

}  // namespace host::api
