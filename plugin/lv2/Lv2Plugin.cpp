// The plug-in's LV2 entry point: the processor behind plain control ports.
#include "plugin/lv2/Lv2Instance.h"
#include "plugin/lv2/Lv2Manifest.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>

#ifndef QUORLEN_LV2_URI
#error "QUORLEN_LV2_URI names the plug-in"
#endif

namespace qn::lv2
{
// --- transport ---

void Transport::set(double bpm, double beat, double beatUnit, bool rolling)
{
    // Hosts count in the metre's beat unit. With a unit of 8, 120 beats per minute become 60
    // quarter notes per minute and beat 6 becomes quarter 3.
    const double unit = beatUnit > 0.0 && std::isfinite(beatUnit) ? beatUnit : 4.0;
    if (bpm > 0.0 && std::isfinite(bpm))
        tempo = bpm * 4.0 / unit; // the processor counts quarter notes
    // A tempo or beat that is missing or not finite leaves the last good one in place, so a host
    // may send only what changed.
    if (std::isfinite(beat))
        quarters = beat * 4.0 / unit;
    playing = rolling;
    known = true;
}

void Transport::advance(int samples, double sampleRate)
{
    // At 120 quarters per minute and 48000 Hz, 24000 samples add exactly one quarter. Nothing
    // moves before the first position has arrived.
    if (known && playing)
        quarters += samples * tempo / 60.0 / sampleRate;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    // An empty result tells the processor that the host gave no transport, which differs from one
    // standing still at zero.
    if (!known)
        return {};
    PositionInfo info;
    info.setBpm(tempo);
    info.setPpqPosition(quarters);
    info.setIsPlaying(playing);
    return info;
}

// --- bypass ---

void Bypass::prepare(double sampleRate, int latency)
{
    // With no latency the lines stay empty and process passes the input straight through.
    delayL.assign((size_t)std::max(latency, 0), 0.0f);
    delayR.assign(delayL.size(), 0.0f);
    position = 0;
    // At 48000 Hz the step is 1/480, so a full fade takes 480 samples. The lower bound keeps the
    // step from exceeding 1.
    step = 1.0f / (float)std::max(1.0, sampleRate * 0.01);
}

void Bypass::process(const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                     float* outR, int n, bool enabled)
{
    const float target = enabled ? 1.0f : 0.0f;
    const size_t length = delayL.size();
    for (int k = 0; k < n; ++k)
    {
        // Both inputs are read before either output is written, which lets the outputs share
        // memory with the dry or wet buffers.
        float l = dryL[k], r = dryR[k];
        if (length > 0)
        {
            // The swap takes out the sample stored one full length ago and puts the new one in its
            // place. With length 3, the inputs 1, 2, 3, 4 come out as 0, 0, 0, 1. This runs while
            // enabled too, so a switch to bypass finds the line already filled.
            std::swap(l, delayL[position]);
            std::swap(r, delayR[position]);
            position = position + 1 == length ? 0 : position + 1;
        }
        // min and max make the ramp land exactly on the target, so the comparison ends it. A
        // change of direction in mid-fade continues from the current gain.
        if (gain != target)
            gain = enabled ? std::min(1.0f, gain + step) : std::max(0.0f, gain - step);
        outL[k] = l + gain * (wetL[k] - l);
        outR[k] = r + gain * (wetR[k] - r);
    }
}

// --- instance ---

namespace
{
// A number in any of the atom types hosts use for it.
bool numberIn(const LV2_Atom* atom, const LV2_URID (&types)[4], double& out)
{
    // types has to be in the order float, double, int, long. A null atom stands for a property the
    // event did not carry.
    if (atom == nullptr)
        return false;
    if (atom->type == types[0] && atom->size >= sizeof(float))
        out = ((const LV2_Atom_Float*)atom)->body;
    else if (atom->type == types[1] && atom->size >= sizeof(double))
        out = ((const LV2_Atom_Double*)atom)->body;
    else if (atom->type == types[2] && atom->size >= sizeof(int32_t))
        out = ((const LV2_Atom_Int*)atom)->body;
    else if (atom->type == types[3] && atom->size >= sizeof(int64_t))
        out = (double)((const LV2_Atom_Long*)atom)->body;
    else
        return false;
    // A non-finite value has already been stored in out when this returns false, so callers still
    // have to check what they use.
    return std::isfinite(out);
}

// The framework's memory-block text of a state: its decoder sizes the block from the leading byte
// count before anything else, so that count is checked first.
bool decodeState(const char* text, size_t size, juce::MemoryBlock& out)
{
    // Base64 takes four characters for three bytes; the extra 64 leave room for the byte count and
    // the point.
    if (size > QuorlenProcessor::kMaxStateBytes / 3 * 4 + 64)
        return false;
    const auto s = juce::String::fromUTF8(text, (int)size);
    const auto count = s.upToFirstOccurrenceOf(".", false, false);
    // The text has the form count, point, data. Eight digits at most keep the number small enough
    // to parse without overflow, and the digits-only test rules out a sign.
    if (!s.containsChar('.') || count.isEmpty() || count.length() > 8 || !count.containsOnly("0123456789") ||
        (size_t)count.getLargeIntValue() > QuorlenProcessor::kMaxStateBytes)
        return false;
    return out.fromBase64Encoding(s);
}
} // namespace

Instance::Instance(double sampleRate, const LV2_Feature* const* features)
    : rate(sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0)
{
    const LV2_Options_Option* options = nullptr;
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
    {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>((*f)->data);
        else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
    // Without the map feature there are no type or property numbers, so the transport is ignored
    // and save and restore report an error, while audio still runs with the default block size.
    if (map != nullptr)
    {
        auto urid = [this](const char* uri) { return map->map(map->handle, uri); };
        stateKey = urid(stateUri(QUORLEN_LV2_URI).toRawUTF8());
        atomString = urid(LV2_ATOM__String);
        atomObject = urid(LV2_ATOM__Object);
        atomBlank = urid(LV2_ATOM__Blank);
        atomFloat = urid(LV2_ATOM__Float);
        atomDouble = urid(LV2_ATOM__Double);
        atomInt = urid(LV2_ATOM__Int);
        atomLong = urid(LV2_ATOM__Long);
        timePosition = urid(LV2_TIME__Position);
        timeBpm = urid(LV2_TIME__beatsPerMinute);
        timeBeat = urid(LV2_TIME__beat);
        timeBeatUnit = urid(LV2_TIME__beatUnit);
        timeSpeed = urid(LV2_TIME__speed);
        // The block size the host announces, when it does; any longer block is cut to it.
        const LV2_URID sizes[] = {urid(LV2_BUF_SIZE__maxBlockLength), urid(LV2_BUF_SIZE__nominalBlockLength)};
        bool found = false;
        // The maximum length comes first in sizes and so wins over the nominal one. found ends
        // both searches, and key 0 marks the end of the options.
        for (auto key : sizes)
            for (auto* o = options; !found && o != nullptr && o->key != 0; ++o)
                if (o->key == key && o->type == atomInt && o->size == sizeof(int32_t))
                {
                    maxBlock = juce::jlimit(64, 8192, *static_cast<const int32_t*>(o->value));
                    found = true;
                }
    }

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    // The processor's base class reads this type in its constructor, so it is set just before and
    // put back after, or the next processor made on this thread would inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    quorlen = std::make_unique<QuorlenProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    ports = std::make_unique<PortBridge>(*quorlen);
    // The processor keeps a pointer to transport, a member that would be destroyed before it by
    // declaration order; the destructor therefore resets the processor explicitly.
    quorlen->setPlayHead(&transport);
    // Prepares the processor at once, since a host may restore state before it activates. No port
    // is connected yet, so the latency is not written here.
    activate();
}

Instance::~Instance()
{
    // The message thread waits while the processor goes, so none of its timers runs meanwhile.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> hostLoop;
    // The bridge was built on a reference to the processor, so it goes first.
    ports.reset();
    quorlen.reset();
}

void Instance::connect(uint32_t port, void* data)
{
    // Only the pointers are stored. The host may connect a port before its buffer holds anything
    // valid, so values are read later, mainly in run.
    if (port >= kFirstParameterPort && port < kFirstParameterPort + kParameterCount)
        controls[port - kFirstParameterPort] = static_cast<const float*>(data);
    else if (port == kAudioInLeft)
        inL = static_cast<const float*>(data);
    else if (port == kAudioInRight)
        inR = static_cast<const float*>(data);
    else if (port == kAudioOutLeft)
        outL = static_cast<float*>(data);
    else if (port == kAudioOutRight)
        outR = static_cast<float*>(data);
    else if (port == kEnabledPort)
        enabled = static_cast<const float*>(data);
    else if (port == kFreeWheelingPort)
        freeWheeling = static_cast<const float*>(data);
    else if (port == kLatencyPort)
        latency = static_cast<float*>(data);
    else if (port == kTimePort)
        transportEvents = data;
}

void Instance::activate()
{
    quorlen->setRateAndBufferSizeDetails(rate, maxBlock);
    // The latency is read further down, after this call, because the length of the bypass delay
    // depends on it. Everything run needs is allocated here for maxBlock samples.
    quorlen->prepareToPlay(rate, maxBlock);
    work.setSize(2, maxBlock);
    dry.setSize(2, maxBlock);
    work.clear();
    dry.clear();
    bypass.prepare(rate, quorlen->getLatencySamples());
    if (latency != nullptr)
        *latency = (float)quorlen->getLatencySamples();
}

void Instance::readTransport()
{
    if (transportEvents == nullptr || map == nullptr)
        return;
    const auto* sequence = static_cast<const LV2_Atom_Sequence*>(transportEvents);
    const LV2_URID numbers[4] = {atomFloat, atomDouble, atomInt, atomLong};
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    {
        // Blank is the older type for the same object layout, which some hosts still send.
        if (event->body.type != atomObject && event->body.type != atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != timePosition)
            continue;
        const LV2_Atom *bpm = nullptr, *beat = nullptr, *unit = nullptr, *speed = nullptr;
        lv2_atom_object_get(object, timeBpm, &bpm, timeBeat, &beat, timeBeatUnit, &unit, timeSpeed, &speed,
                            0);
        // NAN marks a tempo or beat the event lacks, and set then keeps the old one. A missing
        // speed counts as stopped.
        double b = NAN, q = NAN, u = 4.0, s = 0.0;
        numberIn(bpm, numbers, b);
        numberIn(beat, numbers, q);
        numberIn(unit, numbers, u);
        const bool rolling = numberIn(speed, numbers, s) && s != 0.0;
        // The position holds at the event's frame; the block starts that many frames earlier.
        if (std::isfinite(q) && rolling && b > 0.0)
            q -= (double)event->time.frames * b / 60.0 / rate;
        transport.set(b, q, u, rolling);
    }
}

void Instance::run(uint32_t samples)
{
    // Parameters, mode and transport are brought up to date before any audio. A call with zero
    // samples still does this and still reports the latency.
    ports->apply(controls);
    quorlen->setNonRealtime(freeWheeling != nullptr && *freeWheeling > 0.5f);
    readTransport();
    const bool on = enabled == nullptr || *enabled > 0.5f;

    for (uint32_t offset = 0; offset < samples;)
    {
        // With maxBlock 1024, a host block of 2500 samples runs as 1024, 1024 and 452.
        const int len = (int)std::min<uint32_t>(samples - offset, (uint32_t)maxBlock);
        // Copies first: a host may hand the input buffers in as the outputs too.
        for (int c = 0; c < 2; ++c)
        {
            const float* in = c == 0 ? inL : inR;
            float* d = dry.getWritePointer(c);
            for (int k = 0; k < len; ++k)
                d[k] = in != nullptr ? in[offset + k] : 0.0f;
            work.copyFrom(c, 0, d, len);
        }
        // This buffer only refers to the memory of work, so the processor's result ends up there
        // without an allocation.
        juce::AudioBuffer<float> block(work.getArrayOfWritePointers(), 2, len);
        quorlen->processBlock(block, midi);
        if (outL != nullptr && outR != nullptr)
            bypass.process(dry.getReadPointer(0), dry.getReadPointer(1), work.getReadPointer(0),
                           work.getReadPointer(1), outL + offset, outR + offset, len, on);
        // Advancing after each piece gives the next one its own position, and carries the count
        // into later calls that bring no event.
        transport.advance(len, rate);
        offset += (uint32_t)len;
    }
    if (latency != nullptr)
        *latency = (float)quorlen->getLatencySamples();
}

LV2_State_Status Instance::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    juce::MemoryBlock state;
    quorlen->getStateInformation(state);
    const auto text = state.toBase64Encoding();
    // The size includes the terminating zero, as an atom string requires. Text does not depend on
    // byte order, which is what makes the portable flag true.
    return store(handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Instance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*>(retrieve(handle, stateKey, &size, &type, &flags));
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != atomString)
        return LV2_STATE_ERR_BAD_TYPE;
    // save counts the terminator in the size, and the decoder wants the length of the text alone.
    while (size > 0 && data[size - 1] == '\0')
        --size;
    juce::MemoryBlock state;
    // Decoding goes into a separate block first, so a malformed text leaves the processor's
    // current state untouched.
    if (!decodeState(data, size, state))
        return LV2_STATE_ERR_UNKNOWN;
    quorlen->setStateInformation(state.getData(), (int)state.getSize());
    ports->takeAsApplied(controls);
    return LV2_STATE_SUCCESS;
}
} // namespace qn::lv2

