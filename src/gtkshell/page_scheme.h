// Serves the page's files from the frontend folder under its own address
// scheme, read-only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace vellumix::gtkshell {

inline constexpr char kPageScheme[] = "vellumix";
// The address of the page's index; every file of the frontend folder is
// below it.
inline constexpr char kPageOrigin[] = "vellumix://app";
inline constexpr char kPageAddress[] = "vellumix://app/";

// True when uri is one of the page's own addresses.
bool IsPageAddress(const char* uri);

// Registers the scheme on context, answering each request from the file
// that ResolvePagePath gives for root; refused or missing files fail the
// request. root must outlive the context.
void ServePage(WebKitWebContext* context, const std::string& root);

}  // namespace vellumix::gtkshell
