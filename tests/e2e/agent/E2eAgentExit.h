#pragma once
// What the agent does for the end of the program it is loaded into.
//
// Mesa's GL driver (dri/*_dri.so), which Qt's GLX integration loads, is unloaded again when the X
// connection closes, before LeakSanitizer looks at the heap at exit. On some processors (Mesa's CPU
// detection on AMD's) the driver keeps a block of its own until then: LeakSanitizer sees it unreferenced
// from a module that is gone, cannot name a frame of it, and so no suppression can match it, and the
// program ends as if it leaked. Keeping the driver mapped until exit leaves the block reachable from the
// driver's own data, as it is while the program runs; leaks of ours are still found.
namespace e2eagent {

// Keeps every GL driver the process has loaded so far mapped until exit (RTLD_NODELETE), now and once
// more just before the application closes its X connection; at exit, prints
// "E2E exit gl-drivers=<loaded> mapped=<still mapped>" on standard output, before the leak check.
void keepGlDriversToExit();

// Drops a block of our own, for the tests that show a leak of ours still fails the program.
void leakABlock();

} // namespace e2eagent
