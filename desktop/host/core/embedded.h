#pragma once

#include <span>
#include <string_view>

// Files compiled into the executable, so it runs from any folder with nothing beside it.
namespace host::core {

struct EmbeddedFile {
  std::string_view path;  // relative to the tree's root, '/'-separated, e.g. "assets/app.js"
  std::string_view data;
};

// The interface tree served at "/" (index.html, logo.png, assets/...).
std::span<const EmbeddedFile> embeddedUiFiles();
// The rules folder; holds rule_pack.json.
std::span<const EmbeddedFile> embeddedRuleFiles();

// The embedded rule pack text, empty if missing from the build.
std::string_view embeddedRulePackText();

}  // namespace host::core
