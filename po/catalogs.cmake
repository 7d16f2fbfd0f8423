# Compiles each language's .po file of a folder into its catalog (LANG/LC_MESSAGES/DOMAIN.mo
# under OUT), checked as it compiles (msgfmt --check: a file that does not compile, or
# whose translations break a format, fails the build), and copies the .po files beside a
# LINGUAS list into LINGUAS_DIR for msgfmt's --desktop and --xml modes. Returns the
# catalogs and the languages. Included by po/CMakeLists.txt, and by the test that shows a
# broken .po file failing the build.
function(vek_compile_catalogs)
  cmake_parse_arguments(ARG "" "PO_DIR;OUT;DOMAIN;LINGUAS_DIR;CATALOGS;LANGUAGES" "" ${ARGN})
  find_program(VEK_MSGFMT msgfmt REQUIRED)
  file(GLOB po_files CONFIGURE_DEPENDS ${ARG_PO_DIR}/*.po)
  set(catalogs)
  set(languages)
  foreach(po IN LISTS po_files)
    get_filename_component(language ${po} NAME_WE)
    set(catalog ${ARG_OUT}/${language}/LC_MESSAGES/${ARG_DOMAIN}.mo)
    add_custom_command(OUTPUT ${catalog}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUT}/${language}/LC_MESSAGES
      COMMAND ${VEK_MSGFMT} --check -o ${catalog} ${po}
      DEPENDS ${po}
      COMMENT "Compiling the ${language} catalog" VERBATIM)
    configure_file(${po} ${ARG_LINGUAS_DIR}/${language}.po COPYONLY)
    list(APPEND catalogs ${catalog})
    list(APPEND languages ${language})
  endforeach()
  list(JOIN languages "\n" linguas)
  file(WRITE ${ARG_LINGUAS_DIR}/LINGUAS "${linguas}\n")
  set(${ARG_CATALOGS} ${catalogs} PARENT_SCOPE)
  set(${ARG_LANGUAGES} ${languages} PARENT_SCOPE)
endfunction()
