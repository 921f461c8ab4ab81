# JUCE 7.0.5's VST3 wrapper trusts the size in the private-data trailer of a state stream and
# can hand setStateInformation a size beyond the bytes it read. The VST3 client is therefore
# compiled from a copy of the installed wrapper with a bounds check on that trailer; the
# configuration stops if the patch no longer applies to the installed JUCE.

include("${CMAKE_CURRENT_LIST_DIR}/PatchJuceFile.cmake")

function(korvalent_use_patched_vst3_wrapper change_file)
    get_target_property(client juce::juce_audio_plugin_client_VST3 ALIASED_TARGET)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client_unit "${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    set(wrapper_dir "${modules}/juce_audio_plugin_client/VST3")
    set(patched "${CMAKE_BINARY_DIR}/juce_vst3_client/VST3/juce_VST3_Wrapper.cpp")

    korvalent_patch_juce_file("${change_file}" "${wrapper_dir}/juce_VST3_Wrapper.cpp" "${patched}"
        "Check whether this JUCE still reads past the state buffer, then update or drop the patch.")

    # The client target lists JUCE's one-line unit that includes the wrapper; compile the
    # patched copy in its place. Its "../utility/..." includes still resolve to the module.
    korvalent_replace_juce_unit(${client} "${client_unit}" "${patched}" "${wrapper_dir}" "VST3 wrapper")
endfunction()

korvalent_use_patched_vst3_wrapper("${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-private-data-size.cmake")
