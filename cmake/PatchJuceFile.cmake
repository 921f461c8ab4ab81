# Makes a patched copy of an installed JUCE source file at configure time, with CMake alone. A
# change file in cmake/patches lists the changes as korvalent_juce_change(<expected> <replacement>)
# calls; each expected text must occur exactly once in the file, or the configuration stops with
# `explanation`. JUCE ships its files with CRLF line ends; the change files are kept with LF ones,
# so the copy is converted first. korvalent_replace_juce_unit then compiles a patched unit in
# place of JUCE's own.

function(korvalent_patch_juce_file change_file source patched explanation)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${change_file}" "${source}")

    file(READ "${source}" korvalent_patch_text)
    string(REPLACE "\r\n" "\n" korvalent_patch_text "${korvalent_patch_text}")

    # The change file's korvalent_juce_change calls read and rewrite korvalent_patch_text here and
    # name change_file, source and explanation when they stop.
    include("${change_file}")

    # Rewritten only when it changes, so a re-configure does not rebuild what includes it.
    set(previous "")
    if(EXISTS "${patched}")
        file(READ "${patched}" previous)
    endif()
    if(NOT previous STREQUAL korvalent_patch_text)
        file(WRITE "${patched}" "${korvalent_patch_text}")
    endif()
endfunction()

# Replaces `expected`, which must occur exactly once, by `replacement` in the text that
# korvalent_patch_juce_file is patching. Called only from the change files.
function(korvalent_juce_change expected replacement)
    string(FIND "${korvalent_patch_text}" "${expected}" first)
    string(FIND "${korvalent_patch_text}" "${expected}" last REVERSE)
    if(first EQUAL -1)
        set(problem "is not found")
    elseif(NOT first EQUAL last)
        set(problem "occurs more than once")
    else()
        string(REPLACE "${expected}" "${replacement}" text "${korvalent_patch_text}")
        set(korvalent_patch_text "${text}" PARENT_SCOPE)
        return()
    endif()
    # Each line behind a bar: CMake prints lines that start with a space as they are.
    string(REGEX REPLACE "\n$" "" shown "${expected}")
    string(REPLACE "\n" "\n  |" shown "  |${shown}")
    message(FATAL_ERROR "${change_file} no longer applies to ${source}: this expected text ${problem} "
                        "(shown after the bars, LF line ends):\n${shown}\n${explanation}")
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
