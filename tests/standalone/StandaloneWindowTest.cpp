// The standalone app in a real X window: a private Xvfb server, the app started with a fresh
// home folder, and xdotool moving the real mouse. A drag on "feedback", a click on "freeze" and
// a click on "delay" must reach the parameters (read back from the state the app saves when its
// window is closed), and the window must show what the editor renders for that state.
#include "ChildProcess.h"

#include "plugin/QuorlenProcessor.h"
#include "ui/EditorLayout.h"
#include "ui/QuorlenEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace layout = qn::ui::layout;
using testsupport::Child;

namespace
{
constexpr int kScreenW = 1280, kScreenH = 1024;
constexpr float kScale = 784.0f / 560.0f; // the default window edge on the design page

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The screen as Xvfb keeps it in its frame-buffer file (XWD, 32 bits per pixel).
class Screen
{
public:
    explicit Screen(juce::File file) : xwd(std::move(file)) {}

    bool read()
    {
        juce::MemoryBlock data;
        if (!xwd.loadFileAsData(data) || data.getSize() < 100)
            return false;
        const auto* b = static_cast<const uint8_t*>(data.getData());
        // Header fields are 32-bit, in the writer's byte order; the header size tells which.
        const bool big = b[0] == 0 && b[1] == 0;
        const auto field = [b, big](int i)
        {
            const uint8_t* p = b + 4 * i;
            return big ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
                       : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
        };
        const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
        const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
        const size_t offset = headerSize + 12u * colours;
        if (bitsPerPixel != 32 || width == 0 || height == 0 ||
            offset + (size_t)bytesPerLine * height > data.getSize())
            return false;
        image = juce::Image(juce::Image::RGB, (int)width, (int)height, false, juce::SoftwareImageType());
        juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
        for (uint32_t y = 0; y < height; ++y)
        {
            const uint8_t* row = b + offset + (size_t)y * bytesPerLine;
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint8_t* p = row + 4 * x;
                const uint32_t v =
                    byteOrder == 0 ? (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]
                                   : (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
                out.setPixelColour((int)x, (int)y,
                                   juce::Colour((uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v));
            }
        }
        return true;
    }

    juce::Image image;

private:
    juce::File xwd;
};

// Parts of the page that move by themselves (the visualiser and the LFO scopes) are not compared.
bool isLive(int x, int y)
{
    const float dx = (float)x / kScale, dy = (float)y / kScale;
    const juce::Rectangle<float> live[] = {
        layout::visualiser.rect().toFloat().expanded(2.0f),
        layout::lfoBox::place(layout::lfoBox::scope, 0).toFloat().expanded(2.0f),
        layout::lfoBox::place(layout::lfoBox::scope, 1).toFloat().expanded(2.0f),
    };
    for (const auto& r : live)
        if (r.contains(dx, dy))
            return true;
    return false;
}

// Mean difference per channel (0..255) between the screen at (ox, oy) and the render, over a grid
// of the page outside the live parts (or only inside the design-space area given).
double difference(const juce::Image& screen, int ox, int oy, const juce::Image& render, int step = 4,
                  juce::Rectangle<float> only = {})
{
    double sum = 0.0;
    int n = 0;
    for (int y = 2; y < render.getHeight() - 2; y += step)
        for (int x = 2; x < render.getWidth() - 2; x += step)
        {
            if (!only.isEmpty() && !only.contains((float)x / kScale, (float)y / kScale))
                continue;
            if (isLive(x, y) || ox + x >= screen.getWidth() || oy + y >= screen.getHeight() || ox + x < 0 ||
                oy + y < 0)
                continue;
            const auto a = screen.getPixelAt(ox + x, oy + y), b = render.getPixelAt(x, y);
            sum += std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
                   std::abs(a.getBlue() - b.getBlue());
            n += 3;
        }
    return n > 0 ? sum / n : 1e9;
}

// The editor's own picture of a processor in the given state, at the default size.
juce::Image renderEditor(const juce::MemoryBlock& state)
{
    QuorlenProcessor processor;
    processor.setStateInformation(state.getData(), (int)state.getSize());
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    auto& e = dynamic_cast<QuorlenEditor&>(*editor);
    e.tick();
    return e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f);
}

class StandaloneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xvfb = testsupport::findProgram("Xvfb");
        xdotool = testsupport::findProgram("xdotool");
        ASSERT_TRUE(xvfb.isNotEmpty()) << "Xvfb is missing (./quorlen installs the xvfb package)";
        ASSERT_TRUE(xdotool.isNotEmpty()) << "xdotool is missing (./quorlen installs the xdotool package)";
        ASSERT_TRUE(juce::File(QUORLEN_STANDALONE_APP).existsAsFile());
        ASSERT_TRUE(dir.createDirectory());
        ASSERT_TRUE(home().createDirectory());
        // This process renders editors too: with the app's settings (a fresh home, so the stock
        // palettes and the dark default, whatever the user running the tests chose), and without
        // opening the server it is about to kill.
        const char* oldHome = std::getenv("HOME");
        savedHome = oldHome != nullptr ? oldHome : "";
        setenv("HOME", home().getFullPathName().toRawUTF8(), 1);
        setenv("DISPLAY", ":65000", 1);
        startServer();
    }
    void TearDown() override
    {
        app.kill();
        server.kill();
        if (savedHome.isNotEmpty())
            setenv("HOME", savedHome.toRawUTF8(), 1);
        dir.deleteRecursively();
    }

    juce::File home() const { return dir.getChildFile("home"); }

    void startServer()
    {
        display = testsupport::startXServer(server, xvfb, dir, kScreenW, kScreenH);
        ASSERT_TRUE(display.isNotEmpty())
            << "Xvfb did not start: " << dir.getChildFile("xvfb.log").loadFileAsString();
    }

    Child::Environment env() const
    {
        return {{"DISPLAY", display.toStdString()},
                {"HOME", home().getFullPathName().toStdString()},
                {"XAUTHORITY", ""}};
    }

    testsupport::RunResult xdo(const std::vector<std::string>& args, int timeoutMs = 10000)
    {
        std::vector<std::string> argv{xdotool.toStdString()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv, env(), timeoutMs);
    }

    // The id of the app's visible window, once it is mapped.
    juce::String waitForWindow(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline && app.running())
        {
            const auto found = xdo({"search", "--onlyvisible", "--name", "^quorlen$"}, 3000);
            const auto id = found.output.trim().upToFirstOccurrenceOf("\n", false, false);
            if (found.exitCode == 0 && id.isNotEmpty())
                return id;
            pause(100);
        }
        return {};
    }

    juce::Rectangle<int> geometry(const juce::String& window)
    {
        const auto shell = xdo({"getwindowgeometry", "--shell", window.toStdString()}).output;
        auto value = [&shell](const char* key)
        {
            for (const auto& line : juce::StringArray::fromLines(shell))
                if (line.startsWith(juce::String(key) + "="))
                    return line.fromFirstOccurrenceOf("=", false, false).getIntValue();
            return -1;
        };
        return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }

    // Screen position of a point of the design page.
    juce::Point<int> at(float designX, float designY) const
    {
        return {origin.x + juce::roundToInt(designX * kScale), origin.y + juce::roundToInt(designY * kScale)};
    }
    std::vector<std::string> moveTo(juce::Point<int> p) const
    {
        return {"mousemove", std::to_string(p.x), std::to_string(p.y)};
    }

    juce::TemporaryFile scratch;
    juce::File dir{scratch.getFile()};
    juce::String xvfb, xdotool, display, savedHome;
    Child server, app;
    juce::Point<int> origin;
};
} // namespace

