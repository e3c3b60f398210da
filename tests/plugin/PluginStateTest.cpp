#include "family/DocumentReader.h"
#include "plugin/ParameterIds.h"
#include "tests/plugin/ProcessorFixture.h"
#include "tests/support/SmallStack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ids = qn::ids;
using qn::ids::LfoPart;

using qn::test::ProcessorFixture;

struct QuorlenProcessorTestSeam
{
    static std::mutex& frozenLock(QuorlenProcessor& p) { return p.frozenLock; }
};

namespace
{
juce::MemoryBlock save(QuorlenProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation(state);
    return state;
}

void restore(QuorlenProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation(state.getData(), (int)state.getSize());
}

std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
}

juce::MemoryBlock wrap(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xmlText), block);
    return block;
}

float plain(QuorlenProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

// Records a second of the test signal, then freezes and lets the freeze settle.
void recordAndFreeze(ProcessorFixture& f)
{
    f.set(ids::dryWet, 100);
    f.set(ids::density, 80);
    f.run(1.0);
    f.set(ids::freeze, 1);
    f.run(0.2);
}
} // namespace

TEST(PluginState, CarriesLinksPagesAndEditorSize)
{
    QuorlenProcessor p;
    p.lfoBank.toggle(ids::reverb, 1);
    p.lfoPages[0] = 1; // box 0 shows page b
    p.lfoPages[1] = 0;
    p.editorSize = 900;
    const auto xml = xmlOf(save(p));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "quorlen");
    EXPECT_EQ(xml->getStringAttribute("lfoLinks"), "reverb:1");
    EXPECT_EQ(xml->getStringAttribute("lfoPages"), "1");
    EXPECT_EQ(xml->getStringAttribute("editorSize"), "900");
    EXPECT_EQ(xml->getChildByName("frozen_buffer"), nullptr) << "not frozen: no buffer";
    EXPECT_EQ(xml->getNumChildElements(), 43);
}

TEST(PluginState, RoundTripIsExact)
{
    QuorlenProcessor a;
    const std::pair<juce::String, float> values[] = {{ids::time, 57.6f},
                                                     {ids::size, -33.3f},
                                                     {ids::pitch, 7.25f},
                                                     {ids::chord, 8},
                                                     {ids::quality, 1},
                                                     {ids::gain, -3.7f},
                                                     {ids::lfo(3, LfoPart::depth), -0.123f},
                                                     {ids::lfo(2, LfoPart::uni), 1}};
    for (auto [id, v] : values)
    {
        auto* p = a.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }
    a.lfoBank.toggle(ids::size, 2);
    a.lfoBank.toggle(ids::reverb, 4);
    a.lfoPages[1] = 1;
    const auto first = save(a);

    QuorlenProcessor b;
    restore(b, first);
    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        EXPECT_EQ(ranged->getValue(), dynamic_cast<juce::RangedAudioParameter*>(
                                          b.parameters.getParameter(ranged->getParameterID()))
                                          ->getValue())
            << ranged->getParameterID();
    }
    EXPECT_EQ(b.lfoBank.assignmentsToString(), "reverb:4 size:2");
    EXPECT_EQ(b.lfoPages[0].load(), 0);
    EXPECT_EQ(b.lfoPages[1].load(), 1);
    EXPECT_EQ(save(b), first) << "saved, restored and saved again must be byte-identical";
}

TEST(PluginState, FrozenBufferComesBackInANewInstance)
{
    ProcessorFixture a;
    recordAndFreeze(a);
    const auto state = save(a.processor);
    auto xml = xmlOf(state);
    ASSERT_NE(xml, nullptr);
    auto* frozen = xml->getChildByName("frozen_buffer");
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1), frozen) << "the buffer is the last child";
    juce::MemoryBlock snapshot;
    ASSERT_TRUE(snapshot.fromBase64Encoding(frozen->getAllSubText()));
    EXPECT_EQ(snapshot.getSize(), 786448u);

    // The new instance is fed silence: everything it plays comes from the restored recording.
    ProcessorFixture b;
    restore(b.processor, state);
    EXPECT_TRUE(b.processor.frozenBufferWaiting());
    const auto out = b.run(1.0, 512, [](juce::AudioBuffer<float>& buf) { buf.clear(); });
    EXPECT_FALSE(b.processor.frozenBufferWaiting());
    EXPECT_TRUE(b.processor.frozenShown.load());
    EXPECT_GT(out.getRMSLevel(0, 24000, 24000), 0.005f);

    // Saved again, the project carries the same recording, byte for byte.
    const auto again = b.processor.engine.saveFrozenBuffer();
    ASSERT_EQ(again.size(), snapshot.getSize());
    size_t differing = 0;
    for (size_t i = 0; i < again.size(); ++i)
        differing += again[i] != static_cast<const uint8_t*>(snapshot.getData())[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(save(b.processor), state) << "the whole state comes back byte-exact";
}

