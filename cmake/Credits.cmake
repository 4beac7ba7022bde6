# The credits of the Info page, written beside the lines that find what the
# program links (cmake/Dependencies.cmake), so that the page names what the
# build uses. Each row: the name, its web address, the German description
# (purpose · licence, holders), and what shows that the program carries it:
#   needed:<soname start>   a shared library the program file needs
#   loads:<soname>          a shared library the program opens when first used
#   symbol:<demangled name> code linked in statically
#   resource:<name>         a file embedded as a resource
# and, after DEBIAN, the Debian packages it comes from: their copyright files
# (/usr/share/doc/<package>/copyright) make the row's part of
# THIRD_PARTY_NOTICES.txt beside the program.
# The generated table is compiled into the Info page; a test compares the
# probes and the notices with the built program.

function(quor_credit name url description)
  cmake_parse_arguments(C "" "" "DEBIAN" ${ARGN})
  set(_probes ${C_UNPARSED_ARGUMENTS})
  if(NOT C_DEBIAN)
    message(FATAL_ERROR "The credits row ${name} names no Debian package (DEBIAN <package>...) for its licence notice")
  endif()
  foreach(_package IN LISTS C_DEBIAN)
    if(NOT EXISTS /usr/share/doc/${_package}/copyright)
      message(FATAL_ERROR
              "The credits row ${name}: /usr/share/doc/${_package}/copyright is missing (package not installed?)")
    endif()
    set_property(GLOBAL APPEND PROPERTY QUOR_CREDIT_COPYRIGHTS /usr/share/doc/${_package}/copyright)
  endforeach()
  string(REPLACE "\"" "\\\"" _d "${description}")
  set_property(GLOBAL APPEND_STRING PROPERTY QUOR_CREDIT_ROWS "    {\"${name}\", \"${url}\", \"${_d}\"},\n")
  list(JOIN _probes " " _p)
  list(JOIN C_DEBIAN " " _debian)
  set_property(GLOBAL APPEND_STRING PROPERTY QUOR_CREDIT_PROBES "${name}\t${_p}\n")
  set_property(GLOBAL APPEND_STRING PROPERTY QUOR_CREDIT_NOTICES "${name}\t${url}\t${_debian}\n")
endfunction()

# Writes generated/ui/SoftwareCredits.inc (rows of CreditRow),
# credits-probes.tsv (name, tab, probes) and credits-notices.tsv (name, tab,
# address, tab, Debian packages) into the build tree, and the rule that makes
# THIRD_PARTY_NOTICES.txt beside the program from the packages' copyright
# files (target quor_notices).
function(quor_write_credits)
  get_property(_rows GLOBAL PROPERTY QUOR_CREDIT_ROWS)
  get_property(_probes GLOBAL PROPERTY QUOR_CREDIT_PROBES)
  get_property(_notices GLOBAL PROPERTY QUOR_CREDIT_NOTICES)
  get_property(_copyrights GLOBAL PROPERTY QUOR_CREDIT_COPYRIGHTS)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ui/SoftwareCredits.inc
       CONTENT "// Generated from cmake/Dependencies.cmake.\n${_rows}" @ONLY)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/credits-probes.tsv CONTENT "${_probes}" @ONLY)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/credits-notices.tsv CONTENT "${_notices}" @ONLY)
  list(REMOVE_DUPLICATES _copyrights)
  set(_out ${CMAKE_BINARY_DIR}/THIRD_PARTY_NOTICES.txt)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DROWS=${CMAKE_BINARY_DIR}/credits-notices.tsv -DOUT=${_out}
            -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WriteNotices.cmake
    DEPENDS ${CMAKE_BINARY_DIR}/credits-notices.tsv ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WriteNotices.cmake
            ${_copyrights}
    COMMENT "Writing THIRD_PARTY_NOTICES.txt"
    VERBATIM)
  add_custom_target(quor_notices ALL DEPENDS ${_out})
endfunction()
