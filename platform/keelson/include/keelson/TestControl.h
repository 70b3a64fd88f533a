#pragma once
// Included first by every layer's *TestControl header. Those headers are for tests and benchmarks only:
// their targets (vistro_add_test, vistro_add_bench) and the sources that implement a layer's test
// functions are compiled with VISTRO_TEST_CONTROL, so product code that includes one by mistake fails to
// build instead of reaching a test hook.
//
// The shared style of a seam: FailCall(Fault) injects failures, Journal() / Journal(function) give the
// calls made, ClearFaults() / ClearJournal() forget them, and Reset() returns the layer to its start.
#ifndef VISTRO_TEST_CONTROL
#error "A *TestControl header is for tests and benchmarks; product code must not include it."
#endif

#include "keelson/CallRecorder.h"
