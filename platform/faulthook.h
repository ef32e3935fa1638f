// A test seam of the platform layer: failures injected where it changes a file, so that tests can show
// what the program does when a write fails half-way. Nothing outside tests installs a hook.
#pragma once

namespace platform
{
namespace testing
{

/// The places where the platform layer changes a file, for injecting failures in tests.
enum class FaultPoint
{
    RecordWrite, ///< setting or removing the DOS attribute record
    ModeWrite,   ///< changing the permission bits (read-only)
    TimeWrite    ///< writing access/modification times
};

/// Test seam: called before each change at `point` to the file `path`; a non-zero result makes that change
/// fail with that errno value without touching the file. Null (the default) injects nothing.
using FaultHook = int (*)(FaultPoint point, const char* path);

/// Installs `hook` (null removes it) for every thread; returns the previous one.
FaultHook SetFaultHook(FaultHook hook);

} // namespace testing
} // namespace platform
