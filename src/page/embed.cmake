# Turns the page into a C++ translation unit holding its exact bytes, and beside it the
# chart library (a script and its style sheet) as the text the host puts in where the page
# marks its place, when the page offers the motion test: the page is shown as one
# document, with nothing fetched. The rule that makes named values of a
# motion report's text is written once, in SERIES, and goes both into the page (as a
# script regular expression over UTF-16) and into the same translation unit (over UTF-8
# bytes, for std::regex): "NONASCII" in it stands for every character beyond ASCII.
# Called as: cmake -DINPUT=page.html -DOUTPUT=page_text.cpp -DLIBRARY_JS=x.js -DLIBRARY_CSS=x.css
#            -DSERIES=motion_series.txt -P embed.cmake
file(READ "${INPUT}" page)
file(STRINGS "${SERIES}" series LIMIT_COUNT 1)
string(REPLACE "NONASCII" "\\u0080-\\uFFFF" series_js "${series}")
string(REPLACE "NONASCII" "\\x80-\\xFF" series_cpp "${series}")
set(series_marker "/* the motion series rule, put in at build time */")
string(FIND "${page}" "${series_marker}" series_at)
if(series_at EQUAL -1)
  message(FATAL_ERROR "${INPUT} does not mark where the motion series rule goes")
endif()
string(REPLACE "${series_marker}" "/${series_js}/g" page "${page}")
# The host puts the program's sentences in where the page marks their place.
string(FIND "${page}" "/* the program's sentences, put in by the host */" sentences_at)
string(FIND "${page}" "<html lang=\"en\">" language_at)
if(sentences_at EQUAL -1 OR language_at EQUAL -1)
  message(FATAL_ERROR "${INPUT} does not mark where the host puts the program's sentences and their language")
endif()
file(READ "${LIBRARY_JS}" library_js)
file(READ "${LIBRARY_CSS}" library_css)
string(FIND "${page}" "<!-- the chart library, put in by the host -->" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT} does not mark where the chart library goes")
endif()
string(FIND "${library_js}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${LIBRARY_JS} holds </script and cannot be put inside the page")
endif()
file(WRITE "${OUTPUT}.html" "${page}")
file(WRITE "${OUTPUT}.chart.html" "<style>\n${library_css}\n</style>\n<script>\n${library_js}\n</script>")

# A text as the bytes of a C++ character array's initialiser, and their count.
function(as_bytes file bytes_variable count_variable)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${bytes_variable} "${bytes}" PARENT_SCOPE)
  set(${count_variable} "${byte_count}" PARENT_SCOPE)
endfunction()
as_bytes("${OUTPUT}.html" page_bytes page_count)
as_bytes("${OUTPUT}.chart.html" chart_bytes chart_count)
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} and the chart library; do not edit.\n"
  "#include \"page/page_text.hpp\"\n"
  "#include \"page/motion_series.hpp\"\n"
  "namespace vek {\n"
  "namespace {\n"
  "constexpr char kPage[${page_count} + 1] = {${page_bytes} '\\0'};\n"
  "constexpr char kChartLibrary[${chart_count} + 1] = {${chart_bytes} '\\0'};\n"
  "}\n"
  "std::string_view page_text() { return {kPage, ${page_count}}; }\n"
  "std::string_view chart_library_text() { return {kChartLibrary, ${chart_count}}; }\n"
  "std::string_view motion_series_pattern() { return R\"series(${series_cpp})series\"; }\n"
  "}  // namespace vek\n")
