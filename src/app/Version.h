/*
 * Compile-time constants for the program's version, executable name and settings file.
 */
#pragma once

namespace kova {
inline constexpr const char* AppVersion = "10.3.1";
inline constexpr const char* AppExeName = "DuridEvoreKova";
inline constexpr const char* SettingsFileName = "DavarOzav.ini";
} // namespace kova
