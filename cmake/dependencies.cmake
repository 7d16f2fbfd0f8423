# The libraries the program's layers build on, found once for the program's build, the fuzz
# targets' build (which leaves out the window: VEK_WITH_GTK OFF) and the browser's
# (emscripten), which takes only the header-only JSON library from the system.
if(EMSCRIPTEN)
  # Debian's nlohmann-json is headers alone: the browser's build reads them where they are,
  # through a folder that holds nothing else, so that no other system header comes along.
  find_path(VEK_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
  set(json_only ${CMAKE_BINARY_DIR}/json-headers)
  file(MAKE_DIRECTORY ${json_only})
  file(CREATE_LINK ${VEK_NLOHMANN_INCLUDE}/nlohmann ${json_only}/nlohmann SYMBOLIC)
  add_library(vek_nlohmann_json INTERFACE)
  target_include_directories(vek_nlohmann_json SYSTEM INTERFACE ${json_only})
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(SERIALPORT REQUIRED IMPORTED_TARGET libserialport)
find_package(nlohmann_json 3.10 REQUIRED)
add_library(vek_nlohmann_json INTERFACE)
target_link_libraries(vek_nlohmann_json INTERFACE nlohmann_json::nlohmann_json)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)
if(VEK_WITH_GTK)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
endif()
