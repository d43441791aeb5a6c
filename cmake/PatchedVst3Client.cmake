# The module ships the VST3 client it builds, so faults of JUCE 7.0.5's client are fixed in a copy
# of it here rather than left to hosts:
#   - ClientBufferMapperData::setUpInputChannels copied a channel mapping, with its std::vector,
#     per bus on every block: an allocation on the audio thread;
#   - a host that sets up a maximum block of 0, or sends more samples than its maximum, made the
#     client write past its scratch buffers: they now get a working size, and longer blocks are
#     processed in pieces that fit them.
# The fixes are cmake/patches/juce-vst3-client.patch, applied at configure time to fresh copies of
# the client module and of juce_VST3Common.h under the build tree. A patch that no longer applies
# (another JUCE) stops the configure: the client is never built unfixed.
#
# velloran_use_patched_vst3_client (<target>): builds <target>'s VST3 client from the copies.
function (velloran_use_patched_vst3_client target)
    get_target_property (modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set (patch_file "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-client.patch")
    set (copy "${CMAKE_BINARY_DIR}/juce-vst3-client")
    set (common "juce_audio_processors/format_types/juce_VST3Common.h")
    set (client "${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

    find_program (VELLORAN_PATCH_PROGRAM patch REQUIRED)

    file (REMOVE_RECURSE "${copy}")
    file (COPY "${modules}/juce_audio_plugin_client" DESTINATION "${copy}")
    file (COPY "${modules}/${common}" DESTINATION "${copy}/juce_audio_processors/format_types")

    execute_process (
        COMMAND "${VELLORAN_PATCH_PROGRAM}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch_file}"
        WORKING_DIRECTORY "${copy}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "cmake/patches/juce-vst3-client.patch does not apply to the JUCE modules in "
                             "${modules}:\n${output}")
    endif()
    set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")

    # The copy's translation unit replaces JUCE's; its include folder comes first, so the one
    # patched header shadows JUCE's (the wrapper stops with #error if it does not).
    set_source_files_properties ("${client}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources (${target} PRIVATE "${copy}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    target_include_directories (${target} BEFORE PRIVATE "${copy}")
endfunction()
