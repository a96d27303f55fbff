#pragma once

// A fresh folder under /tmp for one test, removed with everything in it when the test ends.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/fs_path.h"

namespace host::testing {

struct TempDir {
  std::string path;

  explicit TempDir(const std::string& prefix = "cv") {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(fsPath(path), ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& rel) const { return path + "/" + rel; }

  // Writes the text at rel (folders made as needed) and returns the full path.
  std::string write(const std::string& rel, const std::string& text) const {
    const std::string p = file(rel);
    std::filesystem::create_directories(fsPath(p).parent_path());
    std::ofstream(fsPath(p), std::ios::binary) << text;
    return p;
  }
};

}  // namespace host::testing
