#include "api/handlers.h"

// Placeholder until these routes are built: an honest 501, never a fake success.
namespace host::api {

void handleScanFile(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleScanDownloads(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleScanPath(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }
void handleScanDismiss(RouteContext&, Response& w, const Request&) { writeError(w, 501, "not implemented yet"); }

}  // namespace host::api
