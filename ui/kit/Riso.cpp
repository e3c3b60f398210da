/*
 * Draws the printed look of the interface: outlines shaken by noise, dot screens, paper grain,
 * knobs, menus, tooltips and panel shadows. Outlines go through rough(), which cuts a path into
 * short steps and moves each point by wobble(); the shift depends only on position, so a repaint
 * of the same shape gives the same line. Dot and grain tiles are rendered larger than they are
 * drawn, kept in function-local statics and scaled down when filled. Those statics have no lock,
 * so the drawing must stay on one thread.
 */
#include "ui/kit/Riso.h"

#include "ui/kit/Panel.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

namespace tessel::ui::riso
{

namespace
{
// Wobble lattices of the two axes; the y field is also shifted by (40, 17) lattice units so the
// axes do not move together.
constexpr int kWobbleSeedX[2] = {393, 2931};
constexpr int kWobbleSeedY[2] = {655, 4885};
constexpr float kWobbleShiftU = 40.0f, kWobbleShiftV = 17.0f;

constexpr float kFlattenTolerance = 0.09f; // px: curves look smooth at the 0.32-px wobble
constexpr float kMaxStep = 1.25f;          // px: two samples per 2.4-px noise cell (1 / 0.42)

// Coordinates beyond this are not drawable anyway; the clamp keeps floor() inside int.
constexpr float kNoiseCoordinateLimit = 1.0e8f;

// The remainder in C++ takes the sign of the dividend: -1 % 5 is -1, which becomes 4 here, so the
// lattice repeats evenly across zero.
inline int wrap(int value, int period)
{
    const int r = value % period;
    return r < 0 ? r + period : r;
}

// Maps 0, 0.5 and 1 to themselves with zero slope at both ends, so neighbouring noise cells join
// without a crease.
inline float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

inline float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

inline float lattice(int i, int j, int sx, int sy, int period)
{
    // The products are unsigned because they overflow by design; in signed arithmetic that would
    // be undefined. The seeds are added after wrapping, so they select another field without
    // changing its period.
    auto h =
        (juce::uint32)(wrap(i, period) + sx) * 374761393u + (juce::uint32)(wrap(j, period) + sy) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // 24 bits fit a float exactly, so the largest result, 16777215 / 16777216, stays below 1.
    return (float)((h ^ (h >> 16)) & 0xffffffu) * (1.0f / 16777216.0f); // 2^-24
}

// NaN and infinity become 0, because converting them to int in valueNoise() would be undefined.
inline float safeCoordinate(float c)
{
    return std::isfinite(c) ? juce::jlimit(-kNoiseCoordinateLimit, kNoiseCoordinateLimit, c) : 0.0f;
}

juce::Point<float> wobble(float x, float y, float frequency, float amplitude)
{
    const float u = frequency * x, v = frequency * y;
    const float nx = valueNoise(u, v, kWobbleSeedX[0], kWobbleSeedX[1]);
    const float ny = valueNoise(u + kWobbleShiftU, v + kWobbleShiftV, kWobbleSeedY[0], kWobbleSeedY[1]);
    // Noise from 0 to 1 is spread over -1 to 1, so a point moves by at most amplitude on each
    // axis. With an amplitude of 0.32, noise of 0.75 moves it by 0.16 px.
    return {x + amplitude * (2.0f * nx - 1.0f), y + amplitude * (2.0f * ny - 1.0f)};
}

// Which sub-paths that draw anything are closed, in the order the flattening iterator meets them.
std::vector<bool> closedSubPaths(const juce::Path& path)
{
    std::vector<bool> closed;
    bool drawing = false, closing = false;
    juce::Path::Iterator it(path);
    while (it.next())
    {
        switch (it.elementType)
        {
        case juce::Path::Iterator::startNewSubPath:
            // A sub-path is recorded when the next one starts, and only if it drew something. A
            // bare move must not be counted, or the indices in rough() would slip.
            if (drawing)
                closed.push_back(closing);
            drawing = closing = false;
            break;
        case juce::Path::Iterator::closePath:
            closing = true;
            break;
        default:
            drawing = true;
            break;
        }
    }
    if (drawing)
        closed.push_back(closing);
    return closed;
}

juce::PathStrokeType hairline(float width)
{
    return {width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
}

void fillTiled(juce::Graphics& g, const juce::Path& area, const juce::Image& tile, float scale)
{
    g.setFillType(juce::FillType(tile, juce::AffineTransform::scale(scale)));
    g.fillPath(area);
}

// Negative sizes become zero, so callers can subtract insets from very small bounds without
// checking.
juce::Path roundedRect(float x, float y, float w, float h, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(x, y, juce::jmax(w, 0.0f), juce::jmax(h, 0.0f), corner);
    return p;
}

// One value-noise field evaluated over a whole image row by row. Lattice values are hashed once
// per lattice point rather than four times per pixel; the arithmetic is that of valueNoise(), so
// the results are the same.
class NoiseRows
{
public:
    NoiseRows(float scaleIn, int sxIn, int syIn, int periodIn, int width)
        : scale(scaleIn), sx(sxIn), sy(syIn), period(periodIn), column((size_t)width), weight((size_t)width)
    {
        // Cell and weight depend on x alone, so one pass here serves every row.
        for (int x = 0; x < width; ++x)
        {
            const float u = scale * (float)x;
            const float fi = std::floor(u);
            column[(size_t)x] = (int)fi;
            weight[(size_t)x] = smooth(u - fi);
        }
        // The last column is the largest, and at() also reads its right neighbour, hence + 2. For
        // 1024 px at scale 0.65 the last column is 664 and each row holds 666 values. The width
        // must be at least 1 for back() to be valid.
        const size_t cells = (size_t)column.back() + 2;
        below.resize(cells);
        above.resize(cells);
    }

    // Must be called before at() for each image row. Rows may come in any order, but going
    // downwards is cheapest.
    void startRow(int y)
    {
        const float v = scale * (float)y;
        const float fj = std::floor(v);
        const int j = (int)fj;
        rowWeight = smooth(v - fj);
        // At scale 0.25 four image rows share one lattice row; for three of them only rowWeight
        // changes.
        if (j == cachedRow)
            return;
        if (j == cachedRow + 1)
        {
            // One lattice row further down, the old upper values are the new lower ones, so only
            // one row needs hashing.
            std::swap(below, above);
            fill(above, j + 1);
        }
        else
        {
            fill(below, j);
            fill(above, j + 1);
        }
        cachedRow = j;
    }

    float at(int x) const
    {
        const auto i = (size_t)column[(size_t)x];
        const float su = weight[(size_t)x];
        return mix(mix(below[i], below[i + 1], su), mix(above[i], above[i + 1], su), rowWeight);
    }

private:
    void fill(std::vector<float>& row, int j) const
    {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = lattice((int)i, j, sx, sy, period);
    }

    float scale;
    int sx, sy, period;
    std::vector<int> column;
    std::vector<float> weight;
    std::vector<float> below, above;
    float rowWeight = 0.0f;
    // Matches no real row, so the first startRow() fills both buffers; cachedRow + 1 does not
    // overflow from here.
    int cachedRow = std::numeric_limits<int>::min();
};

constexpr int kGrainSide = 1024; // px; drawn at half scale it repeats every 512 px

} // namespace

juce::Image makeGrainTile(bool light)
{
    // Fixed print colours: the grain is the paper's, not the palette's.
    const juce::Colour accent(light ? 0xffff4fa3 : 0xffff6db4);
    const juce::Colour ink(light ? 0xff24263a : 0xffece6d8);
    const float intensity = light ? 0.6f : 0.5f;

    // ARGB images hold premultiplied pixels. With one ready entry per alpha, the loop over a
    // million pixels needs only a lookup.
    std::array<juce::PixelARGB, 256> accentPixels, inkPixels;
    for (int a = 0; a < 256; ++a)
    {
        accentPixels[(size_t)a] =
            juce::PixelARGB((juce::uint8)a, accent.getRed(), accent.getGreen(), accent.getBlue());
        accentPixels[(size_t)a].premultiply();
        inkPixels[(size_t)a] = juce::PixelARGB((juce::uint8)a, ink.getRed(), ink.getGreen(), ink.getBlue());
        inkPixels[(size_t)a].premultiply();
    }

    // Mottle from two octaves, accent specks and ink specks from sparse peaks of two more.
    NoiseRows n1(0.65f, 1441, 10747, 665, kGrainSide);
    // Each period is scale * 1024 rounded down, such as 1331 for 1331.2 here, so the fields repeat
    // about once per tile.
    NoiseRows n2(1.3f, 1572, 11724, 1331, kGrainSide);
    NoiseRows np(0.25f, 2751, 20517, 256, kGrainSide);
    NoiseRows nq(0.225f, 655, 4885, 230, kGrainSide);

    // The image is not cleared, since the loop writes every pixel.
    juce::Image image(juce::Image::ARGB, kGrainSide, kGrainSide, false, juce::SoftwareImageType());
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < kGrainSide; ++y)
    {
        n1.startRow(y);
        n2.startRow(y);
        np.startRow(y);
        nq.startRow(y);
        auto* line = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(y));
        for (int x = 0; x < kGrainSide; ++x)
        {
            // The octave weights add up to 1. A blend of 0.5 gives a mottle of 0.08 and one of 0.6
            // gives 0.165; below about 0.406 it is zero.
            const float mottle =
                juce::jlimit(0.0f, 1.0f, 0.85f * (0.62f * n1.at(x) + 0.38f * n2.at(x) - 0.5f) + 0.08f);
            // Only peaks above 0.955 leave a speck, which reaches full strength near 0.997.
            const float speckP = juce::jlimit(0.0f, 1.0f, (np.at(x) - 0.955f) * 24.0f);
            const float speckQ = juce::jlimit(0.0f, 1.0f, (nq.at(x) - 0.945f) * 22.0f);
            const float m = juce::jmax(mottle, speckQ);
            // The stronger layer takes the whole pixel, and ink wins a tie.
            const bool useAccent = speckP > m;
            // An intensity of at most 0.6 keeps alpha at or below 153, well inside the 256
            // entries.
            const auto alpha = (size_t)juce::roundToInt(intensity * (useAccent ? speckP : m) * 255.0f);
            line[x] = useAccent ? accentPixels[alpha] : inkPixels[alpha];
        }
    }
    return image;
}

