/*
 * Keeps quarantined content and its description as sealed files in the vault directory. Each file
 * holds a fresh AES-GCM nonce followed by the sealed output, under the vault key. A container uses
 * its quarantine id as associated data, and a description uses "description:" plus the id, so a
 * file renamed to another id, or a file of the other kind, fails to open. Every public entry point
 * checks the id first, before building a path from it. Shredding overwrites and removes both files
 * of an id. Descriptions are JSON that carries the source record with base64-coded names and
 * optional file identities.
 */
#include "vault/vault.h"

#include "platform/crypto.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "vault/description.h"

namespace host::vault {
namespace {

using platform::ErrorCode;
using platform::makeError;

// Callers must pass an id that isValidQuarantineId has accepted. Only then can the id not add
// separators or ".." to the joined path.
std::string containerPath(const core::DesktopCore& core, const std::string& id) {
  return platform::joinPath(core.vaultDir(), id + std::string(kContainerExtension));
}

}  // namespace

// Accepts "q-" followed by one or more ASCII digits only. For example, "q-42" passes, while "q-",
// "q-4a" and "Q-42" fail.
bool isValidQuarantineId(std::string_view id) {
  if (id.size() < 3 || id.substr(0, 2) != "q-") return false;
  for (char c : id.substr(2)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

platform::Result<std::string> encryptQuarantineContainer(const core::DesktopCore& core, const std::string& id,
                                                         std::string_view plaintext) {
  if (!isValidQuarantineId(id)) return makeError(ErrorCode::kInvalidInput, "invalid quarantine id");
  // A new random nonce is drawn for each seal, because reusing a GCM nonce under the same key
  // breaks its security.
  std::string nonce = platform::randomBytes(platform::kGcmNonceBytes);
  // Passing the id as associated data ties the ciphertext to this id. Opening it under any other
  // id fails authentication.
  auto sealed = platform::aesGcmSeal(core.vaultKey(), nonce, plaintext, id);
  if (!sealed) return sealed.error();

  // The container layout is nonce then sealed bytes. decryptQuarantineContainer splits the data
  // back at kGcmNonceBytes.
  std::string container = std::move(nonce);
  container.reserve(platform::kGcmNonceBytes + sealed.value().size());
  container += sealed.value();
  // After the copy, the sealed buffer is emptied and its memory is released, so only the container
  // string holds the bytes while the write happens.
  sealed.value().clear();
  sealed.value().shrink_to_fit();

  const std::string path = containerPath(core, id);
  // The atomic write uses mode 0600, which gives access to the owner only.
  if (auto written = platform::writeFileAtomic(path, container, 0600); !written) return written.error();
  return path;
}

platform::Result<std::string> decryptQuarantineContainer(const core::DesktopCore& core, const std::string& id) {
  if (!isValidQuarantineId(id)) return makeError(ErrorCode::kInvalidInput, "invalid quarantine id");
  const std::string path = containerPath(core, id);
  auto data = platform::readFile(path);
  // Any read failure is reported as kNotFound, with the platform's message kept.
  if (!data) return makeError(ErrorCode::kNotFound, data.error().message);
  // Data shorter than a nonce cannot be split into nonce and ciphertext, so it is reported as
  // corrupted.
  if (data->size() < platform::kGcmNonceBytes) {
    return makeError(ErrorCode::kInvalidInput, std::string(kCorruptedContainer));
  }
  const std::string_view bytes(*data);
  // Returns the plaintext, or the open's error when the key, the id or the bytes do not match.
  return platform::aesGcmOpen(core.vaultKey(), bytes.substr(0, platform::kGcmNonceBytes),
                              bytes.substr(platform::kGcmNonceBytes), id);
}

// Reports nothing and tries both files, the container and the description, even when one of them
// is missing or fails.
void shredQuarantineContainer(const core::DesktopCore& core, const std::string& id) {
  if (!isValidQuarantineId(id)) return;  // such an id never named a container of ours
  for (const std::string& path : {containerPath(core, id), detail::descriptionPath(core, id)}) {
    auto info = platform::statPath(path);
    // Only an existing regular file with data is overwritten. A missing file goes straight to the
    // remove, which is ignored if it fails.
    if (info && info->isRegularFile && info->size > 0) {
      // One pass of random bytes over the whole length; a failed overwrite still ends in the delete.
      (void)platform::writeFile(path, platform::randomBytes(static_cast<std::size_t>(info->size)), 0600);
    }
    (void)platform::removeFile(path);  // a file that will not go away is left as it is
  }
}

namespace detail {
namespace {

// The prefix makes the associated data of a description differ from that of the container with the
// same id, so neither file opens as the other.
std::string descriptionAssociatedData(const std::string& id) { return "description:" + id; }

core::Json identityJson(const platform::FileIdentity& id) {
  return core::Json{{"device", id.device}, {"index", id.index}};
}

// Returns false, and leaves out unchanged, if the key is absent, is not an object, or lacks
// unsigned "device" and "index" numbers.
bool readIdentity(const core::Json& j, const char* key, platform::FileIdentity& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_object()) return false;
  auto d = it->find("device"), i = it->find("index");
  if (d == it->end() || i == it->end() || !d->is_number_unsigned() || !i->is_number_unsigned()) return false;
  out = platform::FileIdentity{d->get<std::uint64_t>(), i->get<std::uint64_t>()};
  return true;
}

}  // namespace

std::string descriptionPath(const core::DesktopCore& core, const std::string& id) {
  return platform::joinPath(core.vaultDir(), id + std::string(kDescriptionExtension));
}

// Seals the description in the same nonce-then-ciphertext layout as a container, under the
// prefixed associated data. The file identities are written only when HaveFolder or WasFile is
// set.
platform::Status writeDescription(const core::DesktopCore& core, const Description& d) {
  const std::string& id = d.Entry.ID;
  if (!isValidQuarantineId(id)) return makeError(ErrorCode::kInvalidInput, "invalid quarantine id");
  core::Json j = core::Json::object();
  j["entry"] = core::toJson(d.Entry);
  if (d.Source) {
    const SourceRecord& s = *d.Source;
    core::Json src = core::Json::object();
    // Base64 keeps the raw bytes of names that are not UTF-8; JSON text would repair them.
    src["path_base64"] = platform::toBase64(s.Path);
    src["folder_base64"] = platform::toBase64(s.Folder);
    src["name_base64"] = platform::toBase64(s.Name);
    if (s.HaveFolder) src["folder_identity"] = identityJson(s.FolderIdentity);
    src["was_file"] = s.WasFile;
    if (s.WasFile) src["file_identity"] = identityJson(s.FileIdentity);
    src["removal_intended"] = s.RemovalIntended;
    src["content_sha256"] = s.ContentSHA256;
    src["origin"] = s.Origin;
    j["source"] = std::move(src);
  }
  const std::string text = core::encodeStore(j);
  std::string nonce = platform::randomBytes(platform::kGcmNonceBytes);
  auto sealed = platform::aesGcmSeal(core.vaultKey(), nonce, text, descriptionAssociatedData(id));
  if (!sealed) return sealed.error();
  const std::string path = descriptionPath(core, id);
  if (auto written = platform::writeFileAtomic(path, nonce + sealed.value(), 0600); !written) return written.error();
  return platform::Ok{};
}

// Gives nullopt for every failure (bad id, unreadable file, short data, failed authentication, bad
// JSON, a mismatched entry or a bad source field) without telling them apart.
std::optional<Description> readDescription(const core::DesktopCore& core, const std::string& id) {
  if (!isValidQuarantineId(id)) return std::nullopt;
  auto data = platform::readFile(descriptionPath(core, id));
  if (!data || data->size() < platform::kGcmNonceBytes) return std::nullopt;
  const std::string_view bytes(*data);
  auto text = platform::aesGcmOpen(core.vaultKey(), bytes.substr(0, platform::kGcmNonceBytes),
                                   bytes.substr(platform::kGcmNonceBytes), descriptionAssociatedData(id));
  if (!text) return std::nullopt;
  auto j = core::parseObject(text.value());
  if (!j) return std::nullopt;
  Description d;
  const auto entry = j->find("entry");
  // The stored entry must name the requested id, which is a second check on top of the associated
  // data.
  if (entry == j->end() || !core::fromJson(*entry, d.Entry) || d.Entry.ID != id) return std::nullopt;
  if (auto src = j->find("source"); src != j->end() && src->is_object()) {
    SourceRecord s;
    core::FieldReader f(*src);
    std::string path64, folder64, name64;
    f.text("path_base64", path64);
    f.text("folder_base64", folder64);
    f.text("name_base64", name64);
    f.boolean("was_file", s.WasFile);
    f.boolean("removal_intended", s.RemovalIntended);
    f.text("content_sha256", s.ContentSHA256);
    f.text("origin", s.Origin);
    // A failure the reader reports for any of these fields drops the whole description, not only
    // its source.
    if (!f.ok()) return std::nullopt;
    // A name that fails to decode becomes an empty string rather than rejecting the record.
    s.Path = platform::decodeBase64(path64, platform::Base64Mode::kLongestPrefix).value_or("");
    s.Folder = platform::decodeBase64(folder64, platform::Base64Mode::kLongestPrefix).value_or("");
    s.Name = platform::decodeBase64(name64, platform::Base64Mode::kLongestPrefix).value_or("");
    // HaveFolder is derived from whether a valid folder identity is present, not from a stored
    // flag.
    s.HaveFolder = readIdentity(*src, "folder_identity", s.FolderIdentity);
    // WasFile is cleared when the file identity cannot be read, so WasFile being true always comes
    // with a usable FileIdentity.
    if (s.WasFile && !readIdentity(*src, "file_identity", s.FileIdentity)) s.WasFile = false;
    d.Source = std::move(s);
  }
  return d;
}

}  // namespace detail

}  // namespace host::vault
