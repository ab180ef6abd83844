/*
 * Builds the platform text from macros the compiler predefines, so it names the system and
 * processor the program was built for, not those it finds when running.
 */
#include "app/platform.h"

#include <fmt/format.h>

namespace vellumix::app {
namespace {

constexpr std::string_view kOs =
#if defined(__linux__)
    "linux";
#elif defined(__APPLE__)
    "darwin";
#else
    "unknown";
#endif

constexpr std::string_view kArch =
#if defined(__x86_64__)
    "amd64";
#elif defined(__aarch64__)
    "arm64";
#elif defined(__i386__)
    "386";
#else
    "unknown";
#endif

// Clang defines __GNUC__ too, so its own macro is tested first; otherwise a clang build would call
// itself g++.
std::string Compiler() {
#if defined(__clang__)
  return fmt::format("clang {}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return fmt::format("g++ {}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "c++ unknown";
#endif
}

}  // namespace

std::string PlatformText() {
  return fmt::format("Vellumix {} ({}/{}, {})", kVersion, kOs, kArch, Compiler());
}

}  // namespace vellumix::app
