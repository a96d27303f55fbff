#pragma once

#include <optional>
#include <string>
#include <string_view>

// Parts of a file's structure that some rules read instead of its raw bytes. Each reader is
// pure, bounded by the input, and gives an empty text for anything it cannot make sense of.
namespace host::scan {

// The DLL and function names a PE image imports (normal and delay-loaded imports), one per
// line. Names the image exports are left out: a system DLL offering a function is not a
// program calling it. nullopt when the data holds no PE header to read (a bare "MZ" stub, a
// damaged image): then nothing tells imports from other text.
std::optional<std::string> peImportedNames(std::string_view data);

// The action dictionaries a PDF runs by itself: those its /OpenAction and every /AA
// (additional actions) entry lead to, directly or through indirect objects (object streams
// included) and /Next chains. Names written with #xx escapes are given decoded. An /OpenAction
// that is a destination (an array that only sets the view) leads to no action.
std::string pdfAutoActions(std::string_view data);

}  // namespace host::scan