// While another thread holds the hand-over (a save copying the recording, or a second restore
// handing over), the audio thread neither waits for it nor drops the restored recording: its
// blocks run on, and the first block after the lock comes free loads the recording intact.
TEST(PluginState, RestoredRecordingWaitsOutABusyHandOver)
{
    ProcessorFixture a;
    recordAndFreeze(a);
    const auto state = save(a.processor);
    ProcessorFixture b;
    restore(b.processor, state);
    ASSERT_TRUE(b.processor.frozenBufferWaiting());

    std::mutex m;
    std::condition_variable cv;
    bool held = false, done = false, released = false;
    std::thread holder(
        [&]
        {
            std::lock_guard<std::mutex> hold(QuorlenProcessorTestSeam::frozenLock(b.processor));
            std::unique_lock<std::mutex> lock(m);
            held = true;
            cv.notify_all();
            // An audio thread that waited for the lock would only get it after this gives up.
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
            released = true;
        });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    b.run(0.1, 512, [](juce::AudioBuffer<float>& buf) { buf.clear(); });
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_FALSE(released) << "the audio thread waited for the hand-over lock";
        done = true;
    }
    cv.notify_all();
    EXPECT_TRUE(b.processor.frozenBufferWaiting())
        << "the restored recording was dropped or loaded while busy";
    holder.join();

    b.run(512 / b.rate, 512, [](juce::AudioBuffer<float>& buf) { buf.clear(); });
    EXPECT_FALSE(b.processor.frozenBufferWaiting());
    EXPECT_EQ(save(b.processor), state) << "the recording comes back byte-exact";
}

TEST(PluginState, OldStatesLoadTheirLfosAsBipolar)
{
    QuorlenProcessor p;
    for (int n = 1; n <= 4; ++n)
        p.parameters.getParameter(ids::lfo(n, LfoPart::uni))->setValueNotifyingHost(1.0f);
    restore(
        p,
        wrap(
            R"(<quorlen lfoPages="2"><PARAM id="time" value="20.0"/><PARAM id="lfo2Uni" value="1.0"/></quorlen>)"));
    EXPECT_EQ(plain(p, ids::time), 20.0f);
    EXPECT_EQ(plain(p, ids::lfo(1, LfoPart::uni)), 0.0f);
    EXPECT_EQ(plain(p, ids::lfo(2, LfoPart::uni)), 1.0f);
    EXPECT_EQ(plain(p, ids::lfo(3, LfoPart::uni)), 0.0f);
    EXPECT_EQ(plain(p, ids::lfo(4, LfoPart::uni)), 0.0f);
    EXPECT_EQ(p.lfoPages[0].load(), 0);
    EXPECT_EQ(p.lfoPages[1].load(), 1);
    EXPECT_EQ(p.editorSize.load(), 784) << "a state without editorSize leaves it";
}

TEST(PluginState, BadDataChangesNothing)
{
    const auto good = []
    {
        QuorlenProcessor p;
        p.parameters.getParameter(ids::time)->setValueNotifyingHost(0.9f);
        return save(p);
    }();
    auto withLength = [&](uint32_t length)
    {
        juce::MemoryBlock b(good);
        juce::ByteOrder::littleEndianInt(&length); // stored little-endian
        std::memcpy(static_cast<char*>(b.getData()) + 4, &length, 4);
        return b;
    };
    // The right magic and length around text that is not XML.
    auto rawWrapper = [](const char* text)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out(b, false);
        out.writeInt(0x21324356);
        out.writeInt((int)std::strlen(text));
        out.write(text, std::strlen(text));
        out.writeByte(0);
        return b;
    };
    juce::MemoryBlock wrongMagic(good);
    static_cast<char*>(wrongMagic.getData())[0] ^= 0x55;
    // Valid XML, but nested deeper than the framework's recursive reader can follow on a stack.
    const auto nested = "<quorlen editorSize=\"100\">" + juce::String::repeatedString("<a>", 100000) +
                        juce::String::repeatedString("</a>", 100000) + "</quorlen>";

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"empty", juce::MemoryBlock()},
        {"eight bytes", juce::MemoryBlock(good.getData(), 8)},
        {"stored length 0", withLength(0)},
        {"wrong magic", wrongMagic},
        {"not XML", rawWrapper("<<<not xml>>")},
        {"nested 100000 deep", rawWrapper(nested.toRawUTF8())},
        {"another root tag",
         wrap(
             R"(<somethingelse editorSize="100" lfoLinks="time:1"><PARAM id="time" value="1.0"/></somethingelse>)")},
    };
    for (const auto& [name, data] : cases)
    {
        QuorlenProcessor p;
        restore(p, good);
        restore(p, data);
        EXPECT_NEAR(plain(p, ids::time), 90.0f, 1e-4) << name;
        EXPECT_EQ(p.editorSize.load(), 784) << name;
        EXPECT_EQ(p.lfoBank.assignmentsToString(), "") << name;
        EXPECT_FALSE(p.frozenBufferWaiting()) << name;
    }
}