float latticeHash(int i, int j, int sx, int sy, int period)
{
    // A period of 0 would make wrap() divide by zero, so anything below 1 counts as 1.
    return lattice(i, j, sx, sy, juce::jmax(1, period));
}

float valueNoise(float u, float v, int sx, int sy, int period)
{
    period = juce::jmax(1, period);
    u = safeCoordinate(u);
    v = safeCoordinate(v);
    const float fi = std::floor(u), fj = std::floor(v);
    const int i = (int)fi, j = (int)fj;
    const float su = smooth(u - fi), sv = smooth(v - fj);
    const float a = lattice(i, j, sx, sy, period), b = lattice(i + 1, j, sx, sy, period);
    const float c = lattice(i, j + 1, sx, sy, period), d = lattice(i + 1, j + 1, sx, sy, period);
    // Blends the four surrounding lattice values along u, then along v. At whole coordinates both
    // weights are 0 and the result is the value of that lattice point.
    return mix(mix(a, b, su), mix(c, d, su), sv);
}

juce::Path rough(const juce::Path& path, float frequency, float amplitude)
{
    // Matched to the segments below by counting sub-paths, so both passes must meet the same ones
    // in the same order.
    const auto closed = closedSubPaths(path);
    juce::Path out;
    size_t subPath = 0;
    bool open = false;
    juce::PathFlatteningIterator it(path, {}, kFlattenTolerance);
    while (it.next())
    {
        if (it.subPathIndex == 0)
        {
            // The previous sub-path is closed before subPath moves on, while closed[subPath] still
            // refers to it.
            if (open && subPath < closed.size() && closed[subPath])
                out.closeSubPath();
            if (open)
                ++subPath;
            out.startNewSubPath(wobble(it.x1, it.y1, frequency, amplitude));
            open = true;
        }
        const float dx = it.x2 - it.x1, dy = it.y2 - it.y1;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Non-finite or absurd lengths get one step rather than an overflowing count.
        const int steps =
            std::isfinite(length) ? juce::jmax(1, (int)std::ceil(juce::jmin(length / kMaxStep, 1.0e6f))) : 1;
        // The closing segment's last point is the start again; closeSubPath() draws to it.
        const bool closesHere = it.closesSubPath && subPath < closed.size() && closed[subPath];
        // A 10-px segment has 10 / 1.25 = 8 steps; if it closes the sub-path, only 7 points are
        // added, and the closing line takes the place of the eighth.
        const int last = closesHere ? steps - 1 : steps;
        for (int k = 1; k <= last; ++k)
        {
            const float t = (float)k / (float)steps;
            // Each point is measured on the unmoved segment, so shifts do not add up along the
            // outline, and two segments that meet share the same moved corner.
            out.lineTo(wobble(it.x1 + dx * t, it.y1 + dy * t, frequency, amplitude));
        }
    }
    // The loop closes a sub-path only when another follows, which leaves the last one to be closed
    // here.
    if (open && subPath < closed.size() && closed[subPath])
        out.closeSubPath();
    return out;
}

