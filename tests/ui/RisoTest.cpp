/*
 * Checks the riso drawing kit against numbers worked out here: lattice noise, roughened outlines,
 * the dot and grain tiles, the knob and the shadows behind panels. Path tests flatten an outline
 * into a list of elements, while drawing tests paint into an in-memory image at a chosen zoom and
 * then probe single pixels or count tinted ones. The checks build on one another: valueNoise is
 * compared with latticeHash, the grain tile is recomputed from valueNoise, and the knob picture is
 * probed where knobGeometry puts the pointer.
 */
#include "ui/kit/Riso.h"
#include "ui/kit/Panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace riso = tessel::ui::riso;
using tessel::ui::Palette;

namespace
{
// Holds the first point of a path element, which is enough for roughened outlines because they
// consist of straight lines. Equality is exact on the floats, so two lists match only if the
// wobble was reproduced bit for bit.
struct Element
{
    juce::Path::Iterator::PathElementType type;
    float x, y;
    bool operator==(const Element& o) const { return type == o.type && x == o.x && y == o.y; }
};

std::vector<Element> elements(const juce::Path& path)
{
    std::vector<Element> out;
    juce::Path::Iterator it(path);
    while (it.next())
        out.push_back({it.elementType, it.x1, it.y1});
    return out;
}

juce::Path roundedRect(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

juce::Image render(int w, int h, float scale, const std::function<void(juce::Graphics&)>& draw)
{
    // The image starts cleared, so untouched pixels have alpha 0 and tests can check that nothing
    // was drawn there. The software type keeps the pixels in memory whatever the platform's native
    // image type is.
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    // Width and height are in image pixels but draw works in unscaled units: at scale 4 a 30-unit
    // knob fills a 120-pixel image.
    g.addTransform(juce::AffineTransform::scale(scale));
    draw(g);
    return image;
}

bool near(juce::Colour a, juce::Colour b, int tolerance = 8)
{
    // The 8-bit channels are promoted to int before the subtraction, so a negative difference does
    // not wrap.
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Pixels of the colour's hue at any visible coverage (dot screens never reach full alpha).
int countTinted(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // Coverage is tested first and then forced to 255, because near also compares alpha.
            // The colour passed in must therefore be opaque, or nothing would ever match.
            n += c.getAlpha() > 40 && near(c.withAlpha((juce::uint8)255), colour, 40) ? 1 : 0;
        }
    return n;
}
} // namespace

TEST(Noise, LatticeWrapsAndInterpolatesSmoothly)
{
    for (const int period : {4096, 665, 230})
    {
        // The indices cover a negative one, zero, an ordinary one and, for the periods 665 and
        // 230, one that lies several periods out.
        for (const int i : {-3, 0, 17, 4000})
        {
            EXPECT_EQ(riso::latticeHash(i, 5, 393, 2931, period),
                      riso::latticeHash(i + period, 5, 393, 2931, period));
            EXPECT_EQ(riso::latticeHash(5, i, 393, 2931, period),
                      riso::latticeHash(5, i - period, 393, 2931, period));
            const float h = riso::latticeHash(i, i * 7, 655, 4885, period);
            EXPECT_GE(h, 0.0f);
            EXPECT_LT(h, 1.0f);
        }
    }
    // Without a period argument the lattice wraps at 4096, so -1 and 4095 are the same point.
    EXPECT_EQ(riso::latticeHash(-1, 0, 1, 2), riso::latticeHash(4095, 0, 1, 2));
    EXPECT_NE(riso::latticeHash(3, 4, 393, 2931), riso::latticeHash(3, 4, 655, 4885)); // seeds matter

    // On lattice points the noise is the hash; half-way it is the mean of the four corners
    // (smoothstep(0.5) = 0.5), and a quarter of the way it leans 0.15625 toward the far side.
    const auto h = [](int i, int j) { return riso::latticeHash(i, j, 1441, 10747, 665); };
    EXPECT_FLOAT_EQ(riso::valueNoise(12.0f, -4.0f, 1441, 10747, 665), h(12, -4));
    // The negative half-way point also pins the rounding direction: -3.5 must lie between rows -4
    // and -3, which needs a floor rather than truncation toward zero.
    EXPECT_NEAR(riso::valueNoise(12.5f, -3.5f, 1441, 10747, 665),
                (h(12, -4) + h(13, -4) + h(12, -3) + h(13, -3)) / 4.0f, 1e-6f);
    // Smoothstep at 0.25 is 3 * 0.0625 - 2 * 0.015625 = 0.15625. Since y is a whole number, the
    // corners in row -3 get no weight and two hashes are enough.
    EXPECT_NEAR(riso::valueNoise(12.25f, -4.0f, 1441, 10747, 665),
                h(12, -4) + (h(13, -4) - h(12, -4)) * 0.15625f, 1e-6f);
}

TEST(Rough, SameShapeGivesSamePointsAndAMovedShapeWobblesDifferently)
{
    const auto shape = roundedRect({3.5f, 4.5f, 40.0f, 16.0f}, 2.0f);
    const auto a = elements(riso::rough(shape)), b = elements(riso::rough(shape));
    EXPECT_EQ(a, b);

    // The shape moves by one pixel in x with its size unchanged, so it is cut into as many
    // elements as before. Taking that pixel off again leaves just the difference in wobble, which
    // shows that the wobble depends on position.
    auto moved = elements(riso::rough(roundedRect({4.5f, 4.5f, 40.0f, 16.0f}, 2.0f)));
    ASSERT_EQ(moved.size(), a.size());
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(moved[i].x - 1.0f - a[i].x) + std::abs(moved[i].y - a[i].y));
    EXPECT_GT(largest, 0.05f);
}