// The stored length is unsigned and the text is at most what is there: a length past the end, the
// top bit included, reads the bytes present.
TEST(PluginState, StoredLengthBeyondTheDataReadsTheBytesPresent)
{
    QuorlenProcessor source;
    source.parameters.getParameter(ids::time)->setValueNotifyingHost(0.9f);
    source.editorSize = 640;
    const auto good = save(source);
    const auto present = (uint32_t)good.getSize() - 9;
    for (uint32_t length : {present, present + 1, present + 1000, 0x7fffffffu, 0x80000000u, 0xffffffffu})
    {
        juce::MemoryBlock b(good);
        const auto stored = juce::ByteOrder::swapIfBigEndian(length);
        std::memcpy(static_cast<char*>(b.getData()) + 4, &stored, 4);
        QuorlenProcessor p;
        restore(p, b);
        EXPECT_NEAR(plain(p, ids::time), 90.0f, 1e-4) << length;
        EXPECT_EQ(p.editorSize.load(), 640) << length;
    }
}

// Hosts restore on threads of their own, some with small stacks: the deepest state the nesting
// bound lets through still loads on a 256 KB stack, and one level more is refused.
TEST(PluginState, RestoresOnASmallHostThreadStack)
{
    struct Job
    {
        QuorlenProcessor processor;
        juce::MemoryBlock state;
    };
    for (int depth :
         {tessel::family::DocumentReader::kMaxDepth, tessel::family::DocumentReader::kMaxDepth + 1})
    {
        Job job;
        job.state = wrap("<quorlen editorSize=\"640\"><PARAM id=\"time\" value=\"33.0\"/>" +
                         juce::String::repeatedString("<a>", depth - 1) + "text" // not self-closing
                         + juce::String::repeatedString("</a>", depth - 1) + "</quorlen>");
        ASSERT_TRUE(testsupport::runOnSmallStack([&job] { restore(job.processor, job.state); }));
        const bool accepted = depth <= tessel::family::DocumentReader::kMaxDepth;
        EXPECT_EQ(plain(job.processor, ids::time), accepted ? 33.0f : 10.0f) << depth;
        EXPECT_EQ(job.processor.editorSize.load(), accepted ? 640 : 784) << depth;
    }
}

TEST(PluginState, FrozenBufferRulesStandApartFromTheRest)
{
    ProcessorFixture source;
    recordAndFreeze(source);
    const auto snapshot = xmlOf(save(source.processor))->getChildByName("frozen_buffer")->getAllSubText();

    // A state under another root tag is refused as a whole: its recording with its parameters.
    QuorlenProcessor other;
    restore(other, wrap("<notours><PARAM id=\"time\" value=\"99.0\"/><frozen_buffer>" + snapshot +
                        "</frozen_buffer></notours>"));
    EXPECT_EQ(plain(other, ids::time), 10.0f);
    EXPECT_FALSE(other.frozenBufferWaiting());

    // A stray second buffer, before or after the real one, neither shadows the recording nor is
    // saved again: the state saved next carries exactly the one recording, and loads it.
    for (const auto& [first, second] : {std::pair<juce::String, juce::String>{"", snapshot}, {snapshot, ""}})
    {
        QuorlenProcessor twice;
        restore(twice, wrap("<quorlen><frozen_buffer>" + first + "</frozen_buffer><frozen_buffer>" + second +
                            "</frozen_buffer></quorlen>"));
        EXPECT_TRUE(twice.frozenBufferWaiting());
        const auto saved = xmlOf(save(twice));
        int buffers = 0;
        for (auto* child : saved->getChildWithTagNameIterator("frozen_buffer"))
            buffers += child->getAllSubText() == snapshot ? 1 : 100;
        EXPECT_EQ(buffers, 1) << (first.isEmpty() ? "empty first" : "empty second");
        QuorlenProcessor reloaded;
        restore(reloaded, save(twice));
        EXPECT_TRUE(reloaded.frozenBufferWaiting());
    }

    // A buffer that does not decode is dropped; the rest of the state still loads.
    QuorlenProcessor broken;
    restore(broken, wrap("<QUORLEN editorSize=\"640\"><PARAM id=\"time\" "
                         "value=\"33.0\"/><FROZEN_BUFFER>%%%</FROZEN_BUFFER></QUORLEN>"));
    EXPECT_EQ(plain(broken, ids::time), 33.0f);
    EXPECT_EQ(broken.editorSize.load(), 640);
    EXPECT_FALSE(broken.frozenBufferWaiting());
    EXPECT_EQ(xmlOf(save(broken))->getChildByName("FROZEN_BUFFER"), nullptr);
}

