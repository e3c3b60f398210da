#include "ui/QuorlenEditor.h"

#include "plugin/ParameterIds.h"
#include "plugin/QuorlenProcessor.h"
#include "ui/EditorLayout.h"
#include "ui/ValueTexts.h"
#include "ui/ViewIds.h"
#include "ui/kit/WindowShown.h"

#include <cmath>

namespace layout = qn::ui::layout;
namespace texts = qn::ui::texts;
namespace viewIds = qn::ui::viewIds;
using viewIds::BoxPart;
namespace ids = qn::ids;
using ids::LfoPart;

QuorlenEditor::QuorlenEditor(QuorlenProcessor& p)
    : AudioProcessorEditor(p), SoundDrop(*this, p), processor(p), look(theme), patches(p), root(theme)
{
    // The instance keeps its own light/dark choice (initialised from the family file).
    theme.setLight(processor.light.load(std::memory_order_acquire));
    look.refresh();
    setLookAndFeel(&look);
    root.setBounds(0, 0, layout::designSize, layout::designSize);
    addAndMakeVisible(root);

    buildHeader();
    visual = std::make_unique<qn::ui::Visualizer>(theme, processor);
    visual->setBounds(layout::visualiser);
    visual->setComponentID(viewIds::visualiser);
    root.addAndMakeVisible(*visual);
    attachVisualiser(*visual);
    // One timer for the whole editor, so a frame is one paint; it slows down while nothing moves.
    visual->useOwnersFrames();
    visual->onActivity = [this] { wake(); };
    buildFooter();

    buildPanels();
    links = std::make_unique<qn::ui::LinksOverlay>(theme);
    links->setBounds(0, 0, layout::designSize, layout::designSize);
    // Under every view: its dashes lie on the cards, which the page draws under all of them, and
    // nothing it covers has to be drawn in two passes.
    root.addAndMakeVisible(*links, 0);
    buildControls();
    buildLfoBoxes();
    showPages();

    // The scaled root covers every pixel, but as a transformed child it does not hide the window
    // under it from the framework: opaque, the host's or the app's window is not painted beneath.
    setOpaque(true);
    setResizable(true, true);
    setResizeLimits(layout::minSize, layout::minSize, layout::maxSize, layout::maxSize);
    getConstrainer()->setFixedAspectRatio(1.0);
    // A restored state's size is not trusted: it may come from another machine or be damaged.
    const int size = juce::jlimit(layout::minSize, layout::maxSize, processor.editorSize.load());
    setSize(size, size);
    keepOnScreen(*this);
    ready = true;
    processor.editorSize.store(getHeight());
    updateMode(true);
    frame();
    addMouseListener(this, true); // any pointer activity brings the frames back to full rate
    startTimer(frameMs);
}

QuorlenEditor::~QuorlenEditor()
{
    // Nothing may tick or draw with a look-and-feel that is about to go.
    stopTimer();
    tooltips.reset();
    setLookAndFeel(nullptr);
}

void QuorlenEditor::mouseEnter(const juce::MouseEvent&)
{
    wake();
    if (tooltips == nullptr)
    {
        tooltips = std::make_unique<juce::TooltipWindow>(this, tooltipDelayMs);
        tooltips->setLookAndFeel(&look);
    }
}

void QuorlenEditor::mouseExit(const juce::MouseEvent&)
{
    // Moving from one view to the next exits one while the pointer is still over the editor.
    if (!isMouseOver(true))
        tooltips.reset();
}

// --- parameters ---

juce::RangedAudioParameter* QuorlenEditor::parameter(const juce::String& id) const
{
    return processor.parameters.getParameter(id);
}

// The value in the parameter's own range, not 0 .. 1. An unknown id reads as 0, so a switch that
// does not exist counts as off.
float QuorlenEditor::plain(const juce::String& id) const
{
    const auto* value = processor.parameters.getRawParameterValue(id);
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}

bool QuorlenEditor::isDelayMode() const
{
    return plain(ids::mode) > 0.5f;
}

