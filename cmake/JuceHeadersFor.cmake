# A target that links a static library built from JUCE modules needs the modules' headers and
# configuration, but must not compile the module sources a second time.
function (velloran_use_juce_headers target)
    get_target_property (module_includes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    target_include_directories (${target} PRIVATE ${module_includes})
endfunction()