// The framework's decoder sizes its block from the count before the dot: only the one size a
// snapshot has may be decoded, anything else drops the buffer and loads the rest.
TEST(PluginState, FrozenBufferWithAnyOtherByteCountIsDropped)
{
    ProcessorFixture source;
    recordAndFreeze(source);
    const auto valid = xmlOf(save(source.processor))->getChildByName("frozen_buffer")->getAllSubText();
    const auto body = valid.fromFirstOccurrenceOf(".", false, false);
    ASSERT_TRUE(valid.startsWith("786448."));

    for (const juce::String& text :
         juce::StringArray{"-1.", "-1." + body, "786449." + body, "786447." + body, "+786448." + body,
                           "0786448x." + body, "abc." + body, "786448" + body, "." + body, "",
                           "18446744073709551617." + body, "2000000000." + body})
    {
        QuorlenProcessor p;
        EXPECT_NO_THROW(
            restore(p, wrap("<quorlen editorSize=\"640\"><PARAM id=\"time\" value=\"33.0\"/><frozen_buffer>" +
                            text + "</frozen_buffer></quorlen>")))
            << text.substring(0, 24);
        EXPECT_EQ(plain(p, ids::time), 33.0f) << text.substring(0, 24);
        EXPECT_EQ(p.editorSize.load(), 640) << text.substring(0, 24);
        EXPECT_FALSE(p.frozenBufferWaiting()) << text.substring(0, 24);
    }

    QuorlenProcessor p;
    restore(p, wrap("<quorlen><frozen_buffer>" + valid + "</frozen_buffer></quorlen>"));
    EXPECT_TRUE(p.frozenBufferWaiting()) << "the true count still loads";
}

