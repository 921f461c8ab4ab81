# JUCE 7.0.5's X11 window embedding, which its VST3 hosting puts around a plug-in's window on
# Linux, queues a resize call for every ConfigureNotify of a window it may not resize and never
# cancels it: a host window deleted soon after a resize has the call run on freed memory. The
# tests host the plug-in that way, so Linux builds with the tests compile juce_gui_extra with that
# call guarded; the plug-in itself never embeds a window. The configuration stops if the patch no
# longer applies to the installed JUCE.

include("${CMAKE_CURRENT_LIST_DIR}/PatchJuceFile.cmake")

function(korvalent_use_patched_xembed_component change_file)
    get_target_property(module juce::juce_gui_extra ALIASED_TARGET)
    get_target_property(modules juce::juce_gui_extra INTERFACE_JUCE_MODULE_PATH)
    set(module_dir "${modules}/juce_gui_extra")
    set(module_unit "${module_dir}/juce_gui_extra.cpp")
    set(work "${CMAKE_BINARY_DIR}/juce_gui_extra_patched")

    korvalent_patch_juce_file("${change_file}" "${module_dir}/native/juce_linux_XEmbedComponent.cpp"
        "${work}/native/juce_linux_XEmbedComponent.cpp"
        "Check whether this JUCE still leaves the embedding's queued resize call behind, then update or drop the patch.")

    # The module compiles as one unit that includes its files by relative paths. A copy of that
    # unit beside the patched file finds the patched file first (quoted includes look in the
    # including file's folder before the include path) and every other file in the module.
    file(COPY_FILE "${module_unit}" "${work}/juce_gui_extra.cpp" ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${module_unit}")

    korvalent_replace_juce_unit(${module} "${module_unit}" "${work}/juce_gui_extra.cpp" "${module_dir}"
                                "window embedding")
endfunction()

korvalent_use_patched_xembed_component("${CMAKE_CURRENT_LIST_DIR}/patches/juce-xembed-async-resize.cmake")
