#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// The bundles the host tests load: the built ones, or the copies that QUORLEN_TEST_VST3_BUNDLE
// and QUORLEN_TEST_LV2_BUNDLE name (the package test points them into an installed package).
namespace qn::test
{
inline juce::File bundleFrom(const char* variable, const char* built)
{
    const char* named = std::getenv(variable);
    if (named == nullptr || *named == '\0')
        return juce::File(built);
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(named));
}

inline juce::File vst3Bundle()
{
    return bundleFrom("QUORLEN_TEST_VST3_BUNDLE", QUORLEN_VST3_BUNDLE);
}

inline juce::File lv2Bundle()
{
    return bundleFrom("QUORLEN_TEST_LV2_BUNDLE", QUORLEN_LV2_BUNDLE);
}
} // namespace qn::test
