// The functions the page sets on window for this program to call. The page
// declares the same names (web/src/native.js); a test holds the two lists
// together.
#pragma once

#include <string>
#include <string_view>

namespace vellumix {

// Saves everything before the window closes; true when it may close.
inline constexpr std::string_view kPageHookFlush = "__vellumixFlush";
// Files changed or items added or removed elsewhere.
inline constexpr std::string_view kPageHookChanges = "__vellumixChanges";
// A close that could not save, with the reason.
inline constexpr std::string_view kPageHookCloseFailed = "__vellumixCloseFailed";
// Where a file the page handed out was written.
inline constexpr std::string_view kPageHookDownloaded = "__vellumixDownloaded";

inline constexpr std::string_view kPageHooks[] = {kPageHookFlush, kPageHookChanges, kPageHookCloseFailed,
                                                  kPageHookDownloaded};

// A script calling hook with one text argument, when the page has set it.
std::string CallPageHookWithText(std::string_view hook, std::string_view text);

}  // namespace vellumix
