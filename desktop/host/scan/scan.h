#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_core.h"
#include "core/records.h"
#include "platform/result.h"

// The scan engine: hashes, format label, entropy, the rule pack and the engine's own tests,
// scoring and verdicts, and the scans that read files from disk. Every scan ends in
// analyzeBuffer, which records its result in the core's state.
namespace host::scan {

// Largest content any scan analyses: 32 MiB.
inline constexpr std::size_t kMaxScanBytes = 33'554'432;

// The format labels; "Executable" and "Binary" in them are read by the engine's tests, so only
// native executables carry those words.
inline constexpr std::string_view kFormatPe = "Windows PE Executable (MZ/PE32+)";
inline constexpr std::string_view kFormatElf = "Linux ELF Binary";
inline constexpr std::string_view kFormatMachO = "macOS Mach-O / Universal Binary";
inline constexpr std::string_view kFormatJavaClass = "Java Class File";
inline constexpr std::string_view kFormatPdf = "Adobe PDF Document";
inline constexpr std::string_view kFormatOle2 = "Microsoft Office OLE2 Compound Document";
inline constexpr std::string_view kFormatOoxml = "Microsoft Office OOXML Container";
inline constexpr std::string_view kFormatOdf = "OpenDocument Container";
inline constexpr std::string_view kFormatJar = "Java Archive (JAR)";
inline constexpr std::string_view kFormatZip = "ZIP / Compressed Archive";
inline constexpr std::string_view kFormatGzip = "GZIP Compressed Stream";
inline constexpr std::string_view kFormatDeb = "Debian Software Package (.deb)";
inline constexpr std::string_view kFormatPng = "PNG Raster Image";
inline constexpr std::string_view kFormatJpeg = "JPEG Raster Image";
inline constexpr std::string_view kFormatGif = "GIF Raster Image";
inline constexpr std::string_view kFormatFont = "Font File (TrueType / OpenType / WOFF)";
inline constexpr std::string_view kFormatOneNote = "Microsoft OneNote Section";
inline constexpr std::string_view kFormatLnk = "Windows Shell Link (.lnk)";
inline constexpr std::string_view kFormatGeneric = "Generic Stream / Text / Script Payload";

// Labels a buffer by its leading magic bytes; ZIP containers also by the name's ending or, for
// OpenDocument and JAR files, by the name of their first member. Reads at most the first 128
// bytes. Pure, any thread.
std::string_view detectFormat(std::string_view name, std::string_view data);

// Shannon entropy of the whole buffer in bits per byte, rounded to two decimals (halves away
// from zero); 0 for an empty buffer. Pure, any thread.
double computeEntropy(std::string_view data);

// "CLEAN" below 25, "SUSPICIOUS" from 25 to 59, "MALICIOUS" from 60.
std::string_view verdictForScore(std::int64_t cappedScore);

// Analyses one file's content and records the result: hashes, format, entropy, the pack's
// rules and the engine's tests, score and verdict; then the history (newest first, one entry
// per content and name, at most 50) and, for a clean verdict, the clean cache, saved to the
// store. `name` is the last path element, `localPath` may be empty (uploads). With
// useCleanCache, content already known clean is answered at once from the cache and nothing
// is recorded. The caller keeps `data` within kMaxScanBytes. Takes the core mutex twice,
// briefly (lookups, then recording); never while hashing or matching. Any thread; never fails.
core::LocalAvScanResult analyzeBuffer(core::DesktopCore& core, std::string_view name, std::string_view localPath,
                                      std::string_view data, bool useCleanCache);

// Stores the reason for `sha256` exactly as sent and stamps it on the history entries with
// that exact hash; saves the store. Returns the whole updated history. Takes the core mutex.
std::vector<core::LocalAvScanResult> dismissFinding(core::DesktopCore& core, const std::string& sha256,
                                                    const std::string& reason);

// Sweeps homeDir/Downloads and homeDir/Desktop: the 12 most recently modified regular files
// of 1 byte to 32 MiB (quarantine containers and sub-folders left out), newest first, each
// analysed with the clean cache. Folders that are missing, unreadable or the vault itself
// are passed over. nullopt when homeDir is empty (home unknown). Reads the disk unlocked.
std::optional<std::vector<core::LocalAvScanResult>> scanUserDownloads(core::DesktopCore& core,
                                                                      const std::string& homeDir);

// Scans one named file, or the first 20 eligible files directly inside a named folder (by
// name order), without the clean cache. The path is trimmed and a leading "~/" expanded with
// homeDir (when not empty). Fails with the message to show: "path not found: %s", "file
// exceeds 32 MB local scan limit", "not a regular file: %s", or the platform's message when
// a named folder cannot be listed or a named file cannot be read.
platform::Result<std::vector<core::LocalAvScanResult>> scanCustomPath(core::DesktopCore& core, std::string_view path,
                                                                      const std::string& homeDir);

// Standard Base64 (RFC 4648 alphabet, "=" padding required, no line breaks); nullopt for
// anything else.
std::optional<std::string> decodeBase64(std::string_view text);

// The last element of a path written with slashes or backslashes: trailing separators and a
// leading volume name (drive letter, \\server\share) dropped; "." for an empty path and a
// single backslash when nothing else is left.
std::string lastPathElement(std::string_view path);

// The text without leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view text);

}  // namespace host::scan