void strokeRough(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    g.setColour(colour);
    g.strokePath(rough(path), hairline(width));
}

void box(juce::Graphics& g, juce::Rectangle<float> r, const Palette& palette, bool raised, float corner)
{
    if (raised)
    {
        // Face and shadow shrink by the shadow's offset so that both stay inside r: in a 30 by 14
        // box each is 28.8 by 13, and the shadow ends exactly at 30 and 14.
        const float w = juce::jmax(r.getWidth() - 1.2f, 0.0f), h = juce::jmax(r.getHeight() - 1.0f, 0.0f);
        g.setColour(palette.accentShadow);
        g.fillRoundedRectangle(r.getX() + 1.2f, r.getY() + 1.0f, w, h, corner);
        g.setColour(palette.teal);
        g.fillRoundedRectangle(r.getX(), r.getY(), w, h, corner);
        return;
    }
    g.setColour(palette.controlFill);
    g.fillRoundedRectangle(r, corner);
    strokeRough(
        g, roundedRect(r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f, corner),
        palette.keyInk);
}

juce::Image dotTile(juce::Colour colour, float spacing, float radius)
{
    using Key = std::tuple<juce::uint32, int, int>;
    static std::map<Key, juce::Image> cache;

    // Sizes are keyed in whole hundredths of a pixel, so lookups do not hang on float equality.
    // Entries stay until the program ends.
    const Key key{colour.getARGB(), juce::roundToInt(spacing * 100.0f), juce::roundToInt(radius * 100.0f)};
    if (auto found = cache.find(key); found != cache.end())
        return found->second;

    // Four times the drawing resolution, five dots per side: side = 5 dots * spacing * 4.
    const int side = juce::jlimit(5, 2048, juce::roundToInt(spacing * 20.0f));
    // A spacing of 2 gives a side of 40 and cells of 8 px, which the callers' scale of 0.25 brings
    // back to 2 px. Five dots per side let a spacing such as 2.4 land on a whole side too, 48.
    juce::Image tile(juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    {
        // The inner block ends this context, and with it the drawing, before the tile is stored.
        juce::Graphics g(tile);
        g.setColour(colour);
        const float cell = (float)side / 5.0f;
        const float r = juce::jmax(0.0f, radius * 4.0f);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 5; ++col)
                g.fillEllipse(cell * ((float)col + 0.5f) - r, cell * ((float)row + 0.5f) - r, 2.0f * r,
                              2.0f * r);
    }
    cache.emplace(key, tile);
    // Copies of a juce::Image share their pixels, so callers must not draw into the returned tile.
    return tile;
}

