#pragma once

namespace kova {
inline constexpr const char* AppVersion = KOVA_VERSION; // the project version of CMakeLists.txt
inline constexpr const char* AppExeName = "DuridEvoreKova";
inline constexpr const char* SettingsFileName = "DavarOzav.ini";
} // namespace kova
