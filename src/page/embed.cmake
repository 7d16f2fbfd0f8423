# Turns the page into a C++ translation unit holding its exact bytes, and beside it the
# chart library (a script and its style sheet) as the text the host puts in where the page
# marks its place, when the page offers the motion test: the page is shown as one
# document, with nothing fetched. The rule that makes named values of a
# motion report's text is written once, in SERIES, and goes both into the page (as a
# script regular expression over UTF-16) and into the same translation unit (over UTF-8
# bytes, for std::regex): "NONASCII" in it stands for every character beyond ASCII.
# The facts the page and the host share are written once each, in a table of this folder,
# and checked here against the page: the page's timings (TIMINGS) and the command words
# (COMMANDS) go into the page as the tables `timing` and `command`, and the functions the
# host calls (HOST_CALLS) must be the page's with exactly their parameters.
# Called as: cmake -DINPUT=page.html -DOUTPUT=page_text.cpp -DLIBRARY_JS=x.js -DLIBRARY_CSS=x.css
#            -DSERIES=motion_series.txt -DTIMINGS=page_timings.def -DCOMMANDS=page_commands.def
#            -DHOST_CALLS=host_calls.def -P embed.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
file(READ "${INPUT}" page)

# A table's entries (the lines that begin with its macro's name), each checked against the
# form it must have.
function(read_table file macro form entries_variable)
  file(STRINGS "${file}" lines REGEX "^${macro}\\(")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${form}")
      message(FATAL_ERROR "${file}: not of the form ${macro}(...): ${line}")
    endif()
  endforeach()
  set(${entries_variable} "${lines}" PARENT_SCOPE)
endfunction()

# Every name the page uses after `object.` is one of `names`, and every one of `names` is used.
function(check_uses object names table)
  string(REGEX MATCHALL "${object}\\.[a-z_]+" uses "${page}")
  foreach(use IN LISTS uses)
    string(REPLACE "${object}." "" name "${use}")
    if(NOT name IN_LIST names)
      message(FATAL_ERROR "${INPUT} uses ${use}, which ${table} does not have")
    endif()
  endforeach()
  foreach(name IN LISTS names)
    if(NOT "${object}.${name}" IN_LIST uses)
      message(FATAL_ERROR "${table} has ${name}, which ${INPUT} does not use as ${object}.${name}")
    endif()
  endforeach()
endfunction()

function(put_in_page marker text)
  string(FIND "${page}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${INPUT} does not mark where ${marker} goes")
  endif()
  string(REPLACE "${marker}" "${text}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()

read_table("${TIMINGS}" PAGE_TIMING "^PAGE_TIMING\\(([a-z_]+), ([0-9]+)\\)$" timings)
set(timing_names "")
set(timing_members "")
foreach(entry IN LISTS timings)
  string(REGEX REPLACE "^PAGE_TIMING\\(([a-z_]+), ([0-9]+)\\)$" "\\1;\\2" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(APPEND timing_names ${name})
  list(APPEND timing_members "${name}: ${value}")
endforeach()
check_uses(timing "${timing_names}" "${TIMINGS}")
list(JOIN timing_members ", " timing_table)
put_in_page("/* the page's timings, put in at build time */" "{ ${timing_table} }")

read_table("${COMMANDS}" PAGE_COMMAND "^PAGE_COMMAND\\(([a-z_]+), (NO_ARGUMENT|ARGUMENT\\([a-z_]+\\))\\)$" commands)
set(command_words "")
set(command_members "")
foreach(entry IN LISTS commands)
  string(REGEX REPLACE "^PAGE_COMMAND\\(([a-z_]+), .*$" "\\1" word "${entry}")
  list(APPEND command_words ${word})
  if(entry MATCHES ", ARGUMENT")
    list(APPEND command_members "${word}: \"${word}:\"")
  else()
    list(APPEND command_members "${word}: \"${word}\"")
  endif()
endforeach()
list(JOIN command_members ", " command_table)
check_uses(command "${command_words}" "${COMMANDS}")
# The page sends nothing but the table's words.
string(REGEX MATCHALL "external\\.invoke\\(" invokes "${page}")
string(REGEX MATCHALL "external\\.invoke\\(command\\." command_invokes "${page}")
list(LENGTH invokes invoke_count)
list(LENGTH command_invokes command_invoke_count)
if(NOT invoke_count EQUAL command_invoke_count)
  message(FATAL_ERROR "${INPUT} sends a text with external.invoke that is not one of ${COMMANDS}'s commands")
endif()
put_in_page("/* the command words, put in at build time */" "{ ${command_table} }")

read_table("${HOST_CALLS}" HOST_CALL "^HOST_CALL\\(([a-z_]+)(, [A-Z_]+\\([a-z_]+\\))*\\)$" host_calls)
foreach(entry IN LISTS host_calls)
  string(REGEX REPLACE "^HOST_CALL\\(([a-z_]+).*$" "\\1" name "${entry}")
  string(REGEX REPLACE "^HOST_CALL\\([a-z_]+" "" arguments "${entry}")
  string(REGEX MATCHALL "[A-Z_]+\\([a-z_]+\\)" kinds "${arguments}")
  set(parameters "")
  foreach(kind IN LISTS kinds)
    string(REGEX REPLACE "^[A-Z_]+\\(([a-z_]+)\\)$" "\\1" parameter "${kind}")
    list(APPEND parameters ${parameter})
  endforeach()
  list(JOIN parameters ", " parameter_list)
  string(FIND "${page}" "  ${name}: function (${parameter_list}) {" defined)
  if(defined EQUAL -1)
    message(FATAL_ERROR "${INPUT} does not define ${name}: function (${parameter_list}), which ${HOST_CALLS} says the host calls")
  endif()
endforeach()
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