void fillDots(juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float spacing,
              float radius)
{
    g.setFillType(juce::FillType(dotTile(colour, spacing, radius), juce::AffineTransform::scale(0.25f)));
    g.fillRect(rect);
}

void panelShadow(juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float corner)
{
    // Coarser, slightly larger dots than the paper's screen so the shadow reads as a layer.
    const auto r = rect.translated(2.5f, 2.5f);
    // The 2.5-px shift has to stay within the 3 px by which Panel::setShadowIndex() widens its
    // repaint.
    fillTiled(g, roundedRect(r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner),
              dotTile(colour, 2.0f, 0.62f), 0.25f);
}

juce::Image grainTile(bool light)
{
    static std::array<juce::Image, 2> tiles; // 0 dark, 1 light
    auto& tile = tiles[light ? 1 : 0];
    // Built on the first request for a variant, which makes that one paint slower than later ones.
    if (tile.isNull())
        tile = makeGrainTile(light);
    return tile;
}

KnobGeometry knobGeometry(juce::Rectangle<float> rect, float value, bool ringGiven, float hover)
{
    value = juce::jlimit(0.0f, 1.0f, value);
    hover = juce::jlimit(0.0f, 1.0f, hover);
    const float w = rect.getWidth();
    const float r = w / 30.0f; // the face is designed at 30 px
    // Angles run clockwise from the top: value 0 is -135 degrees, 0.5 points straight up and 1 is
    // +135 degrees.
    const float angle = juce::degreesToRadians(value * 270.0f - 135.0f);
    const auto centre = rect.getCentre();

    KnobGeometry k;
    // Hover widens only the default ring, from 1 to 1.5 px; a ring with its own colour stays at 2
    // px.
    k.ringWidth = ringGiven ? 2.0f : 1.0f + 0.5f * hover;
    // Inset by half the line width, so the stroke's outer edge, before the wobble, lies on rect.
    k.ring = rect.reduced(k.ringWidth * 0.5f);
    // The arc has rounded ends, so near zero it would show as a dot rather than as nothing.
    k.showsArc = value > 0.005f;
    k.arcCentre = centre + juce::Point<float>(0.7f, 0.5f); // slightly off centre, like a misprint
    k.arcRadius = 12.2f * r;
    // 2.4 px on a 30-px face; the lower limit of 1.6 px takes over below 20 px.
    k.arcWidth = juce::jmax(2.4f * r, 1.6f);
    k.arcFrom = juce::degreesToRadians(-135.0f);
    k.arcTo = angle;
    // y grows downwards, hence the minus. At value 1 on a 30-px face the pointer lies about 6.19
    // px right of the centre and as far below it.
    k.pointer = centre + juce::Point<float>(8.75f * r * std::sin(angle), -8.75f * r * std::cos(angle));
    k.pointerDiameter = w >= 28.0f ? 4.5f : 3.5f;
    return k;
}

