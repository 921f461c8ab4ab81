# Applies one of cmake/patches to a copy of an installed JUCE source file at configure time. JUCE
# ships its files with CRLF line ends; the patches are kept with LF ones, so the copy is converted
# first. The configuration stops, with `explanation`, if the patch no longer applies.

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
