#include "processor/ModuleFactory.h"

// The module's factory entry. JUCE's VST3 client defines its own under another name (the build
// renames it in the client's translation unit), and the host gets the module's factory, which
// wraps the client's and adds the compatibility class. The plug-in's build keeps this object in
// the module even though nothing inside the module calls it.
extern "C" Steinberg::IPluginFactory* PLUGIN_API velloranClientPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return ModuleFactory::acquire (velloranClientPluginFactory);
}