void knob(juce::Graphics& g, juce::Rectangle<float> rect, float value, const Palette& palette,
          juce::Colour ringColour, float hover, juce::Colour arcColour)
{
    // A fully transparent colour stands for "not given": the ring then uses the key ink, and the
    // arc takes the ring's colour if there is one, else teal.
    const bool ringGiven = ringColour.getAlpha() != 0;
    const bool arcGiven = arcColour.getAlpha() != 0;
    const auto k = knobGeometry(rect, value, ringGiven, hover);

    g.setColour(palette.panel);
    g.fillEllipse(rect);

    juce::Path ring;
    ring.addEllipse(k.ring);
    strokeRough(g, ring, ringGiven ? ringColour : palette.keyInk, k.ringWidth);

    if (k.showsArc)
    {
        juce::Path arc;
        arc.addCentredArc(k.arcCentre.x, k.arcCentre.y, k.arcRadius, k.arcRadius, 0.0f, k.arcFrom, k.arcTo,
                          true);
        g.setColour(arcGiven ? arcColour : ringGiven ? ringColour : palette.teal);
        g.strokePath(arc, hairline(k.arcWidth));
    }

    g.setColour(palette.keyInk);
    const float d = k.pointerDiameter;
    g.fillEllipse(k.pointer.x - d * 0.5f, k.pointer.y - d * 0.5f, d, d);
}