// Takes a value in the parameter's own range and converts it to the 0 .. 1 the host expects. The
// begin and end calls make it one complete gesture, which a host needs to record the change as
// automation. An unknown id is ignored.
void QuorlenEditor::setParameter(const juce::String& id, float plainValue)
{
    if (auto* p = parameter(id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
        p->endChangeGesture();
    }
}

// Starts from the parameter, not from the button's light, so it is right even when automation has
// just changed the value. The light itself follows at the next timer tick.
void QuorlenEditor::toggleParameter(const juce::String& id)
{
    setParameter(id, plain(id) > 0.5f ? 0.0f : 1.0f);
}

// --- building ---

void QuorlenEditor::buildHeader()
{
    title = std::make_unique<tessel::ui::TitleView>(theme, "quorlen");
    title->setBounds(layout::title);
    title->setComponentID(viewIds::title);
    title->onClick = [this] { toggleLight(); };
    root.addAndMakeVisible(*title);

    bar = std::make_unique<tessel::ui::PatchBar>(theme, patches, root);
    bar->setShowReset(true);
    bar->setBounds(layout::patchBar);
    bar->setComponentID(viewIds::patchBar);
    root.addAndMakeVisible(*bar);
}

tessel::family::Updates::Settings QuorlenEditor::updateSettings()
{
    return {QUORLEN_UPDATE_FEED_URL, tessel::family::Updates::defaultCacheFile(), QUORLEN_VERSION, "quorlen"};
}

void QuorlenEditor::buildFooter()
{
    signature = std::make_unique<tessel::ui::SignatureView>(theme);
    signature->setBounds(layout::signature);
    signature->setComponentID(viewIds::signature);
    signature->onClick = [this] { togglePalette(); };
    root.addAndMakeVisible(*signature);

    // Only a plug-in in a host asks the network: the standalone app, renders and tests never do.
    const auto type = processor.wrapperType;
    const bool inHost = type != juce::AudioProcessor::wrapperType_Undefined &&
                        type != juce::AudioProcessor::wrapperType_Standalone;
    updates = tessel::family::Updates::forEditor(updateSettings(), *theme.family, inHost);
    update = std::make_unique<tessel::ui::UpdateLink>(theme, updates, juce::URL(QUORLEN_DOWNLOADS_URL));
    update->setComponentID(viewIds::updateLink);
    update->placeBeside(layout::updateLinkRight, layout::updateLinkY, layout::updateLinkHeight);
    root.addChildComponent(*update);

    palette = std::make_unique<tessel::ui::PalettePanel>(theme);
    palette->setBounds(layout::paletteEditor);
    palette->setComponentID(viewIds::palette);
    palette->onChange = [this]
    {
        look.refresh();
        root.repaint();
    };
    palette->onClose = [this]
    {
        palette->setVisible(false);
        root.repaint(); // its shadow goes with it
    };
    root.addChildComponent(*palette);
}

void QuorlenEditor::togglePalette()
{
    root.repaint(); // the shadow under the panel comes and goes with it
    if (palette->isVisible())
    {
        palette->setVisible(false);
        return;
    }
    // What other plug-ins saved comes in, the unsaved colours stay; the panel refills itself.
    theme.family->reload();
    palette->toFront(false);
    palette->setVisible(true);
}

template <typename Knob> void QuorlenEditor::installHooks(Knob& k, const juce::String& id)
{
    auto& bank = processor.lfoBank;
    k.lfoIndex = [&bank, id] { return bank.linkOf(id); };
    k.modulated = [&bank, id] { return bank.modulatedNorm(id); };
    k.assignClick = [this, id]
    {
        if (assignLfo == 0)
            return false;
        processor.lfoBank.toggle(id, assignLfo);
        return true; // in assign mode every press on a knob is taken
    };
}

// Makes one large knob, shows it in root and keeps it in knobs, where the timer finds it. The id
// must name an existing parameter, as the knob is built on a reference to it. The returned
// reference stays valid while the list grows, because the vector moves the owning pointers and not
// the knobs.
tessel::ui::KnobView& QuorlenEditor::knob(const juce::String& id, const juce::String& caption, int x, int y)
{
    auto* p = parameter(id);
    jassert(p != nullptr); // the layout only uses the processor's ids
    auto k = std::make_unique<tessel::ui::KnobView>(theme, *p, caption);
    k->setTooltip(layout::tooltipFor(id));
    installHooks(*k, id);
    // The visualiser is reached through this when the hover happens, so it must exist by then; the
    // constructor makes it before the knobs.
    k->onHover = [this, id](bool hot) { visual->knobHover(id, hot); };
    k->setComponentID(id);
    k->setBounds(x, y, layout::knobWidth, layout::knobHeight);
    root.addAndMakeVisible(*k);
    knobs.push_back(std::move(k));
    return *knobs.back();
}

// The same steps as knob() without the hover hook, so random amounts do not reach the visualiser.
qn::ui::MiniKnob& QuorlenEditor::miniKnob(const juce::String& id, int x)
{
    auto* p = parameter(id);
    jassert(p != nullptr);
    auto k = std::make_unique<qn::ui::MiniKnob>(theme, *p, "random");
    k->setTooltip(layout::tooltipFor(id));
    installHooks(*k, id);
    k->setComponentID(id);
    k->setBounds(x, layout::miniKnobY, layout::miniKnobWidth, layout::miniKnobHeight);
    root.addAndMakeVisible(*k);
    miniKnobs.push_back(std::move(k));
    return *miniKnobs.back();
}

// The caller must set the component ID to a parameter id, because timerCallback() uses it to look
// up the on state. The buttons of the LFO boxes stay out of this list, since their parameter
// changes with the page.
tessel::ui::SmallButton& QuorlenEditor::button(const juce::String& text, juce::Rectangle<int> bounds,
                                               const juce::String& tip)
{
    auto b = std::make_unique<tessel::ui::SmallButton>(theme, text);
    b->setTooltip(tip);
    b->setBounds(bounds);
    root.addAndMakeVisible(*b);
    buttons.push_back(std::move(b));
    return *buttons.back();
}

void QuorlenEditor::buildPanels()
{
    for (const auto& entry : layout::panels)
    {
        auto panel = std::make_unique<qn::ui::CachedPanel>(theme, entry.title, entry.shadow);
        panel->setBounds(entry.x, entry.y, entry.width, layout::panelHeight);
        panel->setInterceptsMouseClicks(false, false);
        panel->setComponentID(viewIds::panel(entry.title));
        panel->setVisible(entry.shown == layout::Shown::always);
        root.addChildComponent(*panel);
        if (entry.shown == layout::Shown::granular)
            grainsPanel = panel.get();
        else if (entry.shown == layout::Shown::delay)
            delayPanel = panel.get();
        else if (entry.shadow >= 0 && entry.shadow < 2)
            lfoPanels[(size_t)entry.shadow] = panel.get();
        panels.push_back(std::move(panel));
    }
}

void QuorlenEditor::buildControls()
{
    size_t twin = 0;
    for (const auto& entry : layout::knobs)
    {
        auto& k = knob(entry.id, entry.caption, entry.x, entry.y);
        const juce::String id = entry.id;
        if (id == ids::size)
        {
            sizeKnob = &k;
            auto* p = parameter(id);
            k.valueText = [this, p] { return texts::size(isDelayMode(), p->getCurrentValueAsText()); };
        }
        else if (id == ids::rate)
        {
            auto* p = parameter(id);
            k.valueText = [this, p]
            { return texts::rate(plain(ids::sync) > 0.5f, p->getValue(), p->getCurrentValueAsText()); };
            k.textValue = [this](const juce::String& text)
            { return plain(ids::sync) > 0.5f ? texts::rateValue(text) : std::nullopt; };
        }
        if (entry.twinCaption == nullptr)
            continue;
        auto& t = knob(entry.id, entry.twinCaption, entry.x, entry.y);
        t.setComponentID(viewIds::twin(id));
        // A twin is only shown in delay mode, so it speaks of the delay.
        if (entry.twinTooltip != nullptr)
            t.setTooltip(entry.twinTooltip);
        else if (const auto tip = layout::delayTooltipFor(id); tip.isNotEmpty())
            t.setTooltip(tip);
        if (id == ids::density)
        {
            auto* p = parameter(id);
            auto* rate = parameter(ids::rate);
            const auto text = [this, p, rate]
            {
                return texts::density(plain(ids::density), isDelayMode(), plain(ids::sync) > 0.5f,
                                      rate->getValue(), processor.engine.bufferSeconds(),
                                      p->getCurrentValueAsText());
            };
            const auto typed = [this, p, rate](const juce::String& text) -> std::optional<float>
            {
                const auto v =
                    texts::densityValue(text, plain(ids::density), isDelayMode(), plain(ids::sync) > 0.5f,
                                        rate->getValue(), processor.engine.bufferSeconds());
                return v ? std::optional<float>(p->convertTo0to1(*v)) : std::nullopt;
            };
            k.valueText = text;
            t.valueText = text;
            k.textValue = typed;
            t.textValue = typed;
        }
        twins[twin++] = {&k, &t};
    }

    for (const auto& entry : layout::miniKnobs)
        miniKnob(entry.id, entry.x);

    for (const auto& entry : layout::buttons)
    {
        const juce::String id = entry.id;
        auto& b = button(entry.caption, {entry.x, entry.y, entry.width, layout::buttonHeight}, entry.tooltip);
        b.setComponentID(id);
        if (id == ids::seed)
        {
            b.onPress = [this] { setParameter(ids::seed, 1.0f); };
            b.onRelease = [this] { setParameter(ids::seed, 0.0f); };
        }
        else
        {
            b.onClick = [this, id] { toggleParameter(id); };
        }
    }

    modeSelector = std::make_unique<tessel::ui::SegView>(theme, *parameter(ids::mode), juce::String(),
                                                         juce::StringArray{"grains", "delay"});
    sourceSelector = std::make_unique<tessel::ui::SegView>(theme, *parameter(ids::source), juce::String(),
                                                           juce::StringArray{"stereo", "mono"});
    qualitySelector = std::make_unique<tessel::ui::DropView>(theme, *parameter(ids::quality), "quality");
    const std::pair<juce::Component*, std::pair<const char*, layout::Box>> choices[] = {
        {modeSelector.get(), {ids::mode, layout::modeSelector}},
        {sourceSelector.get(), {ids::source, layout::sourceSelector}},
        {qualitySelector.get(), {ids::quality, layout::qualityDrop}},
    };
    for (const auto& [view, entry] : choices)
    {
        view->setComponentID(entry.first);
        view->setBounds(entry.second);
        root.addAndMakeVisible(*view);
    }
    modeSelector->setTooltip(layout::tooltipFor(ids::mode));
    sourceSelector->setTooltip(layout::tooltipFor(ids::source));
    qualitySelector->setTooltip(layout::tooltipFor(ids::quality));
}

void QuorlenEditor::buildLfoBoxes()
{
    namespace box = layout::lfoBox;
    for (int b = 0; b < 2; ++b)
    {
        auto& lfoBox = boxes[(size_t)b];

        lfoBox.page =
            std::make_unique<tessel::ui::PageSwitch>(theme, box::lfoOf(b, 0) - 1, box::lfoOf(b, 1) - 1);
        lfoBox.page->currentPage = [this, b]
        { return juce::jlimit(0, 1, processor.lfoPages[(size_t)b].load()); };
        lfoBox.page->onChoose = [this, b](int page) { choosePage(b, page); };
        lfoBox.page->hasLinks = [this, b](int page)
        {
            const int n = box::lfoOf(b, page);
            for (const auto& [id, lfo] : processor.lfoBank.links())
                if (lfo == n)
                    return true;
            return false;
        };
        lfoBox.page->setTooltip(box::pageTip);
        lfoBox.page->setBounds(box::place(box::pageSwitch, b));
        lfoBox.page->setComponentID(viewIds::box(b, BoxPart::page));
        root.addAndMakeVisible(*lfoBox.page);

        lfoBox.polarity = std::make_unique<tessel::ui::PolaritySwitch>(theme);
        lfoBox.polarity->onChange = [this, b](bool uni)
        { setParameter(ids::lfo(shownLfo(b), LfoPart::uni), uni ? 1.0f : 0.0f); };
        lfoBox.polarity->setTooltip(box::polarityTip);
        lfoBox.polarity->setBounds(box::place(box::polarity, b));
        lfoBox.polarity->setComponentID(viewIds::box(b, BoxPart::polarity));
        root.addAndMakeVisible(*lfoBox.polarity);

        const auto addButton = [&](std::unique_ptr<tessel::ui::SmallButton>& slot, const char* text,
                                   BoxPart part, layout::Box place, const char* tip)
        {
            slot = std::make_unique<tessel::ui::SmallButton>(theme, text);
            slot->setTooltip(tip);
            slot->setBounds(box::place(place, b));
            slot->setComponentID(viewIds::box(b, part));
            root.addAndMakeVisible(*slot);
        };
        addButton(lfoBox.sync, "sync", BoxPart::sync, box::sync, box::syncTip);
        addButton(lfoBox.assign, "assign", BoxPart::assign, box::assign, box::assignTip);
        addButton(lfoBox.clear, "clear", BoxPart::clear, box::clear, box::clearTip);
        lfoBox.sync->onClick = [this, b] { toggleParameter(ids::lfo(shownLfo(b), LfoPart::sync)); };
        lfoBox.assign->onClick = [this, b]
        {
            const int n = shownLfo(b);
            assignLfo = assignLfo == n ? 0 : n;
            for (int other = 0; other < 2; ++other)
            {
                boxes[(size_t)other].assign->on = assignLfo == shownLfo(other);
                boxes[(size_t)other].assign->repaint();
            }
        };
        lfoBox.clear->onClick = [this, b] { processor.lfoBank.clear(shownLfo(b)); };
    }

    // The knob triples and scopes of all four LFOs; showPages() picks two of them.
    for (int i = 0; i < 4; ++i)
    {
        const int n = i + 1, b = i % 2;
        const int x = b * box::offset;
        auto& shape = knob(ids::lfo(n, LfoPart::shape), "shape", box::shapeX + x, box::knobY);
        auto& rate = knob(ids::lfo(n, LfoPart::rate), "rate", box::rateX + x, box::knobY);
        auto& depth = knob(ids::lfo(n, LfoPart::depth), "depth", box::depthX + x, box::knobY);
        lfoKnobs[(size_t)i] = {&shape, &rate, &depth};

        scopes[(size_t)i] = std::make_unique<qn::ui::LfoScope>(theme, processor, i);
        scopes[(size_t)i]->setBounds(box::place(box::scope, b));
        scopes[(size_t)i]->setComponentID(viewIds::scope(n));
        root.addChildComponent(*scopes[(size_t)i]);
    }
}

// --- LFO boxes ---

int QuorlenEditor::shownLfo(int box) const
{
    // The result is 1 .. 4 whatever number is stored, so callers may subtract 1 and index with it.
    return layout::lfoBox::lfoOf(box, juce::jlimit(0, 1, processor.lfoPages[(size_t)box].load()));
}

void QuorlenEditor::choosePage(int box, int page)
{
    // Must come before the new page is stored, because shownLfo() reads that page. It ends assign
    // mode for an LFO about to leave the view, which would otherwise go on taking knob clicks with
    // no lit button to show it.
    if (assignLfo != 0 && assignLfo == shownLfo(box))
        assignLfo = 0;
    processor.lfoPages[(size_t)box].store(juce::jlimit(0, 1, page));
    showPages();
}

void QuorlenEditor::showPages()
{
    for (int box = 0; box < 2; ++box)
    {
        const int shown = shownLfo(box);
        for (int p = 0; p < 2; ++p)
        {
            const int n = layout::lfoBox::lfoOf(box, p);
            for (auto* k : lfoKnobs[(size_t)(n - 1)])
                k->setVisible(n == shown);
            scopes[(size_t)(n - 1)]->setVisible(n == shown);
        }
        boxes[(size_t)box].page->repaint();
        // The card names the LFO it shows and wears its colour.
        if (auto* card = lfoPanels[(size_t)box])
        {
            const auto title = "lfo " + juce::String(shown);
            if (card->getTitle() != title)
            {
                card->setTitle(title);
                root.repaint(card->getBounds());
            }
            card->setShadowIndex(shown - 1);
        }
    }
}

// --- the frame ---

bool QuorlenEditor::updateMode(bool force)
{
    const int mode = isDelayMode() ? 1 : 0;
    if (mode == lastMode && !force)
        return false;
    lastMode = mode;
    for (auto& twin : twins)
    {
        twin.granular->setVisible(mode == 0);
        twin.delay->setVisible(mode == 1);
    }
    grainsPanel->setVisible(mode == 0);
    delayPanel->setVisible(mode == 1);
    sizeKnob->setAlpha(mode == 1 ? dimmedAlpha : 1.0f);
    sizeKnob->repaint();

    // The controls that mean something else in delay mode say so; the twins already do.
    const auto explain = [mode](tessel::ui::KnobBase& k, const juce::String& id)
    {
        const auto delayTip = layout::delayTooltipFor(id);
        k.setTooltip(mode == 1 && delayTip.isNotEmpty() ? delayTip : layout::tooltipFor(id));
    };
    for (const auto& entry : layout::knobs)
        if (entry.twinCaption == nullptr)
            if (auto* k = dynamic_cast<tessel::ui::KnobBase*>(root.findChildWithID(entry.id)))
                explain(*k, entry.id);
    for (auto& k : miniKnobs)
    {
        const auto id = k->getComponentID();
        explain(*k, id);
        if (id == ids::sizeRnd)
        {
            k->caption = mode == 1 ? layout::toneCaption : "random";
            k->repaint();
        }
    }
    return true;
}

void QuorlenEditor::wake()
{
    quietFrames = 0;
    if (getTimerInterval() != frameMs && isTimerRunning())
        startTimer(frameMs);
}

bool QuorlenEditor::isOnScreen() const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    // Without a window of its own the editor is drawn by whoever holds it (renders, tests).
    return !tessel::ui::isMinimised(*this);
}

