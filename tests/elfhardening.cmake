# The readelf check of every executable this build makes, and of the program as installed.
# Included once every folder is added, so that it also finds the benches and packaging's tools.
find_program(READELF readelf REQUIRED) # binutils, which build-essential brings

function(brimlow_executables_under dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target STREQUAL "brimlow-pdf-compressor")
      list(APPEND found "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    brimlow_executables_under("${subdir}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

brimlow_executables_under("${PROJECT_SOURCE_DIR}" executables)
add_test(NAME elf_hardening
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/elfhardening.sh" "${READELF}" "${CMAKE_COMMAND}"
          "${PROJECT_BINARY_DIR}" $<TARGET_FILE:brimlow-pdf-compressor> ${executables})