void tooltip(juce::Graphics& g, const juce::String& text, int width, int height, const juce::Font& font,
             const Palette& palette, juce::Justification justification)
{
    const float w = (float)width, h = (float)height;
    g.setColour(palette.controlFill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 2.0f);
    strokeRough(g, roundedRect(0.5f, 0.5f, w - 1.0f, h - 1.0f, 2.0f), palette.keyInk);
    g.setColour(palette.controlText);
    g.setFont(font);
    // One row per line of the text, the rows centred as a block.
    const auto lines = juce::StringArray::fromLines(text);
    const float row = font.getHeight();
    // Two 14-px rows in a height of 40 start at y = 6. Text taller than the box gives a negative
    // start and runs over equally at top and bottom.
    float y = (h - row * (float)lines.size()) * 0.5f;
    for (const auto& line : lines)
    {
        g.drawText(line, juce::Rectangle<float>(7.0f, y, juce::jmax(w - 14.0f, 0.0f), row), justification,
                   true);
        y += row;
    }
}

void menuItem(juce::Graphics& g, juce::Rectangle<int> area, bool isSeparator, bool isActive,
              bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
              const juce::String& shortcutText, const juce::Font& font, const Palette& palette)
{
    const auto a = area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    const float cy = y + h * 0.5f;

    if (isSeparator)
    {
        const float dashes[] = {2.0f, 1.5f};
        g.setColour(palette.keyInk.withAlpha((juce::uint8)0x66));
        g.drawDashedLine({x + 6.0f, cy + 0.5f, x + w - 6.0f, cy + 0.5f}, dashes, 2, 1.0f);
        return;
    }

    // The framework only highlights rows that can be chosen; the face needs both.
    const bool onFace = isHighlighted && isActive;
    if (onFace)
    {
        // Leaves 3 px on either side and 1.2 px for the shadow: in a 100-px row the face spans 3
        // to 95.8 and the shadow ends at 97.
        const float ww = juce::jmax(juce::jmax(w - 6.0f, 0.0f) - 1.2f, 0.0f);
        const float hh = juce::jmax(juce::jmax(h - 2.0f, 0.0f) - 1.0f, 0.0f);
        g.setColour(palette.accentShadow);
        g.fillRoundedRectangle(x + 4.2f, y + 2.0f, ww, hh, 1.0f);
        g.setColour(palette.teal);
        g.fillRoundedRectangle(x + 3.0f, y + 1.0f, ww, hh, 1.0f);
    }
    const auto textColour = onFace ? palette.onAccent : isActive ? palette.controlText : palette.muted;

    float textWidth = juce::jmax(w - 20.0f, 0.0f);
    // In a 100-px row the text gets 80 px, or 68 with a mark; the inner minimum keeps narrow rows
    // from going below zero.
    if (isTicked || hasSubMenu)
        textWidth -= juce::jmin(textWidth, 12.0f); // room for the tick or the arrow
    const juce::Rectangle<float> textArea(x + 10.0f, y, textWidth, h);

    g.setFont(font);
    if (shortcutText.isNotEmpty())
    {
        g.setColour(onFace ? palette.onAccent : palette.muted);
        g.drawText(shortcutText, textArea, juce::Justification::centredRight, true);
    }
    g.setColour(textColour);
    g.drawText(text, textArea, juce::Justification::centredLeft, true);

    const float e = x + w - 12.0f;
    // Both marks share one place, so a ticked row with a sub-menu shows only the arrow.
    if (hasSubMenu)
    {
        juce::Path arrow;
        arrow.startNewSubPath(e - 1.5f, cy - 3.0f);
        arrow.lineTo(e + 1.5f, cy);
        arrow.lineTo(e - 1.5f, cy + 3.0f);
        g.setColour(textColour);
        g.strokePath(arrow, hairline(1.0f));
    }
    else if (isTicked)
    {
        const auto dot = juce::Rectangle<float>(5.0f, 5.0f).withCentre({e, cy});
        // On the teal face a teal dot would vanish, so the mark takes the text colour there.
        if (onFace)
        {
            g.setColour(palette.onAccent);
            g.fillEllipse(dot);
        }
        else
        {
            g.setColour(palette.accentShadow);
            g.fillEllipse(dot.translated(0.9f, 0.7f));
            g.setColour(palette.teal);
            g.fillEllipse(dot);
        }
    }
}

