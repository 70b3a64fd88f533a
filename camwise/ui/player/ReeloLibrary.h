#pragma once
// One reference to the player library, loaded at run time from the program folder's "Reelctl"
// folder. Functions are found by name on every call, so a library without one of them still serves
// the others.
#include <QString>

namespace camwise {

class ReeloLibrary
{
public:
    // Loads "<application folder>/Reelctl/libReelctl.so"; a failure leaves the reference empty and is
    // not reported (the callers answer as without the library).
    ReeloLibrary();
    ~ReeloLibrary();
    ReeloLibrary(const ReeloLibrary&) = delete;
    ReeloLibrary& operator=(const ReeloLibrary&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // Null without the library or the function.
    void* function(const char* name) const;

    template <typename F> F find(const char* name) const { return reinterpret_cast<F>(function(name)); }

    // "Reelctl/libReelctl.so" in the program folder: the library is only ever opened by this absolute
    // path (in the file system's encoding), never by a name the loader's search path resolves.
    static QString libraryPath();

private:
    void* m_handle = nullptr;
};

} // namespace camwise
