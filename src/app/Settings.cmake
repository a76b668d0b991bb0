# The settings file: load and save over the settings page's values.
target_sources(kova_app PRIVATE Settings.h Settings.cpp)
