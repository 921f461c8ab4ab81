# JUCE 7.0.5's VST3 wrapper trusts the size in the private-data trailer of a state stream and
# can hand setStateInformation a size beyond the bytes it read. The VST3 client is therefore
# compiled from a copy of the installed wrapper with a bounds check on that trailer; the
# configuration stops if the patch no longer applies to the installed JUCE.

function(korvalent_use_patched_vst3_wrapper patch_file)
    find_program(KORVALENT_PATCH_EXECUTABLE patch)
    if(NOT KORVALENT_PATCH_EXECUTABLE)
        message(FATAL_ERROR "The 'patch' program is needed to build the VST3 client (scripts/setup.sh installs it).")
    endif()

    get_target_property(client juce::juce_audio_plugin_client_VST3 ALIASED_TARGET)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client_unit "${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    set(wrapper_dir "${modules}/juce_audio_plugin_client/VST3")
    set(wrapper "${wrapper_dir}/juce_VST3_Wrapper.cpp")
    set(work "${CMAKE_BINARY_DIR}/juce_vst3_client/VST3")
    set(patched "${work}/juce_VST3_Wrapper.cpp")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${wrapper}")

    # JUCE ships the file with CRLF line ends; the patch is kept with LF ones.
    file(READ "${wrapper}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${work}/juce_VST3_Wrapper.unpatched" "${text}")

    execute_process(
        COMMAND "${KORVALENT_PATCH_EXECUTABLE}" --batch --fuzz=0 --no-backup-if-mismatch --reject-file=-
                "--output=${work}/juce_VST3_Wrapper.patched" "${work}/juce_VST3_Wrapper.unpatched" "${patch_file}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch_file} no longer applies to ${wrapper}:\n${output}\n"
                            "Check whether this JUCE still reads past the state buffer, then update or drop the patch.")
    endif()

    # Rewritten only when it changes, so a re-configure does not rebuild the wrapper.
    file(COPY_FILE "${work}/juce_VST3_Wrapper.patched" "${patched}" ONLY_IF_DIFFERENT)

    # The client target lists JUCE's one-line unit that includes the wrapper; compile the
    # patched copy in its place. Its "../utility/..." includes still resolve to the module.
    get_target_property(sources ${client} INTERFACE_SOURCES)
    list(FIND sources "${client_unit}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${client_unit} is not among the sources of ${client}: "
                            "JUCE's CMake has changed, so the patched VST3 wrapper cannot be substituted.")
    endif()

    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${patched}")
    set_property(TARGET ${client} PROPERTY INTERFACE_SOURCES "${sources}")
    set_source_files_properties("${patched}" PROPERTIES INCLUDE_DIRECTORIES "${wrapper_dir}")
endfunction()

korvalent_use_patched_vst3_wrapper("${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-private-data-size.patch")
