// The ordinary build links each fuzz target's file with this main, which never calls it: a fuzz
// target that names the wrong libraries then fails every build, not only the fuzz preset's.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char**) { return argc > 1000 ? LLVMFuzzerTestOneInput(nullptr, 0) : 0; }
