#include "api/handlers.h"

// Placeholder until these routes are built: an honest 501, never a fake success.
namespace host::api {

void handleState(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleVardelToggle(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleModulesToggle(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleEraseData(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }

}  // namespace host::api