// --- the descriptor ---

namespace
{
using qn::lv2::Instance;

LV2_State_Status saveState(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                           const LV2_Feature* const*)
{
    return static_cast<Instance*>(h)->save(store, handle);
}

LV2_State_Status restoreState(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                              uint32_t, const LV2_Feature* const*)
{
    return static_cast<Instance*>(h)->restore(retrieve, handle);
}

// The host keeps the pointer it gets from the descriptor's last function, so this table has static
// lifetime.
const LV2_State_Interface stateInterface = {saveState, restoreState};

// The entries are positional: URI, instantiate, connect, activate, run, deactivate, cleanup,
// extension data. Deactivate does nothing, as activate prepares everything again. The URI has to
// match the one in the bundle's Turtle files.
const LV2_Descriptor descriptor = {
    QUORLEN_LV2_URI,
    [](const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    {
        // An exception must not cross the C interface into the host.
        try
        {
            return new Instance(rate, features);
        }
        catch (...) // out of memory: the host is told the instance could not be made
        {
            return nullptr;
        }
    },
    [](LV2_Handle h, uint32_t port, void* data) { static_cast<Instance*>(h)->connect(port, data); },
    [](LV2_Handle h) { static_cast<Instance*>(h)->activate(); },
    [](LV2_Handle h, uint32_t samples) { static_cast<Instance*>(h)->run(samples); },
    [](LV2_Handle) {},
    [](LV2_Handle h) { delete static_cast<Instance*>(h); },
    [](const char* uri) -> const void*
    { return std::strcmp(uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; }};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    // Hosts count up from index 0 until they get null, so this announces a single plug-in.
    return index == 0 ? &descriptor : nullptr;
}
