// The files the engine itself keeps in an add-on's folder, and how it names the settings files
// as the add-on shipped them: one place, for the install, the guard and the tool file reader.
#pragma once

#include <string>

namespace changer {

// Held while a command changes the folder (its byte-range lock is what installs wait on).
constexpr const char* kLockFile = "changer-install.lock";
// The record of an install under way, which the next command follows after a crash.
constexpr const char* kUnfinishedRecord = "changer-unfinished-install.txt";
// What the last install replaced: never a tool's target, never a backup.
constexpr const char* kLastChangeFile = "changer-last-change.txt";

// The files no install writes as a target and no target may lead to.
constexpr const char* kBookkeepingFiles[] = {kLockFile, kUnfinishedRecord};

// Where the first install keeps a settings file as the add-on shipped it:
// "Car.ini" -> "Car-ini.original", as the backups are named.
std::string originalOf(const std::string& file);

// Where an earlier version's original goes once a changed file becomes the original: the n-th
// version kept (from 1, the oldest), "Car.ini" -> "Car-ini.1.original", so that the versions
// sort by age beside the newest, "Car-ini.original".
std::string earlierOriginalOf(const std::string& file, unsigned n);

}  // namespace changer
