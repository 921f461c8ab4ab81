# Applies one of cmake/patches to a copy of an installed JUCE source file at configure time. JUCE
# ships its files with CRLF line ends; the patches are kept with LF ones, so the copy is converted
# first. The configuration stops, with `explanation`, if the patch no longer applies.
# korvalent_replace_juce_unit then compiles a patched unit in place of JUCE's own.

function(korvalent_patch_juce_file patch_file source patched explanation)
    find_program(KORVALENT_PATCH_EXECUTABLE patch)
    if(NOT KORVALENT_PATCH_EXECUTABLE)
        message(FATAL_ERROR "The 'patch' program is needed to build JUCE's patched files (scripts/setup.sh installs it).")
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${source}")

    get_filename_component(name "${patched}" NAME)
    get_filename_component(work "${patched}" DIRECTORY)
    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${work}/${name}.unpatched" "${text}")

    execute_process(
        COMMAND "${KORVALENT_PATCH_EXECUTABLE}" --batch --fuzz=0 --no-backup-if-mismatch --reject-file=-
                "--output=${work}/${name}.patched" "${work}/${name}.unpatched" "${patch_file}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch_file} no longer applies to ${source}:\n${output}\n${explanation}")
    endif()

    # Rewritten only when it changes, so a re-configure does not rebuild what includes it.
    file(COPY_FILE "${work}/${name}.patched" "${patched}" ONLY_IF_DIFFERENT)
endfunction()

# Compiles `replacement` in place of `unit` among the interface sources of `target`, looking in
# `include_dir` for what its includes do not find beside it. `what` names the patched part in
# the message that stops the configuration when JUCE's CMake no longer lists `unit`.
function(korvalent_replace_juce_unit target unit replacement include_dir what)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${unit}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${unit} is not among the sources of ${target}: "
                            "JUCE's CMake has changed, so the patched ${what} cannot be substituted.")
    endif()

    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${replacement}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
    set_source_files_properties("${replacement}" PROPERTIES INCLUDE_DIRECTORIES "${include_dir}")
endfunction()
