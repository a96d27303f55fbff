#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_core.h"
#include "core/records.h"
#include "platform/files.h"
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
// Overwrites the container once with random bytes of its own length, then deletes it, and its
// sealed description with it. Reports nothing: a missing container, an invalid id or a failed
// write or delete is ignored. No lock.
void shredQuarantineContainer(const core::DesktopCore& core, const std::string& id);

// Largest specimen the vault takes from a file: the scanner's cap, so whatever the page can
// show as scanned fits. Contents are sealed whole in memory.
inline constexpr std::uint64_t kMaxIntakeBytes = 33'554'432;

// Entry states as the store holds them. Only kIsolated entries are ever shown; the others
// mark a step in flight so that start-up can finish or undo it after a crash.
inline constexpr std::string_view kStatusIsolated = "ISOLATED";
inline constexpr std::string_view kStatusSealing = "SEALING";
inline constexpr std::string_view kStatusRestored = "RESTORED";
inline constexpr std::string_view kStatusDeleting = "DELETING";

// The body of an intake request; absent keys stay empty or zero.
struct QuarantineRequest {
  std::string Filename;
  std::string LocalPath;
  std::string LocalPathBase64;  // the path's raw bytes, when they are not UTF-8; wins over LocalPath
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

// Who asked for an intake. Entries the watcher took say so in QuarantineEntry::TakenBy.
enum class IntakeOrigin { kRequest, kWatcher };
inline constexpr std::string_view kTakenByWatcher = "watcher";

// One specimen to take into the vault, its path already resolved.
struct Specimen {
  std::string Filename;                        // display name; its last element is kept
  std::optional<platform::ResolvedPath> Path;  // where it lies, when a path was named
  std::string NamedPath;                       // that path as the caller wrote it; the entry shows it
  std::string UploadedContent;                 // used when nothing could be read from Path
  std::string SHA256;
  std::string MD5;
  std::int64_t RiskScore = 0;
  std::string Verdict;
  std::string MatchedRule;
  std::int64_t SizeBytes = 0;
  IntakeOrigin Origin = IntakeOrigin::kRequest;
};

// What an intake did, for the reply: the id of the entry it made or found, and one of the
// kIntake* words (as QuarantineEntry::Intake) or kAlreadyInVault.
inline constexpr std::string_view kIntakeMoved = "moved";
inline constexpr std::string_view kIntakeRecorded = "recorded";
inline constexpr std::string_view kIntakeCopied = "copied";
inline constexpr std::string_view kAlreadyInVault = "already in the vault";
struct IntakeOutcome {
  std::string ID;
  std::string Outcome;
};

// Folders (resolved) from which an intake may remove the source file: the user's Downloads
// and Desktop under homeDir, as far as they exist. Empty when homeDir is empty.
std::vector<std::string> removableFolders(const std::string& homeDir);

// Takes a specimen into the vault and returns the vault list after the addition (newest
// first). Content comes from the regular file at Path (read without following a link in its
// last element, through kMaxIntakeBytes), else from UploadedContent, else the metadata
// placeholder. Crash-safe order: the container (and its sealed description) are flushed to
// disk, the entry is saved as "SEALING", the source is removed, the entry turns "ISOLATED".
// The source is removed only when it lies inside one of `removable`, not inside the data
// folder, its name does not contain "corvane-vardel", and it is still the very file that was
// read. The core mutex is held only briefly: to reserve the id and to record each step.
// Fails (kInvalidInput) for a file inside the data folder or over the cap, and when the
// container cannot be sealed; no entry is made then and the source stays.
//
// A readable file outside every folder of `removable` is refused (kInvalidInput): sealing a
// copy and leaving the file would isolate nothing. One entry per file and content: when an
// entry (shown or in flight) already holds the same SHA-256 for the same path (or, without a
// path, for the same file name), no second entry is made; a removable file still at that path
// with that content is removed (its content is sealed already) and the outcome says
// kAlreadyInVault. Without a readable file the SHA-256 is the caller's, else the upload's.
platform::Result<VaultList> intakeSpecimen(core::DesktopCore& core, const Specimen& specimen,
                                           const std::vector<std::string>& removable, IntakeOutcome* outcome = nullptr);

// The route's intake: checks the text caps and the path (resolved once: no NUL, no "..", no
// relative path), decodes the Base64 content, and calls intakeSpecimen with the Downloads and
// Desktop folders under homeDir and the folders the user chose to scan in this run. Fails with
// kInvalidInput and the message to show.
platform::Result<VaultList> quarantineSpecimen(core::DesktopCore& core, const QuarantineRequest& request,
                                               const std::string& homeDir, IntakeOutcome* outcome = nullptr);

// Puts the specimen of the entry back where it was taken from, puts its SHA-256 on the
// allow-list, shreds the container and drops the entry. The write-back goes only to the folder
// recorded at intake, only while it is still that very folder (not a link swapped in since),
// never into the data folder, and never over an existing different file: the specimen then
// lands beside it as "<name> (restored)<extension>". A file with the same content already in
// place counts as restored. Nothing is written back for a placeholder, or for content that
// was uploaded for a path that was no real file at intake. The slow work (opening, writing,
// shredding) runs without the core mutex; the entry is marked busy meanwhile, so a second
// restore or delete of the same id does nothing. When the id has no entry, the container does
// not open, or the content cannot be put back, nothing changes. Returns the vault list.
VaultList restoreQuarantined(core::DesktopCore& core, const std::string& id);

// Shreds the container of the entry with that id (if one exists and no other operation holds
// it), drops every entry with the id and persists, also when nothing matched. The entry is
// saved as "DELETING" before the shred runs outside the mutex. Returns the vault list.
VaultList deleteQuarantined(core::DesktopCore& core, const std::string& id);

// Finishes or undoes what a crash interrupted, once at start-up before anything else runs:
// "SEALING" entries become "ISOLATED" (removing a source the intake meant to remove, if it is
// still the same file), "RESTORED" and "DELETING" entries are shredded and dropped, entries
// whose container is gone are dropped, and containers without an entry are listed again from
// their sealed description (or, for containers made before descriptions existed, from their
// content). Containers that do not open under the current key are left alone. What was done
// goes into the core's notice. Takes the core mutex.
void reconcileVault(core::DesktopCore& core);

// Steps of intake and restore, reported to the test hook as each one completes.
enum class VaultStep { kSealed, kRecorded, kSourceRemoved, kWrittenBack, kMarkedRestored, kShredded };
// Tests only: called after each step; throwing from it stands for the process dying there.
void setVaultStepHookForTesting(std::function<void(VaultStep)> hook);

// A copy of the vault list as shown (entries in flight left out), taken under the core mutex.
VaultList listQuarantine(core::DesktopCore& core);
// The same from a state the caller holds the core mutex for.
VaultList visibleQuarantineLocked(const core::PersistentState& state);

// The export report: appVersion, exportedAt, quarantineItems, rulePackVersion, scanHistory.
// Built under the core mutex; changes nothing.
core::Json exportQuarantineReport(core::DesktopCore& core);

// Empties the scan history, the vault (shredding each entry's container), the clean cache and
// the dismissals, keeping every setting; persists and returns the status after the save.
// Entries are saved as "DELETING" first and shredded outside the core mutex; entries another
// operation is working on are left to it.
core::VardelStatus eraseLocalFindings(core::DesktopCore& core);

// Picks the id for a new entry: "q-" and the Unix time in milliseconds, moved on to the next
// free number when an entry or a container already has it or this process already handed it
// out. Caller holds the core mutex.
std::string reserveQuarantineIdLocked(core::DesktopCore& core, std::int64_t nowMillis);

}  // namespace host::vault
