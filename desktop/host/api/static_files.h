#pragma once

#include <span>

#include "api/http.h"
#include "core/embedded.h"

namespace host::api {

// Serves the embedded interface tree the way a plain static file server does: cleaned paths,
// "/" and folders through their index.html, ".../index.html" redirected to "./", folders
// without a trailing slash redirected, byte ranges, content type by extension, 404 otherwise.
void serveStaticFile(std::span<const core::EmbeddedFile> tree, const Request& r, Response& w);

// Lexically cleaned absolute path ("/a/../b/" -> "/b").
std::string cleanPath(const std::string& path);

}  // namespace host::api
