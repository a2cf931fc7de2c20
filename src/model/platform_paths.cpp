/*
 * Finds the folder of the running executable: a test override when one is set, otherwise the
 * module's own file name on Windows or the /proc/self/exe link elsewhere, falling back to the
 * current folder when the system lookup fails.
 */
#include "platform_paths.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
// A function-local static is built on first use, so the override exists whenever program_dir is
// first called.
std::optional<std::filesystem::path>& override_dir() {
    static std::optional<std::filesystem::path> dir;
    return dir;
}
}  // namespace

std::filesystem::path program_dir() {
    if (override_dir()) return *override_dir();
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    // A truncated name fills the whole buffer, so n equal to its size doubles it, e.g. 260 to 520,
    // and asks again.
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::filesystem::current_path();
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code ec;
    // The link names the executable itself; its parent is the folder wanted.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::absolute(".");
    return exe.parent_path();
#endif
}

void set_program_dir_override(std::optional<std::filesystem::path> dir) { override_dir() = std::move(dir); }
