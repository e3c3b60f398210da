/*
 * Checks a drop-down control against a real processor parameter, without opening a menu on screen.
 * The tests read the menu the view builds, call its choice callback with item ids as a closing
 * menu would, and send it synthesized mouse events. Results are read back from the parameter, from
 * a gesture log and from snapshots of the painted view.
 */
#include "ui/kit/DropView.h"
#include "plugin/ParameterIds.h"

#include "ControlHarness.h"

#include <gtest/gtest.h>

namespace ids = qn::ids;

using tessel::ui::DropView;
using testsupport::GestureLog;
using testsupport::Pointer;

namespace
{
class DropViews : public testsupport::ControlTest
{
protected:
    std::unique_ptr<DropView> quality()
    {
        auto view = std::make_unique<DropView>(theme, param(ids::quality), "quality");
        view->setSize(88, DropView::height);
        return view;
    }
    int index()
    {
        // The parameter stores a value from 0 to 1; converting it back gives a float, so it is
        // rounded before it is compared with a whole index.
        return juce::roundToInt(param(ids::quality).convertFrom0to1(param(ids::quality).getValue()));
    }
};
} // namespace

TEST_F(DropViews, MenuOffersEveryValueWithTheCurrentOneTicked)
{
    for (const int current : {0, 3})
    {
        setNormalised(param(ids::quality), param(ids::quality).convertTo0to1((float)current));
        auto view = quality();
        juce::StringArray texts;
        juce::Array<int> ids;
        int ticked = -1;
        const auto menu = view->menu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            texts.add(item.text);
            ids.add(item.itemID);
            if (item.isTicked)
                ticked = item.itemID;
        }
        EXPECT_EQ(texts, juce::StringArray({"dirty tape", "clean tape", "vintage digital", "digital"}));
        // Item ids are the value index plus one, because id 0 stands for a dismissed menu: index 3
        // has id 4.
        EXPECT_EQ(ids, juce::Array<int>({1, 2, 3, 4}));
        EXPECT_EQ(ticked, current + 1);
    }
}

TEST_F(DropViews, ChoosingAnItemIsOneGestureAndAGoneControlIgnoresTheMenu)
{
    struct Case
    {
        int id;
        int expected;
        int gestures;
    };
    // From "digital" (3): id k picks value k - 1; 0 is a dismissed menu; unknown ids do nothing.
    const Case cases[] = {{1, 0, 1}, {3, 2, 1}, {4, 3, 0}, {0, 3, 0}, {5, 3, 0}, {-1, 3, 0}};
    for (const auto& c : cases)
    {
        // Each case starts from the last value, index 3, so id 4 picks what is already set and
        // must send no gesture. The log is attached only afterwards; otherwise this change would
        // count as a value outside a gesture.
        setNormalised(param(ids::quality), 1.0f);
        auto view = quality();
        GestureLog log(param(ids::quality));
        view->menuChoice()(c.id);
        EXPECT_EQ(index(), c.expected) << c.id;
        log.expectPaired(c.gestures, "menu");
    }

    // The editor closes while the menu is open: the late answer finds nobody.
    setNormalised(param(ids::quality), 1.0f);
    auto view = quality();
    auto answer = view->menuChoice();
    // The callback outlives its view here. Id 1 would move the parameter to index 0, so an
    // unchanged 3 shows that the call did nothing.
    view.reset();
    GestureLog log(param(ids::quality));
    answer(1);
    EXPECT_EQ(index(), 3);
    EXPECT_EQ(log.begins, 0);
}

TEST_F(DropViews, HoverFollowsTheMouseAndWashesTheBox)
{
    auto view = quality();
    const auto rest = view->createComponentSnapshot(view->getLocalBounds());
    Pointer mouse(*view);
    mouse.enter({40, 20});
    EXPECT_TRUE(view->isHovered());
    const auto hovered = view->createComponentSnapshot(view->getLocalBounds());
    // Inside the box, right of the text and left of the chevron.
    EXPECT_EQ(rest.getPixelAt(70, 27), theme.palette.controlFill);
    EXPECT_NE(hovered.getPixelAt(70, 27), rest.getPixelAt(70, 27));
    mouse.exit({100, 20});
    EXPECT_FALSE(view->isHovered());
}
