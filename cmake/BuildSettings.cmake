# Turns the build settings into a generated header of C string literals.
function(mirrow_c_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

if(DEFINED MIRROW_VERSION)
  set(MIRROW_HAS_VERSION_SETTING 1)
  mirrow_c_string(MIRROW_VERSION_LITERAL "${MIRROW_VERSION}")
else()
  set(MIRROW_HAS_VERSION_SETTING 0)
  set(MIRROW_VERSION_LITERAL "\"\"")
endif()
mirrow_c_string(MIRROW_APP_GROUP_LITERAL "${MIRROW_APP_GROUP}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_settings.h @ONLY)
