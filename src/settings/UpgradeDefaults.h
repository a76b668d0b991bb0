#pragma once
// Defaults of the upgrade settings. The information file's host is the dealer's
// choice (settings key "InfoAddress" in section "Upgrade"); the default names no
// server: ".invalid" is reserved and never resolves, and the updater does not even
// look it up.

namespace kova {

inline constexpr const char* UpgradeProduct = "DuridEvoreKova";
inline constexpr const char* DefaultUpgradeInfoAddress =
    "http://version-server.invalid/KOVA/DuridEvore/upgrade.inf";
// What the automatic check has before the check-version button gives it the real address.
inline constexpr const char* UpgradePlaceholderAddress = "http://no-server.invalid/";
// The maker's Ed25519 public key (Base64), settings key "PublicKey" in "Upgrade".
// Its private half is kept by the maker, outside this repository.
inline constexpr const char* DefaultUpgradePublicKey = "RvIjTqN/5OHX9UE6GLU++A7aZVKktdyWR1W0PCSArmo=";

} // namespace kova