TEST(Rough, StraightLinesAreCutIntoShortStepsAndWobbleWithinBounds)
{
    struct Case
    {
        float x0, y0, x1, y1;
        int steps; // ceil(length / 1.25), at least 1
    };
    // Step counts follow from the length: 1.3 / 1.25 = 1.04 rounds up to 2, 37.3 / 1.25 = 29.84 to
    // 30, and the 30 by 40 diagonal is 50 long and gives 40. A line of length zero still gets one
    // step.
    const Case cases[] = {
        {10, 10, 10, 10, 1}, {10, 10, 11, 10, 1},  {0, 0, 1.25f, 0, 1},   {0, 0, 1.3f, 0, 2},
        {5, 7, 15, 7, 8},    {2, 2, 2, 39.3f, 30}, {-20, -8, 10, 32, 40},
    };
    float largestWobble = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.x0) + "," + juce::String(c.y0) + " -> " + juce::String(c.x1) + "," +
                     juce::String(c.y1));
        juce::Path line;
        line.startNewSubPath(c.x0, c.y0);
        line.lineTo(c.x1, c.y1);
        const auto points = elements(riso::rough(line));
        // One start point plus one lineTo per step. This has to be an ASSERT because the loop
        // below indexes points up to c.steps.
        ASSERT_EQ((int)points.size(), c.steps + 1);
        EXPECT_EQ(points[0].type, juce::Path::Iterator::startNewSubPath);
        for (int k = 0; k <= c.steps; ++k)
        {
            const float t = (float)k / (float)c.steps;
            const float dx = points[(size_t)k].x - (c.x0 + (c.x1 - c.x0) * t);
            const float dy = points[(size_t)k].y - (c.y0 + (c.y1 - c.y0) * t);
            // The limit of 0.32 holds for x and y separately, so a point may be displaced further
            // than that along a diagonal. The extra 1e-4 absorbs float rounding.
            EXPECT_LE(std::abs(dx), 0.32f + 1e-4f);
            EXPECT_LE(std::abs(dy), 0.32f + 1e-4f);
            largestWobble = std::max({largestWobble, std::abs(dx), std::abs(dy)});
        }
    }
    EXPECT_GT(largestWobble, 0.15f); // it does wobble
}

TEST(Rough, ClosedSubPathsStayClosedAndOpenOnesOpen)
{
    juce::Path shapes;
    shapes.addEllipse(0, 0, 30, 30);
    shapes.startNewSubPath(40, 0);
    shapes.lineTo(60, 10);
    shapes.quadraticTo(70, 20, 60, 30);
    shapes.addRectangle(80, 0, 10, 10);

    // One flag per sub-path, in drawing order: ellipse, open stroke, rectangle. A closePath marks
    // the latest flag, which relies on a startNewSubPath having come before it.
    std::vector<bool> closed;
    // The iterator keeps a reference to the path, so the result needs a name; iterating over a
    // temporary would leave that reference dangling.
    const auto roughShapes = riso::rough(shapes);
    juce::Path::Iterator it(roughShapes);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            closed.push_back(false);
        else if (it.elementType == juce::Path::Iterator::closePath)
            closed.back() = true;
        else
            EXPECT_EQ(it.elementType, juce::Path::Iterator::lineTo);
    }
    EXPECT_EQ(closed, (std::vector<bool>{true, false, true}));
    // The outline stays on the shape: bounds grow by the wobble at most.
    const auto bounds = riso::rough(shapes).getBounds();
    EXPECT_TRUE(shapes.getBounds().expanded(0.33f).contains(bounds));
}

