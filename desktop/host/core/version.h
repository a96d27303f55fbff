#pragma once

#include <string_view>

namespace host::core {

inline constexpr std::string_view kAppVersion = "1.0.0";
// Names this engine and its build; stands ahead of the rule pack line in scan results and
// ahead of the server line in the ping.
inline constexpr std::string_view kEngineLabel = "Vardel C++20 Engine 1.0.0";
// The short implementation label inside the first module's name.
inline constexpr std::string_view kEngineShortLabel = "C++20";

}  // namespace host::core
