/*
 * Turns the command line into options and hands them to render, whose result becomes the exit
 * status. Refused arguments go to standard error with status 2, and help goes to standard output
 * with status 0.
 */
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit; // the processor's parameters need the message manager
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    qn::render::RenderOptions options;
    if (const auto error = qn::render::parseOptions(args, options); error.isNotEmpty())
    {
        std::cerr << "quorlen-render: " << error << std::endl;
        return 2;
    }
    if (options.help)
    {
        std::cout << qn::render::usage() << std::endl;
        return 0;
    }
    return qn::render::render(options);
}
