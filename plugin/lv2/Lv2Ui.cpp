// The editor's LV2 entry point: the plug-in's own editor embedded in the host's window, reaching
// its processor through the instance-access feature. What the editor changes reaches the host as
// port writes, so the host's controls, its automation and a reload agree with the editor.
#include "plugin/lv2/Lv2Instance.h"
#include "plugin/lv2/Lv2Manifest.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>

namespace
{
using qn::lv2::kFirstParameterPort;
using qn::lv2::kParameterCount;

class Ui : public juce::Component,
           private juce::ComponentListener,
           private juce::AudioProcessorParameter::Listener
{
public:
    Ui(qn::lv2::Instance& plugin, LV2UI_Write_Function writeFunction, LV2UI_Controller hostController,
       LV2UI_Widget parent, const LV2UI_Resize* hostResize, const LV2UI_Touch* hostTouch, float scale)
        : instance(plugin), write(writeFunction), controller(hostController), resizeFeature(hostResize),
          touchFeature(hostTouch)
    {
        auto& processor = instance.processor();
        editor.reset(processor.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        if (scale > 0.0f && scale != 1.0f && std::isfinite(scale))
            editor->setScaleFactor(scale);
        setSize(editor->getWidth(), editor->getHeight());
        addAndMakeVisible(*editor);
        setOpaque(true);
        setVisible(false);
        addToDesktop(0, parent);
        editor->addComponentListener(this);
        setVisible(true);
        requestResize();

        // The host holds what the plug-in last took from each port; anything the plug-in holds
        // otherwise (a restored state, the editor before) is written at the first idle call.
        for (uint32_t i = 0; i < kParameterCount; ++i)
        {
            hostValue[i] = instance.bridge().fromPort(i);
            toWrite[i].store(true, std::memory_order_relaxed);
            instance.bridge().parameter(i).addListener(this);
        }
    }

    ~Ui() override
    {
        for (uint32_t i = 0; i < kParameterCount; ++i)
            instance.bridge().parameter(i).removeListener(this);
        if (editor != nullptr)
        {
            editor->removeComponentListener(this);
            instance.processor().editorBeingDeleted(editor.get());
        }
    }

    bool hasEditor() const { return editor != nullptr; }
    LV2UI_Widget widget() { return getWindowHandle(); }

    // The host resizes the window.
    int hostResized(int width, int height)
    {
        const juce::ScopedValueSetter<bool> fromHost(resizingForHost, true);
        setSize(width, height);
        return 0;
    }

    // The host's port values: a control port the host changed, or its echo of a write.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format == 0 && size == sizeof(float) && port >= kFirstParameterPort &&
            port < kFirstParameterPort + kParameterCount)
            hostValue[port - kFirstParameterPort] = *static_cast<const float*>(buffer);
    }

    // The host's GUI thread, many times a second: the framework's messages (the editor's timers,
    // clicks and paints), then the values ports brought in, then the editor's changes made on
    // other threads.
    void idle()
    {
        loop->processPendingEvents();
        instance.bridge().deliver();
        for (uint32_t i = 0; i < kParameterCount; ++i)
            if (toWrite[i].exchange(false, std::memory_order_acq_rel))
                send(i, instance.bridge().current(i));
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    void resized() override
    {
        const juce::ScopedValueSetter<bool> fromHost(resizingForHost, true);
        if (editor != nullptr)
        {
            const auto area = editor->getLocalArea(this, getLocalBounds());
            editor->setBoundsConstrained({area.getWidth(), area.getHeight()});
        }
    }

private:
    void send(uint32_t i, float plain)
    {
        if (plain == hostValue[i] || !std::isfinite(plain))
            return;
        hostValue[i] = plain;
        write(controller, kFirstParameterPort + i, sizeof(float), 0, &plain);
    }

    void parameterValueChanged(int index, float normalised) override
    {
        if (index < 0 || index >= (int)kParameterCount)
            return;
        const auto i = (uint32_t)index;
        const float plain = instance.bridge().parameter(i).convertFrom0to1(normalised);
        if (instance.bridge().delivering()) // the port's own value, coming back
        {
            hostValue[i] = plain;
            return;
        }
        // Host calls come on the GUI thread; a change from elsewhere (a restore) waits for idle.
        if (juce::MessageManager::existsAndIsCurrentThread())
            send(i, plain);
        else
            toWrite[i].store(true, std::memory_order_release);
    }

    // The editor's gestures become the host's touches, so its automation records them.
    void parameterGestureChanged(int index, bool starting) override
    {
        if (touchFeature != nullptr && index >= 0 && index < (int)kParameterCount &&
            juce::MessageManager::existsAndIsCurrentThread())
            touchFeature->touch(touchFeature->handle, kFirstParameterPort + (uint32_t)index, starting);
    }

    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && !resizingForHost)
            requestResize();
    }

    // The editor changed its size (the corner grip): the host's window follows.
    void requestResize()
    {
        if (editor == nullptr)
            return;
        const auto bounds = getLocalArea(editor.get(), editor->getLocalBounds());
        if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
            resizeFeature->ui_resize(resizeFeature->handle, bounds.getWidth(), bounds.getHeight());
        const juce::ScopedValueSetter<bool> fromHost(resizingForHost, true);
        setSize(bounds.getWidth(), bounds.getHeight());
    }

    // The host's GUI thread is the framework's message thread while an editor is open.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
    qn::lv2::Instance& instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* resizeFeature;
    const LV2UI_Touch* touchFeature;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
    std::array<float, kParameterCount> hostValue{}; // GUI thread: what the host holds, as far as known
    std::array<std::atomic<bool>, kParameterCount> toWrite{};
};

const void* feature(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

float scaleFactor(const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return 1.0f;
    const auto key = map->map(map->handle, LV2_UI__scaleFactor);
    const auto type = map->map(map->handle, LV2_ATOM__Float);
    for (auto* o = options; o->key != 0; ++o)
        if (o->key == key && o->type == type && o->size == sizeof(float))
            return *static_cast<const float*>(o->value);
    return 1.0f;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    auto* plugin =
        static_cast<qn::lv2::Instance*>(const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*>(feature(features, LV2_UI__parent));
    if (plugin == nullptr || parent == nullptr || write == nullptr)
        return nullptr;
    auto ui = std::make_unique<Ui>(*plugin, write, controller, parent,
                                   static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize)),
                                   static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch)),
                                   scaleFactor(features));
    if (!ui->hasEditor())
        return nullptr;
    *widget = ui->widget();
    return ui.release();
}

int idle(LV2UI_Handle ui)
{
    static_cast<Ui*>(ui)->idle();
    return 0;
}

int resize(LV2UI_Feature_Handle ui, int width, int height)
{
    return static_cast<Ui*>(ui)->hostResized(width, height);
}

const LV2UI_Idle_Interface idleInterface = {idle};
const LV2UI_Resize resizeInterface = {nullptr, resize};

const LV2UI_Descriptor descriptor = {
    QUORLEN_LV2_URI ":UI", // as uiUri() writes it into the manifest
    instantiate,
    [](LV2UI_Handle ui)
    {
        juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop; // the editor goes on the message thread
        delete static_cast<Ui*>(ui);
    },
    [](LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    { static_cast<Ui*>(ui)->portEvent(port, size, format, buffer); },
    [](const char* uri) -> const void*
    {
        if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp(uri, LV2_UI__resize) == 0)
            return &resizeInterface;
        return nullptr;
    }};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