TEST(DotTile, FiveDotsPerSideAtFourTimesTheResolution)
{
    const juce::Colour ink(0xff24263a);
    struct Case
    {
        float spacing, radius;
        int side;
    };
    // The side is spacing * 5 dots * 4 pixels per unit: 2.4 gives 48 and 2.0 gives 40.
    for (const auto& c : {Case{2.4f, 0.5f, 48}, Case{2.0f, 0.62f, 40}})
    {
        const auto tile = riso::dotTile(ink, c.spacing, c.radius);
        ASSERT_EQ(tile.getWidth(), c.side);
        ASSERT_EQ(tile.getHeight(), c.side);
        // For the first case a cell is 48 / 5 = 9.6 pixels and the radius 0.5 * 4 = 2. The first
        // dot is centred at 4.8, so pixel 4 must be inked and pixel 7, from 4.8 + 2 + 1 = 7.8,
        // empty. The corner where cells meet must be empty too.
        const float cell = (float)c.side / 5.0f, r = c.radius * 4.0f;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 5; ++col)
            {
                const float cx = cell * ((float)col + 0.5f), cy = cell * ((float)row + 0.5f);
                // The pixel under the centre is full ink, the one a pixel past the edge empty.
                EXPECT_TRUE(near(tile.getPixelAt((int)cx, (int)cy), ink));
                EXPECT_EQ(tile.getPixelAt((int)std::floor(cx + r + 1.0f), (int)cy).getAlpha(), 0);
                EXPECT_EQ(tile.getPixelAt((int)(cell * (float)col), (int)(cell * (float)row)).getAlpha(), 0);
            }
    }
    // Cached by colour and size: the same request shares the image, another colour does not.
    EXPECT_TRUE(riso::dotTile(ink, 2.4f, 0.5f) == riso::dotTile(ink, 2.4f, 0.5f));
    // Comparing juce::Image objects tests whether they share the same pixel data, not whether the
    // pixels look alike. Alpha counts as part of the cached colour.
    EXPECT_FALSE(riso::dotTile(ink, 2.4f, 0.5f) == riso::dotTile(ink.withAlpha(0.5f), 2.4f, 0.5f));
}

TEST(GrainTile, MatchesTheNoiseFormulaInBothVariants)
{
    for (const bool light : {false, true})
    {
        SCOPED_TRACE(light ? "light" : "dark");
        const auto tile = riso::grainTile(light);
        ASSERT_EQ(tile.getWidth(), 1024);
        ASSERT_EQ(tile.getHeight(), 1024);
        EXPECT_TRUE(tile == riso::grainTile(light));

        const juce::Colour accent(light ? 0xffff4fa3 : 0xffff6db4), ink(light ? 0xff24263a : 0xffece6d8);
        const float intensity = light ? 0.6f : 0.5f;
        juce::Image::BitmapData data(tile, juce::Image::BitmapData::readOnly);
        // The fixed seed picks the same 20000 positions on each run, so a failure can be
        // reproduced.
        juce::Random random(7);
        int accentPixels = 0, checked = 0;
        for (int n = 0; n < 20000; ++n)
        {
            const int x = random.nextInt(1024), y = random.nextInt(1024);
            const float fx = (float)x, fy = (float)y;
            // The last argument is the lattice period, the whole part of frequency * 1024: 0.65
            // gives 665, 1.3 gives 1331, 0.25 gives 256 and 0.225 gives 230. The lattice thus
            // repeats about once per tile width, which lets neighbouring tiles join.
            const float n1 = riso::valueNoise(0.65f * fx, 0.65f * fy, 1441, 10747, 665);
            const float n2 = riso::valueNoise(1.3f * fx, 1.3f * fy, 1572, 11724, 1331);
            const float np = riso::valueNoise(0.25f * fx, 0.25f * fy, 2751, 20517, 256);
            const float nq = riso::valueNoise(0.225f * fx, 0.225f * fy, 655, 4885, 230);
            // With both noises at their mean of 0.5 the mottle is 0.08. It reaches at most 0.85 *
            // 0.5 + 0.08 = 0.505, and drops to 0 once the weighted noise falls below about 0.406.
            const float mottle = juce::jlimit(0.0f, 1.0f, 0.85f * (0.62f * n1 + 0.38f * n2 - 0.5f) + 0.08f);
            // Specks appear just at the peaks of the noise: the accent ones start at 0.955 and
            // saturate 1/24 higher, the ink ones start at 0.945 and saturate 1/22 higher.
            const float sp = juce::jlimit(0.0f, 1.0f, (np - 0.955f) * 24.0f);
            const float sq = juce::jlimit(0.0f, 1.0f, (nq - 0.945f) * 22.0f);
            const float m = std::max(mottle, sq);
            // The stronger layer takes the whole pixel and the two are not blended. A tie,
            // including both at zero, goes to ink.
            const bool isAccent = sp > m;
            const int alpha = juce::roundToInt(intensity * (isAccent ? sp : m) * 255.0f);
            auto expected =
                juce::PixelARGB((juce::uint8)alpha, (isAccent ? accent : ink).getRed(),
                                (isAccent ? accent : ink).getGreen(), (isAccent ? accent : ink).getBlue());
            // The tile's raw pixels are read as premultiplied ARGB, so the expected colour must be
            // premultiplied before the channels can be compared.
            expected.premultiply();

            const auto* actual = reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
            ASSERT_NEAR(actual->getAlpha(), expected.getAlpha(), 1) << x << "," << y;
            ASSERT_NEAR(actual->getRed(), expected.getRed(), 1) << x << "," << y;
            ASSERT_NEAR(actual->getBlue(), expected.getBlue(), 1) << x << "," << y;
            accentPixels += isAccent && alpha > 0 ? 1 : 0;
            ++checked;
        }
        EXPECT_GT(accentPixels, 0); // the specks are there, and rare
        EXPECT_LT(accentPixels, checked / 20);
    }
}

