#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_core.h"
#include "core/records.h"
#include "platform/result.h"

// The quarantine vault: one AES-256-GCM container per entry in the core's vault directory
// (nonce, ciphertext, tag; the entry id as associated data), and the intake, restore, delete,
// export and erase operations on the vault list of the persisted state.
//
// Container files are only ever named after ids this module made ("q-" and decimal digits);
// any other id is refused before it can form a path.
namespace host::vault {

inline constexpr std::string_view kContainerExtension = ".cvq";
// Plaintext of a container whose specimen had no content; the caller's SHA-256 text follows.
inline constexpr std::string_view kMetadataPlaceholderPrefix = "QUARANTINED_SPECIMEN_METADATA:";
inline constexpr std::string_view kCorruptedContainer = "corrupted .cvq container";

// The vault list as the state holds it: nullopt is the JSON null left behind when a restore
// or delete removed the last entry.
using VaultList = std::optional<std::vector<core::QuarantineEntry>>;

// True for "q-" followed by one or more decimal digits: the only ids that name containers.
bool isValidQuarantineId(std::string_view id);

// Seals plaintext into <vaultDir>/<id>.cvq under the vault key with a fresh random nonce and
// returns the container path. The file (mode 0600) is flushed to disk and renamed into place,
// so a crash never leaves a half-written container and a later removal of the source cannot
// outrun it. Fails on an invalid id or a write error (the message names the path). No lock.
platform::Result<std::string> encryptQuarantineContainer(const core::DesktopCore& core, const std::string& id,
                                                         std::string_view plaintext);
// Opens the container of the id. Fails with kCorruptedContainer for a file shorter than the
// nonce, with "cipher: message authentication failed" for any other key, id or altered byte,
// and with a read error when the file cannot be read. No lock.
platform::Result<std::string> decryptQuarantineContainer(const core::DesktopCore& core, const std::string& id);
// Overwrites the container once with random bytes of its own length, then deletes it. Reports
// nothing: a missing container, an invalid id or a failed write or delete is ignored. No lock.
void shredQuarantineContainer(const core::DesktopCore& core, const std::string& id);

// The body of an intake request; absent keys stay empty or zero.
struct QuarantineRequest {
  std::string Filename;
  std::string LocalPath;
  std::string SHA256;
  std::string MD5;
  std::int64_t RiskScore = 0;
  std::string Verdict;
  std::string MatchedRule;
  std::int64_t SizeBytes = 0;
  std::string Base64;
};

// nullopt when the body is not one JSON object or a known key has the wrong type.
std::optional<QuarantineRequest> decodeQuarantineRequest(std::string_view body);

// Takes a specimen into the vault and returns the vault list after the addition (newest
// first). Content comes from the regular file at LocalPath, else from the Base64 text (as far
// as it decodes), else the metadata placeholder. The source file is removed only after its
// container is safely on disk, and only when the path names a Downloads or Desktop folder and
// the file name does not contain "corvane-vardel". Reading and sealing run without the core
// mutex; it is taken briefly to reserve a unique id and to record the entry (then persisted).
// Fails only when the container cannot be sealed; no entry is made and the source stays.
platform::Result<VaultList> quarantineSpecimen(core::DesktopCore& core, const QuarantineRequest& request);

// Puts the specimen of the entry back where it came from, puts its SHA-256 on the allow-list,
// shreds the container and drops the entry. Holds the core mutex throughout. When the id has
// no entry, the container does not open, or the content cannot be written back, nothing
// changes. Returns the vault list afterwards.
VaultList restoreQuarantined(core::DesktopCore& core, const std::string& id);

// Shreds the container of the entry with that id (if one exists), drops every entry with the
// id and persists, also when nothing matched. Holds the core mutex. Returns the vault list.
VaultList deleteQuarantined(core::DesktopCore& core, const std::string& id);

// A copy of the vault list, taken under the core mutex.
VaultList listQuarantine(core::DesktopCore& core);

// The export report: appVersion, exportedAt, quarantineItems, rulePackVersion, scanHistory.
// Built under the core mutex; changes nothing.
core::Json exportQuarantineReport(core::DesktopCore& core);

// Empties the scan history, the vault (shredding each entry's container), the clean cache and
// the dismissals, keeping every setting; persists and returns the status after the save.
// Holds the core mutex throughout.
core::VardelStatus eraseLocalFindings(core::DesktopCore& core);

// Picks the id for a new entry: "q-" and the Unix time in milliseconds, moved on to the next
// free number when an entry or a container already has it or this process already handed it
// out. Caller holds the core mutex.
std::string reserveQuarantineIdLocked(core::DesktopCore& core, std::int64_t nowMillis);

// The last element of a path written with slashes or backslashes: trailing separators and a
// drive prefix ("C:") are dropped; "." when nothing is left.
std::string lastPathElement(std::string_view path);

// Decodes standard Base64 with padding, skipping line breaks. Decoding stops at the first
// faulty group; what the complete groups before it gave is returned.
std::string decodeBase64Prefix(std::string_view text);

}  // namespace host::vault
