#include "store/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/paths.h"

namespace host::store {
namespace {

// Each entry brings the schema from its index to the next version, in one transaction with
// the version stamp. Entries are only ever appended: a database keeps whatever an older
// program wrote and is carried forward step by step.
constexpr std::string_view kMigrations[] = {
    // 1: results, clean cache, file metadata, allow-list, exclusions, events.
    R"sql(
CREATE TABLE scan_results(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  sha256 TEXT NOT NULL, filename TEXT NOT NULL, local_path TEXT NOT NULL,
  verdict TEXT NOT NULL, risk_score INTEGER NOT NULL, scanned_at TEXT NOT NULL,
  result_json TEXT NOT NULL);
CREATE TABLE clean_cache(sha256 TEXT PRIMARY KEY, judged_at TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE file_meta(
  device INTEGER NOT NULL, file_id INTEGER NOT NULL,
  size INTEGER NOT NULL, modified_ns INTEGER NOT NULL,
  sha256 TEXT NOT NULL, verdict TEXT NOT NULL, pack_version TEXT NOT NULL,
  PRIMARY KEY(device, file_id)) WITHOUT ROWID;
CREATE TABLE allowlist(
  sha256 TEXT PRIMARY KEY, filename TEXT NOT NULL, added_at TEXT NOT NULL, how TEXT NOT NULL,
  added_seq INTEGER NOT NULL);
CREATE TABLE exclusions(
  kind TEXT NOT NULL, value TEXT NOT NULL, added_seq INTEGER NOT NULL,
  PRIMARY KEY(kind, value));
CREATE TABLE events(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, kind TEXT NOT NULL, json TEXT NOT NULL);
)sql",
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// Results are trimmed in steps, so the delete runs once per this many inserts, not per insert.
constexpr std::int64_t kTrimEvery = 1024;

platform::Error dbError(sqlite3* db, std::string_view what) {
  return platform::makeError(platform::ErrorCode::kUnavailable,
                             "scan database: " + std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

// Hashes are kept in lower case, as scan results write them.
std::string lowerHex(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s_, nullptr) !=
        SQLITE_OK) {
      s_ = nullptr;
    }
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(Stmt&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  Stmt& operator=(Stmt&& o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// One use of a prepared statement: binds by position, steps, reads columns; resets on the way out.
class Use {
 public:
  explicit Use(const Stmt& s) : s_(s.get()) {}
  ~Use() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  Use& text(std::string_view v) {
    if (s_) sqlite3_bind_text(s_, ++bound_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Use& integer(std::int64_t v) {
    if (s_) sqlite3_bind_int64(s_, ++bound_, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code; SQLITE_MISUSE for a statement that never prepared.
  int step() { return s_ ? sqlite3_step(s_) : SQLITE_MISUSE; }
  bool ok() { return step() == SQLITE_DONE; }

  std::string textAt(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
  }
  std::int64_t integerAt(int col) const { return sqlite3_column_int64(s_, col); }

 private:
  sqlite3_stmt* s_;
  int bound_ = 0;
};

int execAll(sqlite3* db, std::string_view sql) {
  return sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, nullptr);
}

int userVersion(sqlite3* db, int& version) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      version = sqlite3_column_int(s, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(s);
  return rc;
}

// Brings the schema to kSchemaVersion. A database stamped newer than this program knows is
// used as it is: later versions only ever add.
int migrate(sqlite3* db) {
  int version = 0;
  if (int rc = userVersion(db, version); rc != SQLITE_OK) return rc;
  for (int v = version; v < kSchemaVersion; ++v) {
    std::string step = "BEGIN IMMEDIATE;";
    step += kMigrations[v];
    step += "PRAGMA user_version=" + std::to_string(v + 1) + ";COMMIT;";
    if (int rc = execAll(db, step); rc != SQLITE_OK) {
      (void)execAll(db, "ROLLBACK");  // nothing of the half-applied step stays
      return rc;
    }
  }
  return SQLITE_OK;
}

// Opens and prepares one database file. The result code tells a damaged file (to be moved
// aside) from one that is merely unavailable. `shared`: the connection also serves the reads,
// from other threads (SQLite then serializes its use itself).
int openAt(const std::string& path, sqlite3** out, bool shared = false) {
  sqlite3* db = nullptr;
  const int threading = shared ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | threading, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // The journal mode is the first read of the file, so a file that is not a database fails here.
    rc = execAll(db, "PRAGMA journal_mode=WAL");
  }
  // A commit then reaches the operating system before it returns, so a killed process loses
  // nothing; the disk flush waits for checkpoints, except where a change asks for it.
  if (rc == SQLITE_OK) rc = execAll(db, "PRAGMA synchronous=NORMAL");
  if (rc == SQLITE_OK) rc = migrate(db);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return rc;
  }
  *out = db;
  return SQLITE_OK;
}

// A second connection for reads: with the write-ahead log it reads the last commit while the
// writer works, so a scan's look-ups never wait for another scan's group of writes.
sqlite3* openReader(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      execAll(db, "PRAGMA query_only=1") != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

struct Store::Impl {
  sqlite3* db = nullptr;      // the one writer
  sqlite3* reader = nullptr;  // reads; the writer itself (opened shared) for a database in memory
  std::mutex mutex;           // the writer and its statements
  std::mutex readerMutex;     // the reader's statements
  std::int64_t insertsSinceTrim = 0;

  Stmt isClean, insertClean, touchClean, countClean;
  Stmt insertResult, trimResults, countResults;
  Stmt getMeta, putMeta, cleanStamps;
  Stmt listAllow, putAllow, delAllow;
  Stmt listExclusions, putExclusion, delExclusion;
  Stmt putEvent, trimEvents, eventsAfter;

  Impl(sqlite3* handle, sqlite3* readHandle) : db(handle), reader(readHandle ? readHandle : handle) {
    isClean = Stmt(reader, "SELECT 1 FROM clean_cache WHERE sha256=?");
    insertClean = Stmt(db, "INSERT OR IGNORE INTO clean_cache(sha256, judged_at) VALUES(?, ?)");
    touchClean = Stmt(db, "UPDATE clean_cache SET judged_at=? WHERE sha256=? AND judged_at<?");
    countClean = Stmt(reader, "SELECT COUNT(*) FROM clean_cache");
    insertResult = Stmt(db,
                        "INSERT INTO scan_results(sha256, filename, local_path, verdict, risk_score, scanned_at, "
                        "result_json) VALUES(?, ?, ?, ?, ?, ?, ?)");
    trimResults = Stmt(db, "DELETE FROM scan_results WHERE seq <= (SELECT MAX(seq) FROM scan_results) - ?");
    countResults = Stmt(reader, "SELECT COUNT(*) FROM scan_results");
    getMeta = Stmt(reader,
                   "SELECT size, modified_ns, sha256, verdict, pack_version FROM file_meta WHERE device=? AND "
                   "file_id=?");
    cleanStamps = Stmt(reader,
                       "SELECT device, file_id, size, modified_ns FROM file_meta WHERE verdict='CLEAN' AND "
                       "pack_version=?");
    putMeta = Stmt(db,
                   "INSERT OR REPLACE INTO file_meta(device, file_id, size, modified_ns, sha256, verdict, "
                   "pack_version) VALUES(?, ?, ?, ?, ?, ?, ?)");
    listAllow = Stmt(reader, "SELECT sha256, filename, added_at, how FROM allowlist ORDER BY added_seq DESC");
    putAllow = Stmt(db,
                    "INSERT OR REPLACE INTO allowlist(sha256, filename, added_at, how, added_seq) VALUES(?, ?, ?, "
                    "?, (SELECT IFNULL(MAX(added_seq), 0) + 1 FROM allowlist))");
    delAllow = Stmt(db, "DELETE FROM allowlist WHERE sha256=?");
    listExclusions = Stmt(reader, "SELECT kind, value FROM exclusions ORDER BY added_seq");
    putExclusion = Stmt(db,
                        "INSERT OR IGNORE INTO exclusions(kind, value, added_seq) VALUES(?, ?, (SELECT "
                        "IFNULL(MAX(added_seq), 0) + 1 FROM exclusions))");
    delExclusion = Stmt(db, "DELETE FROM exclusions WHERE kind=? AND value=?");
    putEvent = Stmt(db, "INSERT INTO events(at, kind, json) VALUES(?, ?, ?)");
    trimEvents = Stmt(db, "DELETE FROM events WHERE seq <= ?");
    eventsAfter = Stmt(reader, "SELECT seq, at, kind, json FROM events WHERE seq > ? ORDER BY seq LIMIT ?");
  }
  ~Impl() {
    // Statements are finalized after this body; close_v2 waits for them.
    if (reader != db) sqlite3_close_v2(reader);
    sqlite3_close_v2(db);
  }

  // The lock for the reader's statements.
  std::unique_lock<std::mutex> readLock() { return std::unique_lock<std::mutex>(readerMutex); }

  // Runs `body` inside one transaction; with `durable` the commit is flushed to the disk
  // itself before it returns. Any failure rolls the whole change back.
  template <typename F>
  platform::Status transaction(bool durable, F&& body) {
    if (durable) (void)execAll(db, "PRAGMA synchronous=FULL");  // if refused: still committed, flushed later
    platform::Status result = platform::Ok{};
    if (execAll(db, "BEGIN IMMEDIATE") != SQLITE_OK) {
      result = dbError(db, "begin");
    } else if (!body()) {
      result = dbError(db, "write");
      (void)execAll(db, "ROLLBACK");
    } else if (execAll(db, "COMMIT") != SQLITE_OK) {
      result = dbError(db, "commit");
      (void)execAll(db, "ROLLBACK");
    }
    if (durable) (void)execAll(db, "PRAGMA synchronous=NORMAL");
    return result;
  }

  std::int64_t count(const Stmt& s) {
    Use q(s);
    return q.step() == SQLITE_ROW ? q.integerAt(0) : 0;
  }
};

Store::Store(std::unique_ptr<Impl> impl, bool persistent, std::string movedAside)
    : impl_(std::move(impl)), persistent_(persistent), movedAside_(std::move(movedAside)) {
  std::scoped_lock lock(impl_->mutex);
  {
    auto read = impl_->readLock();
    cleanCount_.store(impl_->count(impl_->countClean));
  }
  (void)loadExclusionsLocked();  // an unreadable list reads as empty
  (void)loadAllowedLocked();     // likewise
}

Store::~Store() = default;

std::unique_ptr<Store> Store::open(const std::string& path) {
  // Made owner-only before SQLite sees it: the database and its journals take this file's mode.
  if (!platform::pathExists(path)) (void)platform::writeFile(path, "", 0600);
  sqlite3* db = nullptr;
  int rc = openAt(path, &db);
  std::string movedAside;
  if (rc != SQLITE_OK && isDamage(rc)) {
    // Never overwrite the only copy: the damaged file and its journals keep their content
    // under a name of their own, where a person or a repair tool can still read them.
    const std::string aside = path + ".damaged-" + std::to_string(platform::nowUnixSeconds());
    if (platform::renamePath(path, aside)) {
      movedAside = aside;
      for (const char* journal : {"-wal", "-shm", "-journal"}) {
        if (platform::pathExists(path + journal)) (void)platform::renamePath(path + journal, aside + journal);
      }
      (void)platform::writeFile(path, "", 0600);
      rc = openAt(path, &db);
    }
  }
  bool persistent = rc == SQLITE_OK;
  if (!persistent) {
    // No usable file: this run keeps its scan data in memory and the file stays untouched.
    if (openAt(":memory:", &db, true) != SQLITE_OK) db = nullptr;
  }
  sqlite3* reader = persistent ? openReader(path) : nullptr;
  if (persistent && !reader) {
    // No second connection: the writer serves the reads too, opened for use from any thread.
    sqlite3_close_v2(db);
    if (openAt(path, &db, true) != SQLITE_OK) {
      persistent = false;
      if (openAt(":memory:", &db, true) != SQLITE_OK) db = nullptr;
    }
  }
  return std::unique_ptr<Store>(new Store(std::make_unique<Impl>(db, reader), persistent, std::move(movedAside)));
}

int Store::schemaVersion() const {
  std::scoped_lock lock(impl_->mutex);  // the writer's own view
  int version = 0;
  (void)userVersion(impl_->db, version);
  return version;
}

bool Store::isKnownClean(const std::string& sha256) {
  auto lock = impl_->readLock();
  Use q(impl_->isClean);
  return q.text(sha256).step() == SQLITE_ROW;
}

platform::Status Store::importCleanCache(const std::map<std::string, std::string>& entries) {
  std::scoped_lock lock(impl_->mutex);
  std::int64_t added = 0;
  auto status = impl_->transaction(true, [&] {
    for (const auto& [sha256, at] : entries) {
      Use insert(impl_->insertClean);
      if (!insert.text(sha256).text(at).ok()) return false;
      if (sqlite3_changes(impl_->db) > 0) {
        ++added;
        continue;
      }
      Use touch(impl_->touchClean);
      if (!touch.text(at).text(sha256).text(at).ok()) return false;
    }
    return true;
  });
  if (status) cleanCount_.fetch_add(added);
  return status;
}

platform::Status Store::commitScans(const ScanBatchWrite& batch) {
  if (batch.results.empty() && batch.clean.empty() && batch.files.empty()) return platform::Ok{};
  std::scoped_lock lock(impl_->mutex);
  Impl& d = *impl_;
  std::int64_t added = 0;
  bool trim = false;
  auto status = d.transaction(false, [&] {
    for (const auto& r : batch.results) {
      Use q(d.insertResult);
      if (!q.text(r.sha256)
               .text(r.filename)
               .text(r.localPath)
               .text(r.verdict)
               .integer(r.riskScore)
               .text(r.scannedAt)
               .text(r.resultJson)
               .ok()) {
        return false;
      }
    }
    if (d.insertsSinceTrim + static_cast<std::int64_t>(batch.results.size()) >= kTrimEvery) {
      Use q(d.trimResults);
      if (!q.integer(kResultsKept).ok()) return false;
      trim = true;
    }
    for (const auto& [sha256, at] : batch.clean) {
      Use insert(d.insertClean);
      if (!insert.text(sha256).text(at).ok()) return false;
      if (sqlite3_changes(d.db) > 0) {
        ++added;
        continue;
      }
      Use touch(d.touchClean);
      if (!touch.text(at).text(sha256).text(at).ok()) return false;
    }
    for (const auto& f : batch.files) {
      Use q(d.putMeta);
      if (!q.integer(static_cast<std::int64_t>(f.device))
               .integer(static_cast<std::int64_t>(f.fileId))
               .integer(f.size)
               .integer(f.modifiedUnixNanos)
               .text(f.sha256)
               .text(f.verdict)
               .text(f.packVersion)
               .ok()) {
        return false;
      }
    }
    return true;
  });
  if (status) {
    cleanCount_.fetch_add(added);
    d.insertsSinceTrim = trim ? 0 : d.insertsSinceTrim + static_cast<std::int64_t>(batch.results.size());
  }
  return status;
}

std::int64_t Store::resultCount() {
  auto lock = impl_->readLock();
  return impl_->count(impl_->countResults);
}

std::optional<FileMeta> Store::fileMeta(std::uint64_t device, std::uint64_t fileId) {
  auto lock = impl_->readLock();
  Use q(impl_->getMeta);
  if (q.integer(static_cast<std::int64_t>(device)).integer(static_cast<std::int64_t>(fileId)).step() != SQLITE_ROW) {
    return std::nullopt;
  }
  return FileMeta{device, fileId, q.integerAt(0), q.integerAt(1), q.textAt(2), q.textAt(3), q.textAt(4)};
}

std::optional<std::vector<FileStamp>> Store::cleanFileStamps(std::string_view packVersion, std::size_t atMost) {
  auto lock = impl_->readLock();
  Use q(impl_->cleanStamps);
  q.text(std::string(packVersion));
  std::vector<FileStamp> out;
  while (q.step() == SQLITE_ROW) {
    if (out.size() == atMost) return std::nullopt;
    out.push_back({static_cast<std::uint64_t>(q.integerAt(0)), static_cast<std::uint64_t>(q.integerAt(1)),
                   q.integerAt(2), q.integerAt(3)});
  }
  // Sorted here: the database orders the identities as signed numbers.
  std::sort(out.begin(), out.end(), [](const FileStamp& a, const FileStamp& b) { return a.key() < b.key(); });
  return out;
}

std::vector<AllowEntry> Store::allowList() {
  auto lock = impl_->readLock();
  std::vector<AllowEntry> out;
  Use q(impl_->listAllow);
  while (q.step() == SQLITE_ROW) out.push_back({q.textAt(0), q.textAt(1), q.textAt(2), q.textAt(3)});
  return out;
}

std::optional<AllowEntry> Store::allowEntry(const std::string& sha256) {
  std::shared_ptr<const std::unordered_map<std::string, AllowEntry>> allowed;
  {
    std::scoped_lock lock(allowedMutex_);
    allowed = allowed_;
  }
  const auto it = allowed->find(lowerHex(sha256));
  if (it == allowed->end()) return std::nullopt;
  return it->second;
}

platform::Status Store::loadAllowedLocked() {
  auto fresh = std::make_shared<std::unordered_map<std::string, AllowEntry>>();
  auto read = impl_->readLock();
  Use q(impl_->listAllow);
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    AllowEntry e{q.textAt(0), q.textAt(1), q.textAt(2), q.textAt(3)};
    fresh->emplace(e.sha256, std::move(e));
  }
  std::scoped_lock lock(allowedMutex_);
  allowed_ = std::move(fresh);
  if (rc != SQLITE_DONE) return dbError(impl_->db, "read allow-list");
  return platform::Ok{};
}

platform::Status Store::allow(const AllowEntry& e) {
  std::scoped_lock lock(impl_->mutex);
  auto status = impl_->transaction(true, [&] {
    Use q(impl_->putAllow);
    return q.text(lowerHex(e.sha256)).text(e.filename).text(e.addedAt).text(e.how).ok();
  });
  if (!status) return status;
  return loadAllowedLocked();
}

platform::Result<bool> Store::disallow(const std::string& sha256) {
  std::scoped_lock lock(impl_->mutex);
  bool removed = false;
  auto status = impl_->transaction(true, [&] {
    Use q(impl_->delAllow);
    if (!q.text(lowerHex(sha256)).ok()) return false;
    removed = sqlite3_changes(impl_->db) > 0;
    return true;
  });
  if (!status) return status.error();
  if (auto reloaded = loadAllowedLocked(); !reloaded) return reloaded.error();
  return removed;
}

std::shared_ptr<const Exclusions> Store::exclusions() const {
  std::scoped_lock lock(exclusionsMutex_);
  return exclusions_;
}

platform::Status Store::loadExclusionsLocked() {
  auto fresh = std::make_shared<Exclusions>();
  auto read = impl_->readLock();
  Use q(impl_->listExclusions);
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    (q.textAt(0) == "folder" ? fresh->folders : fresh->extensions).push_back(q.textAt(1));
  }
  std::scoped_lock lock(exclusionsMutex_);
  exclusions_ = std::move(fresh);
  if (rc != SQLITE_DONE) return dbError(impl_->db, "read exclusions");
  return platform::Ok{};
}

platform::Status Store::addExclusion(bool folder, const std::string& value) {
  std::scoped_lock lock(impl_->mutex);
  auto status = impl_->transaction(true, [&] {
    Use q(impl_->putExclusion);
    return q.text(folder ? "folder" : "extension").text(value).ok();
  });
  if (!status) return status;
  return loadExclusionsLocked();
}

platform::Status Store::removeExclusion(bool folder, const std::string& value) {
  std::scoped_lock lock(impl_->mutex);
  auto status = impl_->transaction(true, [&] {
    Use q(impl_->delExclusion);
    return q.text(folder ? "folder" : "extension").text(value).ok();
  });
  if (!status) return status;
  return loadExclusionsLocked();
}

platform::Result<std::int64_t> Store::appendEvent(const std::string& at, const std::string& kind,
                                                  const std::string& json) {
  std::scoped_lock lock(impl_->mutex);
  std::int64_t seq = 0;
  auto status = impl_->transaction(false, [&] {
    Use put(impl_->putEvent);
    if (!put.text(at).text(kind).text(json).ok()) return false;
    seq = sqlite3_last_insert_rowid(impl_->db);
    Use trim(impl_->trimEvents);
    return trim.integer(seq - kEventsKept).ok();
  });
  if (!status) return status.error();
  return seq;
}

std::vector<Event> Store::eventsAfter(std::int64_t afterSeq, std::size_t limit) {
  auto lock = impl_->readLock();
  std::vector<Event> out;
  Use q(impl_->eventsAfter);
  q.integer(afterSeq).integer(static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
  while (q.step() == SQLITE_ROW) out.push_back({q.integerAt(0), q.textAt(1), q.textAt(2), q.textAt(3)});
  return out;
}

platform::Status Store::eraseFindings() {
  std::scoped_lock lock(impl_->mutex);
  auto status = impl_->transaction(true, [&] {
    return execAll(impl_->db,
                   "DELETE FROM scan_results; DELETE FROM clean_cache; DELETE FROM file_meta; DELETE FROM "
                   "events;") == SQLITE_OK;
  });
  if (status) cleanCount_.store(0);
  return status;
}

}  // namespace host::store
