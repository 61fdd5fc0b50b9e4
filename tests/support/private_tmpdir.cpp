// Every test program works in a temporary folder of its own. CTest runs the cases of many programs
// side by side, and some files have fixed names under the temporary folder (the card reader's
// output, for one); with TMPDIR pointing at a private folder, two cases never read each other's.
// The folder goes when the program ends.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct PrivateTemporaryFolder {
    std::string folder;
    PrivateTemporaryFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/veltrane-test-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            folder = pattern;
            ::setenv("TMPDIR", folder.c_str(), 1);
        }
    }
    ~PrivateTemporaryFolder() {
        if (folder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

PrivateTemporaryFolder privateFolder;

}  // namespace