void QuorlenEditor::timerCallback()
{
    if (!isOnScreen())
    {
        // Only a slow look whether the window came back: no frame, no repaint.
        offScreen = true;
        if (getTimerInterval() != quietFrameMs)
            startTimer(quietFrameMs);
        return;
    }
    if (!fittedShown)
    {
        // Placed on the display by now: the host's window and where it put it are known.
        fittedShown = true;
        keepOnScreen(*this);
    }
    if (offScreen)
    {
        // What moved meanwhile was never drawn.
        offScreen = false;
        repaint();
        wake();
    }
    const bool picture = visual->tick(juce::Time::getMillisecondCounterHiRes());
    if (frame() || picture)
        wake();
    else if (++quietFrames >= framesBeforeQuiet && getTimerInterval() != quietFrameMs)
        startTimer(quietFrameMs);
}

bool QuorlenEditor::frame()
{
    // 1. Mode twins and panels.
    bool changed = updateMode(false);

    // 2. Switch buttons show their parameters.
    for (auto& b : buttons)
    {
        const bool on = plain(b->getComponentID()) > 0.5f;
        if (on != b->on)
        {
            b->on = on;
            b->repaint();
            changed = true;
        }
    }

    // 3. LFO boxes follow the LFO of their page.
    for (int b = 0; b < 2; ++b)
    {
        auto& box = boxes[(size_t)b];
        const int n = shownLfo(b);
        if (!scopes[(size_t)(n - 1)]->isVisible())
        {
            showPages();
            changed = true;
        }
        const bool sync = plain(ids::lfo(n, LfoPart::sync)) > 0.5f;
        const bool uni = plain(ids::lfo(n, LfoPart::uni)) > 0.5f;
        const bool assigning = assignLfo == n;
        if (box.sync->on != sync)
        {
            box.sync->on = sync;
            box.sync->repaint();
            changed = true;
        }
        if (box.polarity->uni != uni)
        {
            box.polarity->uni = uni;
            box.polarity->repaint();
            changed = true;
        }
        if (box.assign->on != assigning)
        {
            box.assign->on = assigning;
            box.assign->repaint();
            changed = true;
        }
    }

    // 4. Links changed: every knob may show another LFO. Otherwise only modulated knobs move, and
    //    only their faces.
    // 5. Every sixth tick the readouts follow automation. A knob's face already follows its own
    //    parameter (its attachment repaints it), so only readouts on show need the refresh: a
    //    readout can name other parameters (the mode, the sync) that its knob does not watch.
    const int version = processor.lfoBank.linkVersion.load(std::memory_order_acquire);
    const bool linksChanged = version != lastLinksVersion;
    const bool readouts = ++tickCount % 6 == 0;
    if (linksChanged)
    {
        lastLinksVersion = version;
        for (auto& box : boxes)
            box.page->repaint();
        changed = true;
    }
    const auto repaintKnob = [linksChanged, readouts, &changed](tessel::ui::KnobBase& k)
    {
        if (!k.isVisible())
            return;
        if (linksChanged || (readouts && k.hoverAmount() > 0.01f))
        {
            k.repaint();
            changed = true;
        }
        else if (k.followModulation()) // the face alone, and only when its LFO moved it
        {
            changed = true;
        }
    };
    for (auto& k : knobs)
        repaintKnob(*k);
    for (auto& k : miniKnobs)
        repaintKnob(*k);

    // 6. The scopes run with their LFOs: the dot, or the trace when its shape changed.
    for (auto& scope : scopes)
        changed = scope->update() || changed;
    return changed;
}

