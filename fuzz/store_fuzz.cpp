// libFuzzer target for the desktop store's reader: any file content opens without a crash,
// keeps what reads, and leaves a store that the next open reads clean, with the same entries.
#include "engine/core/Log.h"
#include "platform/desktop/FileStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    // In memory where there is such a folder: the store syncs every write to the disk.
    static const fs::path dir = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                                ("mv-store-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "store.txt";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    eng::Log log;
    eng::desktop::FileStore store(file, log);
    const auto entries = store.entries();
    std::vector<std::string> lines;
    eng::Log again;
    again.addListener([&](std::string_view l) { lines.emplace_back(l); });
    eng::desktop::FileStore reopened(file, again);
    // An empty file stays empty (nothing was worth writing), and says so again.
    if (size > 0 && (!lines.empty() || reopened.entries() != entries)) {
        std::fprintf(stderr, "the store does not read back clean: %s\n", lines.empty() ? "other entries" : lines[0].c_str());
        std::abort();
    }
    return 0;
}
