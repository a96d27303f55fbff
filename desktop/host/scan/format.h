#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The kinds of content the engine tells apart: each has a label (shown as `file_format`) and a
// name by which the rule pack's scopes refer to it.
namespace host::scan {

enum class FormatKind : std::uint8_t {
  kPe,
  kElf,
  kMachO,
  kJavaClass,
  kPdf,
  kOle2,
  kOoxml,
  kOdf,
  kJar,
  kZip,
  kGzip,
  kDeb,
  kPng,
  kJpeg,
  kGif,
  kFont,
  kOneNote,
  kLnk,
  kGeneric,
  // Not found by magic bytes: the decompressed source of a VBA module, taken out of an OLE2
  // container by the engine.
  kVbaMacro,
};
inline constexpr int kFormatKindCount = static_cast<int>(FormatKind::kVbaMacro) + 1;

// The kind of a buffer by its first bytes (and, for ZIP containers, the name's ending). Pure.
FormatKind detectFormatKind(std::string_view name, std::string_view data);

// The label shown for a kind.
std::string_view formatLabel(FormatKind kind);

// The name the pack's scopes use for a kind ("pe", "pdf", "vba", ...), and back; nullopt for a
// name no kind has.
std::string_view formatScopeName(FormatKind kind);
std::optional<FormatKind> formatFromScopeName(std::string_view name);

// Whether the kind is a container the engine opens to analyse its members.
bool isContainerFormat(FormatKind kind);

}  // namespace host::scan