// --- palette, size ---

void QuorlenEditor::toggleLight()
{
    const bool light = !processor.light.load(std::memory_order_acquire);
    processor.light.store(light, std::memory_order_release);
    // On top of the file as it is now: what other instances wrote or removed meanwhile stays. The
    // palette editor refills itself from the settings read for it.
    processor.familySettings->writeLight(light);
    theme.setLight(light);
    look.refresh();
    repaint();
}

void QuorlenEditor::paint(juce::Graphics&)
{
    // The root covers the whole window and paints the page.
}

void QuorlenEditor::resized()
{
    root.setBounds(0, 0, layout::designSize, layout::designSize);
    root.setTransform(juce::AffineTransform::scale((float)getWidth() / (float)layout::designSize,
                                                   (float)getHeight() / (float)layout::designSize));
    look.setTooltipScale((float)getWidth() / (float)tooltipNativeSize);
    theme.setPageScale((float)getWidth() / (float)layout::designSize);
    if (ready)
        processor.editorSize.store(getHeight());
}

bool QuorlenEditor::fitToArea(juce::AudioProcessorEditor& editor, juce::Rectangle<int> area,
                              juce::BorderSize<int> chrome, int largest)
{
    auto* constrainer = editor.getConstrainer();
    if (constrainer == nullptr)
        return false;
    const int minW = constrainer->getMinimumWidth(), minH = constrainer->getMinimumHeight();
    const int maxW = largest > 0 ? largest : constrainer->getMaximumWidth();
    const int maxH = largest > 0 ? largest : constrainer->getMaximumHeight();
    const int W = area.getWidth() - chrome.getLeftAndRight(), H = area.getHeight() - chrome.getTopAndBottom();
    if (minW < 1 || minH < 1 || maxW < 1 || maxH < 1 || area.getWidth() < 1 || area.getHeight() < 1)
        return false;
    if (H <= 0 || W <= 0)
        return false;
    const double s = std::min({(double)H / maxH, (double)W / maxW, 1.0});
    const int newMaxW = std::max((int)std::lround(s * maxW), minW);
    const int newMaxH = std::max((int)std::lround(s * maxH), minH);
    constrainer->setMaximumSize(newMaxW, newMaxH);
    if (editor.getWidth() > newMaxW || editor.getHeight() > newMaxH)
    {
        const double f = std::min((double)newMaxH / editor.getHeight(), (double)newMaxW / editor.getWidth());
        editor.setSize((int)std::lround(editor.getWidth() * f), (int)std::lround(editor.getHeight() * f));
    }
    return true;
}

