# Turns icon.png into a C++ source holding its bytes.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from icon.png.\n#include \"vellumix/app_icon.h\"\n\n"
  "namespace vellumix {\nnamespace {\nconst unsigned char kIcon[] = {${bytes}};\n}\n"
  "std::string_view AppIconPng() {\n"
  "  return {reinterpret_cast<const char*>(kIcon), sizeof kIcon};\n}\n}  // namespace vellumix\n")