TEST(Knob, GeometryScalesWithSizeAndSweepsFromSevenThirty)
{
    struct Case
    {
        float size, value;
        bool arc;
        float pointerDegrees; // clockwise from 12 o'clock
    };
    // The pointer sweeps 270 degrees from -135, so 0.25 gives -135 + 67.5 = -67.5. The arc appears
    // strictly above 0.005, and values outside 0 to 1 are clamped to the ends of the sweep.
    const Case cases[] = {
        {30, 0.0f, false, -135},
        {30, 0.005f, false, -135.0f + 1.35f},
        {30, 0.0051f, true, -135.0f + 1.377f},
        {30, 0.5f, true, 0},
        {30, 1.0f, true, 135},
        {20, 0.25f, true, -67.5f},
        {30, 1.7f, true, 135},
        {20, -1.0f, false, -135},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.size) + " px at " + juce::String(c.value));
        const juce::Rectangle<float> rect(10.0f, 20.0f, c.size, c.size);
        const auto k = riso::knobGeometry(rect, c.value, false, 0.0f);
        const float scale = c.size / 30.0f;
        EXPECT_EQ(k.showsArc, c.arc);
        EXPECT_NEAR(k.arcRadius, 12.2f * scale, 1e-4f);
        EXPECT_NEAR(k.arcWidth, std::max(2.4f * scale, 1.6f), 1e-4f);
        EXPECT_NEAR(k.arcFrom, juce::degreesToRadians(-135.0f), 1e-5f);
        EXPECT_NEAR(k.arcTo, juce::degreesToRadians(c.pointerDegrees), 1e-4f);
        // The arc's offset of (0.7, 0.5) from the knob's centre stays the same at both sizes,
        // unlike the radii, which scale with size / 30.
        EXPECT_NEAR(k.arcCentre.x, rect.getCentreX() + 0.7f, 1e-4f);
        EXPECT_NEAR(k.arcCentre.y, rect.getCentreY() + 0.5f, 1e-4f);
        const auto offset = k.pointer - rect.getCentre();
        EXPECT_NEAR(offset.getDistanceFromOrigin(), 8.75f * scale, 1e-4f);
        // Screen y grows downward, so atan2(x, -y) gives the angle clockwise from 12 o'clock.
        EXPECT_NEAR(std::atan2(offset.x, -offset.y), juce::degreesToRadians(c.pointerDegrees), 1e-4f);
        EXPECT_FLOAT_EQ(k.pointerDiameter, c.size >= 28.0f ? 4.5f : 3.5f);
        EXPECT_NEAR(k.ring.getWidth() / 2.0f + k.ringWidth / 2.0f, c.size / 2.0f,
                    1e-4f); // outer edge on the rect
    }
    EXPECT_FLOAT_EQ(riso::knobGeometry({0, 0, 30, 30}, 0.5f, false, 1.0f).ringWidth, 1.5f);
    EXPECT_FLOAT_EQ(riso::knobGeometry({0, 0, 30, 30}, 0.5f, true, 1.0f).ringWidth, 2.0f);
    EXPECT_NEAR(riso::knobGeometry({0, 0, 20, 20}, 0.5f, false, 0).arcRadius, 8.13f, 0.005f);
}