juce::BorderSize<int> QuorlenEditor::chromeAround(const juce::Component& editor, juce::Rectangle<int> area)
{
    auto* top = editor.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr)
        return {defaultChrome, 0, 0, 0};
    const auto frame = peer->getFrameSizeIfPresent();
    const auto mine = editor.getScreenBounds(), window = top->getScreenBounds();
    juce::BorderSize<int> chrome(mine.getY() - window.getY(), mine.getX() - window.getX(),
                                 window.getBottom() - mine.getBottom(), window.getRight() - mine.getRight());
    if (frame &&
        (frame->getTop() > 0 || frame->getBottom() > 0 || frame->getLeft() > 0 || frame->getRight() > 0))
        return {chrome.getTop() + frame->getTop(), chrome.getLeft() + frame->getLeft(),
                chrome.getBottom() + frame->getBottom(), chrome.getRight() + frame->getRight()};
    // No frame the editor can see: a window embedded in the host's, whose menus and title lie
    // outside it. Once it is placed, what lies above it on the display is the host's.
    const int above = editor.isShowing() && area.contains(mine.getTopLeft()) ? mine.getY() - area.getY() : 0;
    chrome.setTop(std::max({chrome.getTop(), above, (int)defaultChrome}));
    return chrome;
}

void QuorlenEditor::keepOnScreen(juce::AudioProcessorEditor& editor)
{
    if (editor.getConstrainer() == nullptr)
        return;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return; // no screen at all (a headless render)
    // The display the editor is on once shown, else the one under the mouse, else the nearest
    // one, else the main one.
    const auto* display = editor.isShowing() ? displays.getDisplayForRect(editor.getScreenBounds())
                                             : displays.getDisplayForPoint(juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display != nullptr)
        fitToArea(editor, display->userArea, chromeAround(editor, display->userArea), layout::maxSize);
}

void QuorlenEditor::parentHierarchyChanged()
{
    AudioProcessorEditor::parentHierarchyChanged();
    if (ready)
        keepOnScreen(*this);
}
