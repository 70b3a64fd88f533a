// Loads a module with thread-local state the way Vistro loads its plug-in, and puts that state's block
// where this toolchain's leak checker misreads it: its first byte at a page's 16th byte. The checker's
// runtime then takes the 16 bytes before the block for the header glibc once put there, reads a start
// and a size out of the allocator's own chunk header, and at exit its tracer scans that made-up range
// and crashes ("Tracer caught signal 11"). The test environment keeps it from recording such blocks
// (cmake/VistroTests.cmake); with that, this program ends cleanly.
// Usage: leakcheck_child MODULE. Prints the block's offset in its page; exits 0, or 2 when the module
// cannot be used.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

int main(int argc, char* argv[])
{
    void* module = argc > 1 ? ::dlopen(argv[1], RTLD_NOW) : nullptr;
    auto* touch = module ? reinterpret_cast<char* (*)()>(::dlsym(module, "touchBlock")) : nullptr;
    if (!touch) {
        std::fprintf(stderr, "leakcheck_child: no module: %s\n", module ? "no touchBlock" : ::dlerror());
        return 2;
    }
    // The allocator hands out one size's chunks one after the other: once a chunk ends a page, the
    // next of that size (the module's block, allocated on first use) starts the next page, after its
    // 16 bytes of chunk header.
    std::vector<void*> taken;
    taken.reserve(100000);
    while (taken.size() < taken.capacity()) {
        taken.push_back(std::malloc(8));
        if ((reinterpret_cast<std::uintptr_t>(taken.back()) & 4095) == 4096 - 16) {
            break;
        }
    }
    const char* block = touch();
    for (void* chunk : taken) {
        std::free(chunk);
    }
    std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(block) & 4095));
    return 0;
}
