// Where the program lives.  Every file the game reads or writes is found
// from the folder of its executable, never from the working directory.
#pragma once

#include <filesystem>
#include <optional>

// The folder that holds the running executable (absolute).
std::filesystem::path program_dir();

// Tests point the program folder somewhere else; nullopt restores the real one.
void set_program_dir_override(std::optional<std::filesystem::path> dir);