// A restored buffer of a snapshot's size is kept for the next audio block, which takes it only if
// it starts with the snapshot's magic; a save before that block writes back only what the block
// would take, so a buffer without the magic never reaches the host's project.
TEST(PluginState, RestoredBufferWithoutTheMagicIsNotSavedBack)
{
    ProcessorFixture source;
    recordAndFreeze(source);
    juce::MemoryBlock valid;
    ASSERT_TRUE(valid.fromBase64Encoding(
        xmlOf(save(source.processor))->getChildByName("frozen_buffer")->getAllSubText()));
    ASSERT_EQ(valid.getSize(), 786448u);

    struct Case
    {
        const char* name;
        std::function<void(uint8_t*)> change;
        bool kept;
    };
    const Case cases[] = {
        {"as saved", [](uint8_t*) {}, true},
        {"one byte of the magic changed", [](uint8_t* b) { b[1] ^= 0x20; }, false},
        {"the magic zeroed", [](uint8_t* b) { std::fill(b, b + 4, 0); }, false},
        {"all zeros", [](uint8_t* b) { std::fill(b, b + 786448, 0); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::MemoryBlock bytes(valid);
        c.change(static_cast<uint8_t*>(bytes.getData()));
        QuorlenProcessor p;
        restore(p, wrap("<quorlen><PARAM id=\"time\" value=\"33.0\"/><frozen_buffer>" +
                        bytes.toBase64Encoding() + "</frozen_buffer></quorlen>"));
        EXPECT_EQ(plain(p, ids::time), 33.0f);
        // No audio block has run: the save comes before the engine has seen the buffer.
        const auto saved = xmlOf(save(p));
        ASSERT_NE(saved, nullptr);
        auto* frozen = saved->getChildByName("frozen_buffer");
        if (c.kept)
        {
            ASSERT_NE(frozen, nullptr);
            EXPECT_EQ(frozen->getAllSubText(), bytes.toBase64Encoding());
        }
        else
        {
            EXPECT_EQ(frozen, nullptr) << "a buffer the engine would refuse is saved";
        }
    }
}

// Text the framework's recursive reader could be driven into endless or too deep recursion with:
// refused as a whole, the processor as it was (each would overflow the stack of a host's thread).
TEST(PluginState, HostileDocumentsAreRefusedWhole)
{
    const auto deep =
        juce::String::repeatedString("<a>", 200000) + juce::String::repeatedString("</a>", 200000);
    const juce::String cases[] = {
        R"(<!DOCTYPE quorlen [<!ENTITY a "&xa;">]><quorlen presetName="&a;"><PARAM id="time" value="33.0"/></quorlen>)",
        "<!DOCTYPE quorlen [<!ENTITY d \"" + juce::String::repeatedString("&#60;a>", 200000) +
            "\">]><quorlen>&d;</quorlen>",
        "<quorlen <!--\"-->>" + juce::String::repeatedString("<a>", 200000),
        "<quorlen presetName=\"&undefined;\"><PARAM id=\"time\" value=\"33.0\"/></quorlen>",
        "<quorlen>" + deep + "<PARAM id=\"time\" value=\"33.0\"/></quorlen>",
    };
    for (const auto& text : cases)
    {
        QuorlenProcessor p;
        juce::MemoryOutputStream state;
        state.writeInt(0x21324356);
        state.writeInt((int)text.getNumBytesAsUTF8() + 1);
        state << text;
        state.writeByte(0);
        p.setStateInformation(state.getData(), (int)state.getDataSize());
        EXPECT_EQ(plain(p, ids::time), 10.0f) << text.substring(0, 60);
        EXPECT_EQ(p.parameters.state.getProperty("presetName", "none").toString(), "none");
    }
}

TEST(PluginState, NonFiniteValuesInAStateLeaveTheirParameters)
{
    QuorlenProcessor p;
    p.parameters.getParameter(ids::time)->setValueNotifyingHost(0.9f);
    p.parameters.getParameter(ids::lfo(3, LfoPart::uni))->setValueNotifyingHost(1.0f);
    restore(p, wrap(R"(<quorlen><PARAM id="time" value="nan"/><PARAM id="size" value="inf"/>
                    <PARAM id="pitch" value="-inf"/><PARAM id="lfo3Uni" value="nan"/><PARAM id="shape" value="20.0"/></quorlen>)"));
    // Each loads as a missing entry does: the framework's default.
    EXPECT_EQ(plain(p, ids::time), 10.0f);
    EXPECT_EQ(plain(p, ids::size), 30.0f);
    EXPECT_EQ(plain(p, ids::pitch), 0.0f);
    EXPECT_EQ(plain(p, ids::lfo(3, LfoPart::uni)), 0.0f) << "an unreadable switch loads as a missing one";
    EXPECT_EQ(plain(p, ids::shape), 20.0f);
    const auto saved = xmlOf(save(p))->toString();
    EXPECT_FALSE(saved.containsIgnoreCase("nan") || saved.containsIgnoreCase("inf")) << saved;
}

TEST(PluginState, StateCallsFromAnotherThreadWhileAudioRuns)
{
    ProcessorFixture f(48000.0, 256);
    recordAndFreeze(f);
    const auto frozenState = save(f.processor);
    f.set(ids::freeze, 0);
    const auto plainState = save(f.processor);

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread host(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                restore(f.processor, i % 2 ? frozenState : plainState);
                juce::MemoryBlock state;
                f.processor.getStateInformation(state);
                EXPECT_NE(xmlOf(state), nullptr);
                ++saves;
            }
        });
    // Audio keeps running until the host thread has been through enough saves and restores. The
    // bound is wall-clock time, not rounds: on a loaded machine the audio can outrun the saves.
    bool finite = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (saves.load() < 20 && std::chrono::steady_clock::now() < deadline)
    {
        const auto out = f.run(0.02, 256);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < out.getNumSamples(); ++k)
                finite = finite && std::isfinite(out.getSample(c, k));
    }
    stop = true;
    host.join();
    EXPECT_GE(saves.load(), 20);
    EXPECT_TRUE(finite);
}
