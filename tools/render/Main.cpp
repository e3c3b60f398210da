#include "ParameterText.h"
#include "Renderer.h"
#include "family/SafeFile.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    // Checked before the framework decodes them: its UTF-8 reader runs past a cut sequence.
    for (int i = 1; i < argc; ++i)
        if (!tessel::family::SafeFile::isUtf8(argv[i], std::strlen(argv[i])))
        {
            std::cerr << "quorlen-render: argument " << i << " is not valid UTF-8" << std::endl;
            return 2;
        }

    juce::ScopedJuceInitialiser_GUI juceInit; // the processor's parameters need the message manager
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    qn::render::RenderOptions options;
    if (const auto error = qn::render::parseOptions(args, options); error.isNotEmpty())
    {
        std::cerr << "quorlen-render: " << qn::render::printable(error) << std::endl;
        return 2;
    }
    if (options.help)
    {
        std::cout << qn::render::usage() << std::endl;
        return 0;
    }
    return qn::render::render(options);
}
