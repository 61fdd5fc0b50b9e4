// A stand-in for the three outside libraries (built three times, under their three names): each
// export records what it was given in the file named by FAKE_OUTSIDE_OUT, or raises when the
// environment asks it to, as a broken library could.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {
bool raising() { return std::getenv("FAKE_OUTSIDE_RAISE") != nullptr; }
void record(const std::string& text) {
    const char* out = std::getenv("FAKE_OUTSIDE_OUT");
    if (!out) return;
    if (FILE* f = std::fopen(out, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned char hyqdgc(const char* path, void* application) {
    if (raising()) throw std::runtime_error("import failed");
    record(std::string("hyqdgc") + (application ? " app " : " none ") + path);
    return 1;
}

__attribute__((visibility("default"))) unsigned char hyqdgc_2014(const char* path, int unused) {
    if (raising()) throw std::runtime_error("import failed");
    record("hyqdgc_2014 " + std::to_string(unused) + " " + path);
    return 1;
}

// runVars: the client's run descriptor; the test reads back what the client set in it.
__attribute__((visibility("default"))) int CreateBaseForm(void* application, void*, void* runVars, int flag) {
    if (raising()) throw std::runtime_error("form failed");
    record(std::string(application ? "app " : "none ") + (runVars ? "runvars " : "none ") + std::to_string(flag));
    return 7;
}

}  // extern "C"