TEST(Knob, DrawsArcOnlyAboveTheThresholdInTheChosenColour)
{
    const auto palette = Palette::defaults(false);
    constexpr float zoom = 4.0f;
    const juce::Colour ring(0xffff0000), arc(0xff0000ff);
    // The arc's 12 o'clock point of a 30-px knob at the origin, and the pointer's rest positions.
    const juce::Point<int> arcTop((int)((15.0f + 0.7f) * zoom), (int)((15.5f - 12.2f) * zoom));
    struct Case
    {
        float value;
        juce::Colour ringColour, arcColour;
        juce::Colour expectedArc; // transparent: no arc anywhere
    };
    // A default Colour is transparent and means "not given". The arc takes its own colour first,
    // then the ring's, then the palette's teal. The cases with an arc use values above 0.5, so
    // that it passes the probed 12 o'clock point.
    const Case cases[] = {
        {0.0f, {}, {}, {}},     {0.005f, {}, {}, {}},   {1.0f, {}, {}, palette.teal},
        {1.0f, ring, {}, ring}, {1.0f, ring, arc, arc}, {0.75f, {}, arc, arc},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const auto image =
            render(120, 120, zoom,
                   [&](juce::Graphics& g) {
                       riso::knob(g, {0, 0, 30, 30}, c.value, palette, c.ringColour, 0.0f, c.arcColour);
                   });
        const auto tealLike = c.expectedArc.isTransparent() ? palette.teal : c.expectedArc;
        if (c.expectedArc.isTransparent())
            EXPECT_EQ(countTinted(image, tealLike, image.getBounds()), 0);
        else
            EXPECT_TRUE(near(image.getPixelAt(arcTop.x, arcTop.y), c.expectedArc));

        const auto k = riso::knobGeometry({0, 0, 30, 30}, c.value, !c.ringColour.isTransparent(), 0.0f);
        EXPECT_TRUE(
            near(image.getPixelAt((int)(k.pointer.x * zoom), (int)(k.pointer.y * zoom)), palette.keyInk));
        // Face inside, ring on the edge, nothing outside the circle.
        EXPECT_TRUE(near(image.getPixelAt(60, 80), palette.panel));
        // Row 118 is 29.5 units down, just inside the lower edge of the circle. The arc leaves the
        // bottom quarter of the sweep open, so the ring shows here at any value.
        EXPECT_TRUE(
            near(image.getPixelAt(60, 118), c.ringColour.isTransparent() ? palette.keyInk : ring, 60));
        EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0);
    }
}

TEST(Panel, ShadowsFollowNestedPanelsAndSkipHiddenOnes)
{
    // A temporary settings file keeps the theme apart from the user's real settings.
    juce::TemporaryFile settings(".settings");
    tessel::ui::Theme theme(settings.getFile());
    juce::Component root, group;
    tessel::ui::Panel violetCard(theme, "lfo", 1), tealCard(theme, "mix");
    root.setBounds(0, 0, 200, 120);
    group.setBounds(20, 10, 160, 100);
    violetCard.setBounds(10, 10, 50, 60); // at (30, 20) in the root
    tealCard.setBounds(80, 10, 50, 60);
    root.addAndMakeVisible(group);
    group.addAndMakeVisible(violetCard);
    group.addChildComponent(tealCard); // hidden

    const auto image =
        render(200, 120, 1.0f, [&](juce::Graphics& g) { riso::paintPanelShadows(g, root, root); });
    const auto violet = theme.palette.lfoAccent[1];
    // The shadow sits 2.5 px right of and below the card, in its accent.
    EXPECT_GT(countTinted(image, violet, {81, 24, 2, 56}), 5);
    EXPECT_GT(countTinted(image, violet, {34, 81, 26, 2}), 5);
    EXPECT_EQ(countTinted(image, violet, {0, 0, 28, 120}), 0);
    EXPECT_EQ(countTinted(image, theme.palette.teal, image.getBounds()), 0);
    EXPECT_EQ(violetCard.shadowColour(), violet);
    // Index 9 resolves to accent 3, so the argument is not used directly as an array index.
    violetCard.setShadowIndex(9);
    EXPECT_EQ(violetCard.shadowColour(), theme.palette.lfoAccent[3]);
    EXPECT_EQ(tealCard.shadowColour(), theme.palette.teal);
}