void menuBackground(juce::Graphics& g, int width, int height, const Palette& palette)
{
    const float w = (float)width, h = (float)height;
    g.setColour(palette.panel);
    g.fillAll();
    g.setFillType(juce::FillType(grainTile(palette.light), juce::AffineTransform::scale(0.5f)));
    g.fillAll();
    strokeRough(g, roundedRect(0.75f, 0.75f, w - 1.5f, h - 1.5f, 1.0f), palette.keyInk);
}

void textEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor,
                       const Palette& palette)
{
    // Focus inside a child of the editor counts too, while a read-only editor keeps the plain
    // outline.
    textEditorOutline(g, width, height, editor.hasKeyboardFocus(true) && !editor.isReadOnly(), palette);
}

void textEditorOutline(juce::Graphics& g, int width, int height, bool focused, const Palette& palette)
{
    strokeRough(g, roundedRect(0.5f, 0.5f, (float)width - 1.0f, (float)height - 1.0f, 1.5f),
                focused ? palette.teal : palette.keyInk);
}

void paintPanelShadows(juce::Graphics& g, juce::Component& root, juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        // Skips the whole branch, since nothing inside a hidden component is on screen.
        if (!child->isVisible())
            continue;
        // getBounds() is relative to parent, but g draws in root's coordinates, so the area is
        // converted at every level.
        if (auto* panel = dynamic_cast<Panel*>(child))
            panelShadow(g, root.getLocalArea(&parent, panel->getBounds()).toFloat(), panel->shadowColour(),
                        3.0f);
        // Descends into panels as well, so a card nested in another gets its shadow too.
        paintPanelShadows(g, root, *child);
    }
}

void pageBackground(juce::Graphics& g, juce::Component& root, const Palette& palette)
{
    g.fillAll(palette.paper);
    fillDots(g, root.getLocalBounds().toFloat(), palette.dotScreen);
    // Shadows go on last, above the dot screen. Child components paint after their parent, so the
    // cards then cover all but the shifted edge.
    paintPanelShadows(g, root, root);
}

void pageGrain(juce::Graphics& g, juce::Component& root, const Palette& palette)
{
    // The tile's pixels are at most partly opaque, so whatever is already drawn shows through.
    g.setFillType(juce::FillType(grainTile(palette.light), juce::AffineTransform::scale(0.5f)));
    g.fillRect(root.getLocalBounds());
}

} // namespace tessel::ui::riso
