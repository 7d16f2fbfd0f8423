# Turns the page into a C++ translation unit holding its exact bytes, with the chart
# library (a script and its style sheet) put in where the page marks its place: the page
# is shown as one document, with nothing fetched.
# Called as: cmake -DINPUT=page.html -DOUTPUT=page_text.cpp -DLIBRARY_JS=x.js -DLIBRARY_CSS=x.css -P embed.cmake
file(READ "${INPUT}" page)
file(READ "${LIBRARY_JS}" library_js)
file(READ "${LIBRARY_CSS}" library_css)
set(marker "<!-- the chart library, put in at build time -->")
string(FIND "${page}" "${marker}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT} does not mark where the chart library goes")
endif()
string(FIND "${library_js}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${LIBRARY_JS} holds </script and cannot be put inside the page")
endif()
string(REPLACE "${marker}" "<style>\n${library_css}\n</style>\n<script>\n${library_js}\n</script>" page "${page}")
file(WRITE "${OUTPUT}.html" "${page}")

file(READ "${OUTPUT}.html" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} and the chart library; do not edit.\n"
  "#include \"page/page_text.hpp\"\n"
  "namespace vek {\n"
  "namespace {\n"
  "constexpr char kPage[${byte_count} + 1] = {${bytes} '\\0'};\n"
  "}\n"
  "std::string_view page_text() { return {kPage, ${byte_count}}; }\n"
  "}  // namespace vek\n")
