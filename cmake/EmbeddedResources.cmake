# The fonts, the logo and the user manual, compiled into the plug-in with JUCE's binary data.
# Symbols: KorvalentFontBinaryData::<file name as identifier>, KorvalentEmbeddedLogo::pngData and
# KorvalentEmbeddedManual::pdfData (each with its ...Size), in headers of the namespace's name.

set(KORVALENT_RESOURCES "${CMAKE_CURRENT_SOURCE_DIR}/resources")

# JUCE names each array after its file and drops dashes, so the files are copied under the
# names their symbols take (the fonts' dashes become underscores). configure_file copies again
# whenever a committed file changes.
set(KORVALENT_RENAMED_RESOURCES "${CMAKE_CURRENT_BINARY_DIR}/embedded-resources")
set(KORVALENT_EMBEDDED_FONTS)
foreach(font GoogleSansFlex_24pt-Regular GoogleSansFlex_24pt-Bold SpaceMono-Regular SpaceMono-Bold)
    string(REPLACE "-" "_" symbol "${font}")
    configure_file("${KORVALENT_RESOURCES}/fonts/${font}.ttf" "${KORVALENT_RENAMED_RESOURCES}/${symbol}.ttf" COPYONLY)
    list(APPEND KORVALENT_EMBEDDED_FONTS "${KORVALENT_RENAMED_RESOURCES}/${symbol}.ttf")
endforeach()
configure_file("${KORVALENT_RESOURCES}/logo/korvalent-logo.png" "${KORVALENT_RENAMED_RESOURCES}/pngData" COPYONLY)
configure_file("${KORVALENT_RESOURCES}/manual/Korvalent_Manual_eng.pdf" "${KORVALENT_RENAMED_RESOURCES}/pdfData" COPYONLY)

function(korvalent_add_resources target namespace)
    juce_add_binary_data(${target} NAMESPACE ${namespace} HEADER_NAME ${namespace}.h SOURCES ${ARGN})
    # JUCE regenerates the arrays only when the list of files changes; make them follow the contents.
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${ARGN})
    # Linked into the plug-in's shared library.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
endfunction()

korvalent_add_resources(KorvalentFonts KorvalentFontBinaryData ${KORVALENT_EMBEDDED_FONTS})
korvalent_add_resources(KorvalentLogo KorvalentEmbeddedLogo "${KORVALENT_RENAMED_RESOURCES}/pngData")
korvalent_add_resources(KorvalentManual KorvalentEmbeddedManual "${KORVALENT_RENAMED_RESOURCES}/pdfData")