TEST_F(StandaloneWindow, MouseMovesTheRealParametersAndTheWindowShowsTheEditor)
{
    ASSERT_TRUE(app.start({QUORLEN_STANDALONE_APP}, env(), dir.getChildFile("app.log")));
    const auto window = waitForWindow(30000);
    ASSERT_TRUE(window.isNotEmpty()) << "no window; the app said: "
                                     << dir.getChildFile("app.log").loadFileAsString();
    const auto frame = geometry(window);
    ASSERT_GT(frame.getWidth(), 700) << frame.toString();

    // Find the editor in the window: the offset where the screen best matches a fresh render.
    juce::MemoryBlock initial;
    {
        QuorlenProcessor defaults;
        defaults.getStateInformation(initial);
    }
    const auto fresh = renderEditor(initial);
    Screen screen(dir.getChildFile("Xvfb_screen0"));
    double best = 1e9;
    const auto search = [&]
    {
        best = 1e9;
        for (int dy = 0; dy <= 120; ++dy)
            for (int dx = 0; dx <= 16; ++dx)
            {
                const double d = difference(screen.image, frame.getX() + dx, frame.getY() + dy, fresh, 16);
                if (d < best)
                {
                    best = d;
                    origin = {frame.getX() + dx, frame.getY() + dy};
                }
            }
    };
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
    {
        pause(200);
        ASSERT_TRUE(screen.read()) << "cannot read the frame buffer";
        search();
    } while (best > 12.0 && std::chrono::steady_clock::now() < shown);
    ASSERT_LT(best, 12.0) << "the editor is not on the screen";

    // A drag of 60 screen px up on "feedback" (0.006 of the range per screen pixel, whatever the
    // window's size: +36), then "freeze" and "delay".
    const auto knob = at(340 + 22, 364 + 29);
    std::vector<std::string> drag = moveTo(knob);
    drag.insert(drag.end(), {"sleep", "0.2", "mousedown", "1", "sleep", "0.1"});
    for (int dy = 5; dy <= 60; dy += 5)
    {
        const auto step = moveTo(knob.translated(0, -dy));
        drag.insert(drag.end(), step.begin(), step.end());
        drag.insert(drag.end(), {"sleep", "0.03"});
    }
    drag.insert(drag.end(), {"mouseup", "1", "sleep", "0.2"});
    ASSERT_EQ(xdo(drag).exitCode, 0);
    auto clickAt = [this](juce::Point<int> p)
    {
        auto args = moveTo(p);
        args.insert(args.end(), {"sleep", "0.2", "click", "1", "sleep", "0.2"});
        return xdo(args).exitCode;
    };
    ASSERT_EQ(clickAt(at(282 + 17, 344 + 7)), 0);        // freeze
    ASSERT_EQ(clickAt(at(270 + 51, 243 + 7)), 0);        // the "delay" half of the mode switch
    ASSERT_EQ(xdo({"mousemove", "0", "0"}).exitCode, 0); // away, before any tooltip shows
    // The places the mouse changed: the feedback knob, the freeze button, the mode switch and the
    // panel it retitles.
    const juce::Rectangle<float> changed[] = {
        {340, 364, 44, 57}, {282, 344, 34, 14}, {270, 243, 68, 14}, {12, 235, 100, 30}};
    // Wait until the picture shows every change and settles (hover fades, the sliding mode face;
    // a busy machine may leave the app without a turn for longer than one look).
    juce::Image after, page;
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (bool stable = false; !stable && std::chrono::steady_clock::now() < settle;)
    {
        pause(400);
        ASSERT_TRUE(screen.read());
        auto now = screen.image.getClippedImage({origin.x, origin.y, fresh.getWidth(), fresh.getHeight()})
                       .createCopy();
        const bool shown =
            std::all_of(std::begin(changed), std::end(changed),
                        [&](const auto& area) { return difference(now, 0, 0, fresh, 1, area) > 2.0; });
        stable = shown && page.isValid() && difference(now, 0, 0, page, 2) == 0.0;
        page = now;
        after = screen.image.createCopy();
    }

    // Close the window with its own close button: the app saves its state and quits.
    const auto now = geometry(window);
    auto close = std::vector<std::string>{"mousemove",
                                          std::to_string(now.getRight() - 18),
                                          std::to_string(now.getY() + 14),
                                          "sleep",
                                          "0.2",
                                          "click",
                                          "1"};
    ASSERT_EQ(xdo(close).exitCode, 0);
    EXPECT_NE(app.wait(15000), -1) << "the app did not quit";

    juce::File settings;
    for (const auto& f : home().findChildFiles(juce::File::findFiles, true, "*.settings"))
        if (f.loadFileAsString().contains("filterState"))
            settings = f;
    ASSERT_TRUE(settings.existsAsFile()) << "the app saved no state";
    juce::PropertiesFile::Options options;
    juce::PropertiesFile props(settings, options);
    juce::MemoryBlock state;
    ASSERT_TRUE(state.fromBase64Encoding(props.getValue("filterState")));
    QuorlenProcessor saved;
    saved.setStateInformation(state.getData(), (int)state.getSize());
    const auto plain = [&saved](const char* id) { return saved.parameters.getRawParameterValue(id)->load(); };
    EXPECT_NEAR(plain("feedback"), 60.0f * 0.6f, 2.0f);
    EXPECT_FLOAT_EQ(plain("freeze"), 1.0f);
    EXPECT_FLOAT_EQ(plain("mode"), 1.0f);

    // The window shows what the editor draws for that state, and the places the mouse changed
    // clearly differ from the state before.
    const auto expected = renderEditor(state);
    const double same = difference(after, origin.x, origin.y, expected);
    for (const auto& area : changed)
    {
        EXPECT_LT(difference(after, origin.x, origin.y, expected, 1, area), 1.0) << area.toString();
        EXPECT_GT(difference(after, origin.x, origin.y, fresh, 1, area), 2.0) << area.toString();
    }
    std::cout << "mean difference to the editor's own render: " << same << " of 255\n";
    EXPECT_LT(same, 3.0);
    if (same >= 3.0)
    {
        juce::PNGImageFormat png;
        juce::FileOutputStream shot(
            juce::File::getCurrentWorkingDirectory().getChildFile("standalone-window.png"));
        png.writeImageToStream(after, shot);
    }
}
