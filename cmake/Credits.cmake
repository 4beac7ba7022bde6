# The credits of the Info page, written beside the lines that find what the
# program links (cmake/Dependencies.cmake), so that the page names what the
# build uses. Each row: the name, its web address, the German description
# (purpose · licence, holders), and what shows that the program carries it:
#   needed:<soname start>   a shared library the program file needs
#   loads:<soname>          a shared library the program opens when first used
#   symbol:<demangled name> code linked in statically
#   resource:<name>         a file embedded as a resource
# The generated table is compiled into the Info page; a test compares the
# probes with the built program.

function(quor_credit name url description)
  set(_probes ${ARGN})
  string(REPLACE "\"" "\\\"" _d "${description}")
  set_property(GLOBAL APPEND_STRING PROPERTY QUOR_CREDIT_ROWS "    {\"${name}\", \"${url}\", \"${_d}\"},\n")
  list(JOIN _probes " " _p)
  set_property(GLOBAL APPEND_STRING PROPERTY QUOR_CREDIT_PROBES "${name}\t${_p}\n")
endfunction()

# Writes generated/ui/SoftwareCredits.inc (rows of CreditRow) and
# credits-probes.tsv (name, tab, probes) into the build tree.
function(quor_write_credits)
  get_property(_rows GLOBAL PROPERTY QUOR_CREDIT_ROWS)
  get_property(_probes GLOBAL PROPERTY QUOR_CREDIT_PROBES)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ui/SoftwareCredits.inc
       CONTENT "// Generated from cmake/Dependencies.cmake.\n${_rows}" @ONLY)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/credits-probes.tsv CONTENT "${_probes}" @ONLY)
endfunction()
