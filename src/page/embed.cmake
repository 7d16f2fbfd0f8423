# Turns the page into a C++ translation unit holding its exact bytes.
# Called as: cmake -DINPUT=page.html -DOUTPUT=page_text.cpp -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.\n"
  "#include \"page/page_text.hpp\"\n"
  "namespace vek {\n"
  "namespace {\n"
  "constexpr char kPage[${byte_count} + 1] = {${bytes} '\\0'};\n"
  "}\n"
  "std::string_view page_text() { return {kPage, ${byte_count}}; }\n"
  "}  // namespace vek\n")
