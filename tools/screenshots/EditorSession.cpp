/*
 * Drives a processor and its open editor without a host or a message loop. The constructor
 * prepares the processor and opens the editor, then callers change parameters, patches or page
 * contents and call play, which feeds the looping source through the processor and ticks the
 * editor from the audio clock. The loop position and the clock carry over between play calls, so
 * several short calls continue one performance. render comes last: it sizes the editor, puts up a
 * requested tooltip and takes the picture.
 */
#include "EditorSession.h"

#include "render/DefaultSource.h"

namespace qn::screenshots
{

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
} // namespace

EditorSession::EditorSession() : source(qn::render::makeDefaultSource()), block(2, kBlock)
{
    // prepareToPlay does not store the rate and block size in the base class, so they are set
    // first for code that asks the processor for them.
    proc.setRateAndBufferSizeDetails(kRate, kBlock);
    proc.prepareToPlay(kRate, kBlock);
    // The caller owns a created editor, so view takes it. The cast gives null for another editor
    // type.
    view.reset(dynamic_cast<QuorlenEditor*>(proc.createEditorIfNeeded()));
    jassert(view != nullptr);
}

EditorSession::~EditorSession()
{
    // Page components go while the editor still exists: a menu picture, for one, holds a reference
    // to the patch bar's look.
    onPage.clear();
    view.reset(); // before the processor
}

void EditorSession::addToPage(std::unique_ptr<juce::Component> c, juce::Point<int> at)
{
    c->setTopLeftPosition(at);
    // The page does not take ownership, so onPage keeps the component alive.
    view->page().addAndMakeVisible(*c);
    onPage.push_back(std::move(c));
}

void EditorSession::set(const juce::String& id, float plainValue)
{
    if (auto* p = proc.parameters.getParameter(id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
        p->endChangeGesture();
    }
}

void EditorSession::loadFactoryPatch(const juce::String& name)
{
    // Through the editor's store, whose patch bar shows the name at once.
    auto& patches = view->patchStore();
    // The match ignores case. An unknown name gives -1 and leaves the current patch as it is.
    const int index = patches.factoryNames().indexOf(name, true);
    if (index >= 0)
        patches.loadFactory(index);
}

void EditorSession::openTextField(const juce::String& id)
{
    if (auto* knob = dynamic_cast<tessel::ui::KnobBase*>(view->page().findChildWithID(id)))
        knob->startTyping();
}

void EditorSession::clickOn(const juce::String& id)
{
    auto* target = view->page().findChildWithID(id);
    if (target == nullptr)
        return;
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = target->getLocalBounds().toFloat().getCentre();
    const auto now = juce::Time::getCurrentTime();
    // Press and release share one position and one time, with a click count of 1 and no drag, so
    // the pair reads as a plain click.
    const auto event = [&](juce::ModifierKeys mods)
    {
        return juce::MouseEvent(mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, target, target, now, at, now, 1, false);
    };
    target->mouseDown(event(juce::ModifierKeys::leftButtonModifier));
    target->mouseUp(event({}));
}

void EditorSession::play(double seconds)
{
    juce::MidiBuffer midi;
    // Rounds up to whole blocks: 2.0 s is 187.5 blocks, so 188 are played.
    const auto blocks = (int)std::ceil(seconds * kRate / kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // Each channel starts from the same position; sourcePos moves only after both are
            // filled. A mono source feeds both channels.
            int pos = sourcePos;
            for (int i = 0; i < kBlock; ++i)
            {
                block.setSample(ch, i, source.getSample(juce::jmin(ch, source.getNumChannels() - 1), pos));
                pos = (pos + 1) % source.getNumSamples();
            }
        }
        sourcePos = (sourcePos + kBlock) % source.getNumSamples();
        proc.processBlock(block, midi);
        clockMs += 1000.0 * kBlock / kRate;
        // A block lasts about 10.67 ms, so most blocks bring no frame. The loop catches up if
        // several are due.
        while (clockMs >= nextFrameMs)
        {
            view->visualiser().tick(nextFrameMs);
            view->tick();
            nextFrameMs += QuorlenEditor::frameMs;
        }
    }
}

void EditorSession::showTooltip(const juce::String& id)
{
    // Only remembers the id; the tip itself goes up in render.
    tipOf = id;
}

juce::Image EditorSession::render(int size)
{
    view->setSize(size, size);
    // The tip is placed for the window's size, so it is shown after the size is set.
    auto* target = view->page().findChildWithID(tipOf);
    auto* client = dynamic_cast<juce::TooltipClient*>(target);
    if (client != nullptr)
    {
        // The editor keeps a tooltip window only while the pointer is over it.
        juce::Component& editor = *view;
        editor.mouseEnter(juce::MouseEvent(
            juce::Desktop::getInstance().getMainMouseSource(),
            target->getScreenBounds().getCentre().toFloat(), {}, juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, view.get(),
            view.get(), juce::Time::getCurrentTime(), {}, {}, 1, false));
    }
    // This search follows the mouseEnter call, which is what makes the editor create its tooltip
    // window.
    for (auto* child : view->getChildren())
        if (auto* tips = dynamic_cast<juce::TooltipWindow*>(child); tips != nullptr && client != nullptr)
            tips->displayTip(target->getScreenBounds().getCentre(), client->getTooltip());
    return view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f);
}

} // namespace qn::screenshots
