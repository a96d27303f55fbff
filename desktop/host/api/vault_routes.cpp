#include "api/handlers.h"

// Placeholder until these routes are built: an honest 501, never a fake success.
namespace host::api {

void handleQuarantine(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleQuarantineRestore(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleQuarantineDelete(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleQuarantineExport(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }

}  // namespace host::api
