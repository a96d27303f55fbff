#pragma once

#include <optional>
#include <string>

#include "core/desktop_core.h"
#include "core/records.h"
#include "platform/files.h"
#include "platform/result.h"

// The sealed description that lies beside each container ("<id>.cvm"): the entry as made at
// intake and the facts about its source that restore and start-up rely on. Sealed under the
// vault key like the container, so a description cannot be forged or moved to another id; it
// lets start-up list a container again when the store lost its entry. Private to the vault.
namespace host::vault::detail {

inline constexpr std::string_view kDescriptionExtension = ".cvm";

struct SourceRecord {
  std::string Path;    // resolved path at intake
  std::string Folder;  // its resolved folder
  std::string Name;    // its last element
  bool HaveFolder = false;
  platform::FileIdentity FolderIdentity;
  bool WasFile = false;  // a regular file was read from Path
  platform::FileIdentity FileIdentity;
  bool RemovalIntended = false;  // intake was to remove the file once the entry was saved
  std::string ContentSHA256;     // of the content sealed
  std::string Origin;            // "request" or "watcher"
};

struct Description {
  core::QuarantineEntry Entry;
  std::optional<SourceRecord> Source;  // none for an entry without a path
};

std::string descriptionPath(const core::DesktopCore& core, const std::string& id);
// Seals and writes the description (flushed, renamed into place). No lock.
platform::Status writeDescription(const core::DesktopCore& core, const Description& d);
// nullopt when there is none, or it does not open under the key and id. No lock.
std::optional<Description> readDescription(const core::DesktopCore& core, const std::string& id);

}  // namespace host::vault::detail
