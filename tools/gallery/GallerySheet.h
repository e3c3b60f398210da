#pragma once

#include "Sheet.h"

namespace qn::gallery
{

// One sheet of every kit primitive on the page background, laid out in the editor's 560-px
// design space: cards with each shadow colour, knobs, boxes and buttons, a popup menu, a
// tooltip, text fields, the print textures and both typefaces.
class GallerySheet : public Sheet
{
public:
    explicit GallerySheet(tessel::ui::Theme& theme);

    static constexpr int height = 640;

private:
    void buildKnobs(tessel::ui::Panel& panel);
    void buildBoxes(tessel::ui::Panel& panel);
    void buildMenu(tessel::ui::Panel& panel);
    void buildTips(tessel::ui::Panel& panel);
    void buildPrint(tessel::ui::Panel& panel);
};

} // namespace qn::gallery
